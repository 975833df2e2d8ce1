// Inputs that can be read only once, through the built executable: standard
// input as "-" or /dev/stdin, and named pipes, are read to their end first
// and translated exactly as the same bytes in a file.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.hpp"
#include "run_quelbrin.hpp"

namespace quelbrin::testing {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// About 6 MB, more than is kept in memory, with jumps and routines.
const std::string& largeProgram() {
    // The text is built once, on the first call, and later callers get a reference to the same
    // string, so the 6 MB are neither rebuilt nor copied for each case.
    static const std::string text = [] {
        std::string program = "INIT 3;\nLIT 1;\nSTORE(GLOBAL,1);\nCALL 9;\nJMP 0;\n";
        program += "INIT 0;\nLOAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nINIT 2;\n";
        for (int n = 10; program.size() < 6 * 1024 * 1024; ++n) {
            program += n % 5 == 0 ? "JMC " + std::to_string(n / 2) + ";\n"
                                  : "lit " + std::to_string(n) + ";\nLOAD(LOCAL," + std::to_string(n % 7) + ");\n";
        }
        return program + "RET 0;\n";
    }();
    return text;
}

enum class Way { dash, devStdin, namedPipe };

struct PipeCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    // A function and not the text itself, so that listing the cases does not build the large
    // program; that waits until a test asks for it.
    std::function<const std::string&()> program;
    Way way;
    std::vector<std::string> options;
};

// GoogleTest finds this by argument type and shows the case by its name in its messages.
void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

const std::string& small() { return smallProgram; }

class PipeInput : public ::testing::TestWithParam<PipeCase> {};

