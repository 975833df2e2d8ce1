// The output file through the built executable: a failed run leaves the
// output path as it was, a successful one replaces it whole, keeping its
// permission bits and the links that lead to it, and what is not a regular
// file is written as it is.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.hpp"
#include "run_quelbrin.hpp"

namespace quelbrin::testing {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

const std::string oldOutput = "; the old output\n";

// The paths swapped by mistake: the "input" is an assembly file, and the
// stack program is named as the output.
TEST(FailedRun, SwappedPathsKeepTheSource) {
    TemporaryFolder folder;
    writeFile(folder / "prog.txt", smallProgram);
    writeFile(folder / "prog.asm", smallProgramOutput);

    Outcome run = runQuelbrin({"prog.asm", "prog.txt"}, folder.path());

    EXPECT_EQ(run.console,
              "target is linux\nerror: invalid opcode 'SEGMENT .DATA\n' (missing ';' ?)\n"
              "error: unable to translate line 1: SEGMENT .DATA\n\nfailed\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(folder / "prog.txt"), smallProgram);
    EXPECT_EQ(entriesOf(folder.path()), (Names{"prog.asm", "prog.txt"}));
}

struct FailureCase {
    const char* name;
    std::string input;
    std::string console;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// `count` lines that each push a number of their own.
std::string literals(int count) {
    std::string lines;
    for (int n = 0; n < count; ++n) lines += "LIT " + std::to_string(n) + ";\n";
    return lines;
}

class FailedRun : public ::testing::TestWithParam<FailureCase> {};

// Whatever was translated before the failure is dropped: an old output keeps
// its bytes and its mode, a missing one stays missing, and no temporary file
// is left beside it.
TEST_P(FailedRun, LeavesTheOutputPathAsItWas) {
    const FailureCase& c = GetParam();
    for (const bool oldOutputExists : {true, false}) {
        SCOPED_TRACE(oldOutputExists ? "with an old output" : "without one");
        TemporaryFolder folder;
        writeFile(folder / "in.txt", c.input);
        if (oldOutputExists) {
            writeFile(folder / "out.asm", oldOutput);
            fs::permissions(folder / "out.asm", fs::perms(0604));
        }

        Outcome run = runQuelbrin({"in.txt", "out.asm", "-i"}, folder.path());

        EXPECT_EQ(run.console, c.console);
        EXPECT_EQ(run.status, 1);
        if (oldOutputExists) {
            EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt", "out.asm"}));
            EXPECT_EQ(readFile(folder / "out.asm"), oldOutput);
            EXPECT_EQ(modeOf(folder / "out.asm"), 0604u);
        } else {
            EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt"}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Output, FailedRun,
    ::testing::Values(
        FailureCase{"UnknownMnemonicPartWay", "INIT 0;\nLIT 1;\nFOO;\nJMP 0;\n",
                    "target is linux\nerror: unable to translate line 3: FOO;\n\nfailed\n"},
        FailureCase{"MissingTerminatorOnTheLastLine", "INIT 0;\nLIT 1;\nJMP 0",
                    "target is linux\nerror: invalid opcode 'JMP 0' (missing ';' ?)\n"
                    "error: unable to translate line 3: JMP 0\nfailed\n"},
        // Enough output before the failing line to have left the buffer.
        FailureCase{"FailingLineAfterMegabytesOfOutput", "INIT 0;\n" + literals(100000) + "FOO;\n",
                    "target is linux\nerror: unable to translate line 100002: FOO;\n\nfailed\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

struct ModeCase {
    unsigned oldMode;   // 0 when there is no old output
    unsigned mask;      // the creation mask quelbrin runs with
    unsigned newMode;
};

class SuccessfulRun : public ::testing::TestWithParam<ModeCase> {};

// A new output gets the bits the creation mask allows; a replaced one keeps
// its own, whatever the mask.
TEST_P(SuccessfulRun, ReplacesTheOutputWithItsPermissionBits) {
    const ModeCase& c = GetParam();
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    if (c.oldMode != 0) {
        writeFile(folder / "out.asm", std::string(100000, '#'));
        fs::permissions(folder / "out.asm", fs::perms(c.oldMode));
    }
    const unsigned mask = c.mask;

    Outcome run = runQuelbrin({"in.txt", "out.asm"}, folder.path(), {false, [mask] { ::umask(mask); }});

    EXPECT_EQ(run.console, "target is linux\n\ndone\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(folder / "out.asm"), smallProgramOutput);
    EXPECT_EQ(modeOf(folder / "out.asm"), c.newMode);
    EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt", "out.asm"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, SuccessfulRun,
                         ::testing::Values(ModeCase{0, 022, 0644}, ModeCase{0, 077, 0600}, ModeCase{0, 0, 0666},
                                           ModeCase{0640, 022, 0640}, ModeCase{0666, 077, 0666},
                                           ModeCase{0700, 022, 0700}, ModeCase{0604, 0, 0604}));

// Through a chain of symbolic links the file at its end is replaced, in its
// own folder, and the links stay as they were.
TEST(OutputThroughLinks, ReplacesTheFileTheyLeadTo) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    fs::create_directory(folder / "real");
    writeFile(folder / "real" / "target.asm", oldOutput);
    fs::permissions(folder / "real" / "target.asm", fs::perms(0640));
    fs::create_symlink("real/target.asm", folder / "middle.asm");
    fs::create_symlink("middle.asm", folder / "out.asm");

    Outcome run = runQuelbrin({"in.txt", "out.asm"}, folder.path());

    EXPECT_EQ(run.console, "target is linux\n\ndone\n");
    EXPECT_EQ(fs::read_symlink(folder / "out.asm"), "middle.asm");
    EXPECT_EQ(fs::read_symlink(folder / "middle.asm"), "real/target.asm");
    EXPECT_EQ(readFile(folder / "real" / "target.asm"), smallProgramOutput);
    EXPECT_EQ(modeOf(folder / "real" / "target.asm"), 0640u);
    EXPECT_EQ(entriesOf(folder / "real"), (Names{"target.asm"}));
    EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt", "middle.asm", "out.asm", "real"}));
}

TEST(OutputThroughLinks, DanglingLinkGetsItsFileCreated) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    fs::create_directory(folder / "real");
    fs::create_symlink("real/new.asm", folder / "out.asm");

    Outcome run = runQuelbrin({"in.txt", "out.asm"}, folder.path());

    EXPECT_EQ(run.console, "target is linux\n\ndone\n");
    EXPECT_EQ(fs::read_symlink(folder / "out.asm"), "real/new.asm");
    EXPECT_EQ(readFile(folder / "real" / "new.asm"), smallProgramOutput);
}

TEST(OutputThroughLinks, FailedRunLeavesTheLinkedFile) {
    TemporaryFolder folder;
    writeFile(folder / "bad.txt", "FOO;\n");
    fs::create_directory(folder / "real");
    writeFile(folder / "real" / "target.asm", oldOutput);
    fs::create_symlink("real/target.asm", folder / "out.asm");

    EXPECT_EQ(runQuelbrin({"bad.txt", "out.asm"}, folder.path()).status, 1);
    EXPECT_EQ(readFile(folder / "real" / "target.asm"), oldOutput);
    EXPECT_EQ(entriesOf(folder / "real"), (Names{"target.asm"}));
}

// Replacing a file gives its name a new file; its other names keep the old.
TEST(HardLinkedOutput, IsReplacedUnderItsNameOnly) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    writeFile(folder / "out.asm", oldOutput);
    fs::create_hard_link(folder / "out.asm", folder / "other.asm");

    Outcome run = runQuelbrin({"in.txt", "out.asm"}, folder.path());

    EXPECT_EQ(run.console, "target is linux\n\ndone\n");
    EXPECT_EQ(readFile(folder / "out.asm"), smallProgramOutput);
    EXPECT_EQ(readFile(folder / "other.asm"), oldOutput);
}

struct RefusedCase {
    const char* name;
    std::string output;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedOutput : public ::testing::TestWithParam<RefusedCase> {};

// Paths that refuse root too: the tests run as root in CI.
TEST_P(RefusedOutput, IsReportedBeforeAnythingIsTouched) {
    const RefusedCase& c = GetParam();
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    fs::create_directory(folder / "adir");
    fs::create_symlink("loop.asm", folder / "loop.asm");
    const Names before = entriesOf(folder.path());
    const bool outside = c.output.starts_with('/') && fs::exists(c.output);
    const std::string outsideBytes = outside ? readFile(c.output) : "";

    Outcome run = runQuelbrin({"in.txt", c.output}, folder.path());

    EXPECT_EQ(run.console, "could not open output file\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(entriesOf(folder.path()), before);
    EXPECT_TRUE(entriesOf(folder / "adir").empty());
    if (outside) {
        EXPECT_EQ(readFile(c.output), outsideBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedOutput,
    ::testing::Values(RefusedCase{"EmptyPath", ""}, RefusedCase{"Folder", "adir"},
                      RefusedCase{"FolderWithSlash", "adir/"}, RefusedCase{"MissingFolder", "nowhere/out.asm"},
                      RefusedCase{"LinkLoop", "loop.asm"},
                      // a folder in which no one may create a file
                      RefusedCase{"UnwritableFolder", "/proc/quelbrin-test.asm"},
                      // a file that no one may write
                      RefusedCase{"UnwritableFile", "/proc/sys/kernel/osrelease"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// Root may write any file whatever its mode, so a test run as root runs
// quelbrin as the user nobody.
TEST(RefusedOutputAsUser, ReadOnlyFileIsKept) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    writeFile(folder / "out.asm", oldOutput);
    fs::permissions(folder / "out.asm", fs::perms(0444));
    RunSetup setup;
    if (::geteuid() == 0) {
        fs::permissions(folder.path(), fs::perms::all);
        setup.inChild = [] {
            constexpr uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(126);
        };
    }

    Outcome run = runQuelbrin({"in.txt", "out.asm"}, folder.path(), setup);

    EXPECT_EQ(run.console, "could not open output file\n");
    EXPECT_EQ(readFile(folder / "out.asm"), oldOutput);
    EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt", "out.asm"}));
}

// What exists and is not a regular file is written as it is.
TEST(NonRegularOutput, NamedPipeGetsTheOutputDirectly) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    ASSERT_EQ(::mkfifo((folder / "out.fifo").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(folder / "out.fifo"); });

    Outcome run = runQuelbrin({"in.txt", "out.fifo"}, folder.path());
    reader.join();

    EXPECT_EQ(run.console, "target is linux\n\ndone\n");
    EXPECT_EQ(received, smallProgramOutput);
    EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt", "out.fifo"}));
}

TEST(NonRegularOutput, NullDeviceTakesIt) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    Outcome run = runQuelbrin({"in.txt", "/dev/null"}, folder.path());
    EXPECT_EQ(run.console, "target is linux\n\ndone\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A file open in the caller, named by the system's link to its descriptor:
// one deleted while open, as a shell's `exec 3>out.asm; rm out.asm` leaves
// it, or a caller's nameless temporary file. The output goes into that
// file, emptied first, and no file is made by the name the link spells.
TEST(OutputThroughLinks, DescriptorOfADeletedFileGetsTheOutput) {
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        TemporaryFolder folder;
        writeFile(folder / "in.txt", smallProgram);
        const int open = ::open((folder / "out.asm").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(open, 0);
        // Longer than the output, so that what is not emptied shows.
        ASSERT_TRUE(writeAll(open, std::string(2 * smallProgramOutput.size(), ';')));
        ::unlink((folder / "out.asm").c_str());

        Outcome run = runQuelbrin({"in.txt", prefix + std::to_string(open)}, folder.path());
        std::string written(4 * smallProgramOutput.size(), '\0');
        const ssize_t got = ::pread(open, written.data(), written.size(), 0);
        ::close(open);

        EXPECT_EQ(run.console, "target is linux\n\ndone\n") << prefix;
        EXPECT_EQ(run.status, 0) << prefix;
        EXPECT_EQ(written.substr(0, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), smallProgramOutput) << prefix;
        EXPECT_EQ(entriesOf(folder.path()), Names{"in.txt"}) << prefix;
    }
}

// The bytes of an open file from its start.
std::string bytesOf(int open) {
    std::string bytes(1 << 16, '\0');
    const ssize_t got = ::pread(open, bytes.data(), bytes.size(), 0);
    bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    return bytes;
}

// A file that still has its name, opened by the caller and named by the
// system's link to that descriptor: the caller's descriptor reads the
// translation, the file is the same file under its name, and nothing else
// is made. A failed run leaves it as it was.
TEST(OutputThroughLinks, DescriptorOfANamedFileGetsTheOutputOnlyWhenDone) {
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/", "/dev/./fd/"}) {
        for (const bool done : {true, false}) {
            TemporaryFolder folder;
            writeFile(folder / "in.txt", done ? smallProgram : "INIT 0;\nFOO;\n");
            const int open = ::open((folder / "out.asm").c_str(), O_RDWR | O_CREAT, 0644);
            ASSERT_GE(open, 0);
            const std::string before(2 * smallProgramOutput.size(), ';');
            ASSERT_TRUE(writeAll(open, before));
            struct stat opened {};
            ::fstat(open, &opened);

            Outcome run = runQuelbrin({"in.txt", prefix + std::to_string(open)}, folder.path());
            const std::string written = bytesOf(open);
            struct stat named {};
            ::stat((folder / "out.asm").c_str(), &named);
            ::close(open);

            const std::string which = prefix + (done ? " done" : " failed");
            EXPECT_EQ(run.console, done ? "target is linux\n\ndone\n"
                                        : "target is linux\nerror: unable to translate line 2: FOO;\n\nfailed\n")
                << which;
            EXPECT_EQ(run.status, done ? 0 : 1) << which;
            EXPECT_EQ(written, done ? smallProgramOutput : before) << which;
            EXPECT_EQ(named.st_ino, opened.st_ino) << which;
            EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt", "out.asm"})) << which;
        }
    }
}

// Standard output by any name is standard output: the translation goes
// there only, the messages to standard error, and no file is made.
TEST(StandardOutputByAnyName, GetsTheTranslationAndTheMessagesGoElsewhere) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    writeFile(folder / "bad.txt", "INIT 0;\nFOO;\n");
    fs::create_symlink("/dev/stdout", folder / "console");
    for (const std::string output : {"/dev/./stdout", "//dev/stdout", "/dev/fd/../fd/1", "console"}) {
        Outcome run = runQuelbrin({"in.txt", output}, folder.path());
        EXPECT_EQ(run.console, smallProgramOutput) << output;
        EXPECT_EQ(run.errors, "") << output;
        EXPECT_EQ(run.status, 0) << output;
        run = runQuelbrin({"bad.txt", output}, folder.path());
        EXPECT_EQ(run.console, "") << output;
        EXPECT_EQ(run.errors, "bad.txt:2:1: error: unknown mnemonic 'FOO'\n") << output;
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_EQ(entriesOf(folder.path()), (Names{"bad.txt", "console", "in.txt"})) << output;
    }
}

// -exe writes no program into a file that is open already, nor to standard
// output by any name: refused before anything is made, the caller's file
// untouched, whether it still has its name or not.
TEST(ExecutableToAnOpenFile, IsRefusedBeforeAnythingIsMade) {
    for (const bool deleted : {false, true}) {
        TemporaryFolder folder;
        writeFile(folder / "in.txt", smallProgram);
        const int open = ::open((folder / "out").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(open, 0);
        ASSERT_TRUE(writeAll(open, oldOutput));
        if (deleted) ::unlink((folder / "out").c_str());
        const Names before = entriesOf(folder.path());
        for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
            Outcome run = runQuelbrin({"in.txt", prefix + std::to_string(open), "-exe"}, folder.path());
            EXPECT_EQ(run.console, "could not open output file\n") << prefix << " deleted " << deleted;
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(bytesOf(open), oldOutput);
            EXPECT_EQ(entriesOf(folder.path()), before) << prefix << " deleted " << deleted;
        }
        ::close(open);
    }
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    for (const std::string output : {"/dev/./stdout", "/dev/fd/../fd/1"}) {
        Outcome run = runQuelbrin({"in.txt", output, "-exe"}, folder.path());
        EXPECT_EQ(run.console, "");
        EXPECT_EQ(run.errors, "quelbrin: error: -exe makes a program, which cannot go to standard output\n") << output;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(entriesOf(folder.path()), Names{"in.txt"}) << output;
    }
}

}  // namespace
}  // namespace quelbrin::testing