// The file is translated as usual, then the same bytes through the pipe; the
// copy of a large input leaves nothing in the temporary folder.
TEST_P(PipeInput, TranslatesAsTheSameFileDoes) {
    const PipeCase& c = GetParam();
    TemporaryFolder folder;
    // Kept apart from the inputs and outputs, so that whatever is left in it can only be a
    // temporary file.
    fs::create_directory(folder / "scratch");
    writeFile(folder / "in.txt", c.program());
    std::vector<std::string> fromFile{"in.txt", "file.asm"};
    fromFile.insert(fromFile.end(), c.options.begin(), c.options.end());
    const Outcome file = runQuelbrin(fromFile, folder.path());
    // Stops here on failure, since two runs that fail alike would otherwise agree on their
    // messages.
    ASSERT_EQ(file.status, 0) << file.console;

    const std::string input = c.way == Way::dash ? "-" : c.way == Way::devStdin ? "/dev/stdin" : "in.fifo";
    std::vector<std::string> fromPipe{input, "pipe.asm"};
    fromPipe.insert(fromPipe.end(), c.options.begin(), c.options.end());
    const std::string scratch = (folder / "scratch").string();
    // Points TMPDIR at the scratch folder for the piped run; the run from the file does without
    // it.
    const auto temporaryFolder = [scratch] { ::setenv("TMPDIR", scratch.c_str(), 1); };
    Outcome pipe;
    if (c.way == Way::namedPipe) {
        ASSERT_EQ(::mkfifo((folder / "in.fifo").c_str(), 0600), 0);
        // Opening a named pipe to write blocks until a reader opens it, and a pipe holds far less
        // than the large program, so the writer needs a thread of its own beside the run. It is
        // joined before the outputs are compared.
        std::thread writer([&] { writeFile(folder / "in.fifo", c.program()); });
        pipe = runQuelbrin(fromPipe, folder.path(), {false, temporaryFolder});
        writer.join();
    } else {
        // Both "-" and /dev/stdin name standard input, so one way of feeding it serves for the
        // two.
        pipe = runQuelbrinOnPipe(fromPipe, folder.path(), c.program(), temporaryFolder);
    }

    EXPECT_EQ(pipe.console, file.console);
    EXPECT_EQ(pipe.status, 0);
    // Compared with == inside EXPECT_TRUE, so that a difference does not print megabytes of
    // assembly.
    EXPECT_TRUE(readFile(folder / "pipe.asm") == readFile(folder / "file.asm")) << "the outputs differ";
    EXPECT_TRUE(entriesOf(folder / "scratch").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PipeInput,
    ::testing::Values(PipeCase{"SmallDash", small, Way::dash, {}},
                      PipeCase{"SmallDashListingWin32", small, Way::dash, {"-i", "-win32"}},
                      PipeCase{"SmallDevStdin", small, Way::devStdin, {"-win32"}},
                      PipeCase{"SmallNamedPipe", small, Way::namedPipe, {"-i"}},
                      PipeCase{"LargeDash", largeProgram, Way::dash, {}},
                      PipeCase{"LargeDashListing", largeProgram, Way::dash, {"-i"}},
                      PipeCase{"LargeDashWin32", largeProgram, Way::dash, {"-win32"}},
                      PipeCase{"LargeDevStdinListingWin32", largeProgram, Way::devStdin, {"-i", "-win32"}},
                      PipeCase{"LargeNamedPipeListingWin32", largeProgram, Way::namedPipe, {"-i", "-win32"}}),
    [](const ::testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

// A scratch file that cannot be made names its folder and the variable that
// named it: for a translation held for standard output, and for the copy
// of an input read once, whose console form says what it always said.
TEST(ScratchFile, ThatCannotBeMadeNamesItsFolder) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", largeProgram());
    const auto nowhere = [] { ::setenv("TMPDIR", "/nowhere", 1); };
    const std::string said =
        "quelbrin: error: cannot make a scratch file in '/nowhere' (TMPDIR): No such file or directory\n";
    Outcome run = runQuelbrin({"in.txt", "-"}, folder.path(), {false, nowhere});
    EXPECT_EQ(run.errors, said);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(run.status, 1);
    run = runQuelbrinOnPipe({"-", "out.asm", "-gnu"}, folder.path(), largeProgram(), nowhere);
    EXPECT_EQ(run.errors, said);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(run.status, 1);
    run = runQuelbrinOnPipe({"-", "out.asm"}, folder.path(), largeProgram(), nowhere);
    EXPECT_EQ(run.console, "target is linux\nerror: could not read input file\n\nfailed\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(entriesOf(folder.path()), Names{"in.txt"});
}

TEST(PipeInputEdges, EmptyPipeGivesTheRuntimeOnly) {
    TemporaryFolder folder;
    // Empty input is no error: the run succeeds, and the output is exactly the runtime text.
    Outcome run = runQuelbrinOnPipe({"-", "out.asm"}, folder.path(), "");
    EXPECT_EQ(run.console, "target is linux\n\ndone\n");
    EXPECT_EQ(readFile(folder / "out.asm"), runtime);
}

// -gnu names the program read from standard input as tools expect.
TEST(PipeInputEdges, GnuNamesItStdin) {
    TemporaryFolder folder;
    const Outcome run = runQuelbrinOnPipe({"-gnu", "-", "out.asm"}, folder.path(), "INIT 0;\nFOO;\n");
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(run.errors, "<stdin>:2:1: error: unknown mnemonic 'FOO'\n");
    EXPECT_EQ(run.status, 1);
}

// Standard input that is a file is read from where it stands.
TEST(StandardInputFile, IsReadFromItsPosition) {
    TemporaryFolder folder;
    // "FOO;" and its newline are 5 bytes, the offset sought below. A run that went back to the
    // start of the file would meet FOO, which does not translate, and fail.
    writeFile(folder / "in.txt", "FOO;\n" + smallProgram);
    const std::string input = (folder / "in.txt").string();
    const auto pastFirstLine = [input] {
        // The duplicate made of this descriptor shares its file offset, so standard input begins
        // at the first line of the small program.
        const int fd = ::open(input.c_str(), O_RDONLY);
        ::lseek(fd, 5, SEEK_SET);
        ::dup2(fd, 0);
    };
    Outcome run = runQuelbrin({"-", "out.asm"}, folder.path(), {false, pastFirstLine});
    EXPECT_EQ(run.console, "target is linux\n\ndone\n");
    EXPECT_EQ(readFile(folder / "out.asm"), smallProgramOutput);
}

TEST(StandardInputFile, IsNeverReplacedByTheOutput) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    const std::string input = (folder / "in.txt").string();
    // The input is given only as "-", so comparing the two path arguments could not show that they
    // lead to one file.
    Outcome run = runQuelbrin({"-", "in.txt"}, folder.path(),
                              {false, [input] { ::dup2(::open(input.c_str(), O_RDONLY), 0); }});
    // The refusal stands alone, without the target line that a translation prints first.
    EXPECT_EQ(run.console, "input and output are the same file\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(folder / "in.txt"), smallProgram);
}

struct UnreadableCase {
    const char* name;
    // Run before quelbrin starts, to put descriptor 0 into the state under test.
    std::function<void()> standardInput;
    std::string console;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableStandardInput : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableStandardInput, FailsWithoutAnOutput) {
    TemporaryFolder folder;
    Outcome run = runQuelbrin({"-", "out.asm"}, folder.path(), {false, GetParam().standardInput});
    EXPECT_EQ(run.console, GetParam().console);
    EXPECT_EQ(run.status, 1);
    // The folder starts empty, as the input comes from elsewhere, so this rules out a temporary
    // file as well as an output.
    EXPECT_TRUE(entriesOf(folder.path()).empty());
}

// A folder can be opened for reading but not read, and is refused before the target line is
// printed. A closed descriptor is reported after that line, as a failed translation.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, UnreadableStandardInput,
    ::testing::Values(UnreadableCase{"Folder", [] { ::dup2(::open("/", O_RDONLY), 0); },
                                     "could not read input file\n"},
                      UnreadableCase{"Closed", [] { ::close(0); },
                                     "target is linux\nerror: could not read input file\n\nfailed\n"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// An output "-" is standard output; a file of that name is written as
// "./-". Either way the messages go to standard error.
TEST(DashOutput, IsStandardOutput) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    Outcome run = runQuelbrin({"in.txt", "-"}, folder.path());
    // The whole of standard output is the translation, with no target line before it and no "done"
    // after it.
    EXPECT_EQ(run.console, smallProgramOutput);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, 0);
    // No file named "-" was made either.
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"in.txt"});

    // With both paths "-", the run is a plain filter from standard input to standard output; the
    // check for one file used twice does not stop it.
    run = runQuelbrinOnPipe({"-", "-"}, folder.path(), smallProgram);
    EXPECT_EQ(run.console, smallProgramOutput);
    EXPECT_EQ(run.errors, "");

    run = runQuelbrin({"in.txt", "./-"}, folder.path());
    EXPECT_EQ(run.console, "target is linux\n\ndone\n");
    // The same name with a folder before it is an ordinary path, so the file "-" now exists and
    // the usual messages are back on the console.
    EXPECT_EQ(readFile(folder / "-"), smallProgramOutput);
}

// A translation that standard output cannot take fails with the reason.
TEST(DashOutput, ThatIsFullFailsWithTheReason) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    const Outcome run =
        runQuelbrin({"in.txt", "-"}, folder.path(), {false, [] { ::dup2(::open("/dev/full", O_WRONLY), 1); }});
    EXPECT_EQ(run.errors, "quelbrin: error: cannot write '-': " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"in.txt"});
}

}  // namespace
}  // namespace quelbrin::testing
