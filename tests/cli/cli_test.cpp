// The command line: every path's console text, in order, with its exit status,
// and what happens to the files named.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "run_quelbrin.hpp"

namespace quelbrin::testing {
namespace {

const std::string banner =
    "quelbrin: translates stack-machine code into 32-bit x86 assembly for NASM\n"
    "Copyright (c) 2026 the quelbrin developers.\n"
    "Free software under the MIT License; see the LICENSE file.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n"
    "usage: quelbrin (input) (output) [-i] [-elf/-win32]\n";

// The banner's first four lines, the usage line of every option, a line for
// each, and the environment variables of -exe.
const std::string help =
    "quelbrin: translates stack-machine code into 32-bit x86 assembly for NASM\n"
    "Copyright (c) 2026 the quelbrin developers.\n"
    "Free software under the MIT License; see the LICENSE file.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n"
    "usage: quelbrin (input) (output) [-i] [-elf/-win32] [-warn] [-Werror] [-g] [-exe] [-run] [-trace] [-steps N] [-gnu] [-o OUT]\n"
    "  -i        copy each counted source line into the output as a comment\n"
    "  -elf      target linux (the default)\n"
    "  -win32    target win32; of -elf and -win32 the later one wins\n"
    "  -warn     name the faults found: undefined symbols, the stack, jumps, frames\n"
    "  -Werror   like -warn, and a warning fails the run\n"
    "  -g        add debug information: each statement's code at its line in the input\n"
    "  -exe      make the output a program: assemble and link the translation\n"
    "  -run      run the program in quelbrin instead: (input) -run, no output file\n"
    "  -trace    with -run, each statement run on standard error, with the stack\n"
    "  -steps N  with -run, end the program after N statements, with exit status 4\n"
    "  -gnu      messages for tools, on standard error: FILE:LINE:COLUMN: error: TEXT\n"
    "  -o OUT    name the output; the one other path is the input\n"
    "options may stand anywhere, before, between or after the paths; \"--\" ends them\n"
    "a path \"-\" is standard input as the input, standard output as the output\n"
    "--help, -h: this text; --version: the version\n"
    "with -exe, these environment variables name other commands to run:\n"
    "  QUELBRIN_LINUX_ASSEMBLER  instead of nasm\n"
    "  QUELBRIN_LINUX_OBJCOPY    instead of objcopy (with -g)\n"
    "  QUELBRIN_LINUX_LINKER     instead of gcc\n"
    "  QUELBRIN_WIN32_ASSEMBLER  instead of nasm\n"
    "  QUELBRIN_WIN32_LINKER     instead of i686-w64-mingw32-gcc\n";

const std::string program = "INIT 0;\nJMP 0;\n";

struct CommandCase {
    // Becomes the last part of the test's name, so googletest needs it unique within the table and
    // made of letters, digits and underscores.
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
    // 0 for a finished translation, help or version, 1 when a file or a statement fails, 2 when
    // the arguments themselves are refused.
    int status;
};

// googletest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// Each case gets a folder of its own, so an out.asm left by one cannot influence the next. The
// cases name their files relative to that folder.
TEST_P(CommandLine, PrintsItsMessagesAndExitStatus) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", program);
    writeFile(folder / "bad.txt", "FOO;\n");
    std::filesystem::create_directory(folder / "adir");
    const CommandCase& c = GetParam();
    Outcome run = runQuelbrin(c.arguments, folder.path());
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.status, c.status);
}

// HelpBeforeAnError expects the help and status 0 although the unknown -x stands before --help, so
// a request for help outranks an argument error. Failures to open a file print no target line,
// while a failed statement or write comes after it. WriteError relies on Linux's /dev/full, which
// opens normally and then fails the write for lack of space.
INSTANTIATE_TEST_SUITE_P(
    Paths, CommandLine,
    ::testing::Values(
        CommandCase{"NoArguments", {}, banner + "too few arguments\n", 2},
        CommandCase{"OnlyInput", {"in.txt"}, banner + "too few arguments\n", 2},
        CommandCase{"Help", {"--help"}, help, 0},
        CommandCase{"ShortHelp", {"-h"}, help, 0},
        CommandCase{"Version", {"--version"}, "quelbrin " QUELBRIN_VERSION "\n", 0},
        // Wherever they stand, the first of them answers.
        CommandCase{"HelpBeforeAPath", {"--help", "out.asm"}, help, 0},
        CommandCase{"HelpAfterThePaths", {"in.txt", "out.asm", "--help", "--version"}, help, 0},
        CommandCase{"HelpBeforeAnError", {"in.txt", "-x", "--help", "extra"}, help, 0},
        CommandCase{"VersionBeforeHelp", {"-i", "--version", "in.txt", "-h"}, "quelbrin " QUELBRIN_VERSION "\n", 0},
        CommandCase{"OtherSingleOption", {"-i"}, banner + "too few arguments\n", 2},
        CommandCase{"HelpIsCaseSensitive", {"--HELP"}, "error: unknown option '--HELP' (did you mean '--help'?)\n", 2},
        CommandCase{"SingleDashHelp", {"-help"}, "error: unknown option '-help' (did you mean '--help'?)\n", 2},
        CommandCase{"ShortVersion", {"-v"}, "error: unknown option '-v'\n", 2},
        CommandCase{"Linux", {"in.txt", "out.asm"}, "target is linux\n\ndone\n", 0},
        CommandCase{"Win32", {"in.txt", "out.asm", "-win32"}, "target is win32\n\ndone\n", 0},
        CommandCase{"LaterTargetWinsWin32", {"in.txt", "out.asm", "-elf", "-win32"}, "target is win32\n\ndone\n", 0},
        CommandCase{"LaterTargetWinsLinux", {"in.txt", "out.asm", "-win32", "-elf"}, "target is linux\n\ndone\n", 0},
        CommandCase{"OptionsAreCaseSensitive", {"in.txt", "out.asm", "-WIN32", "-I"},
                    "error: unknown option '-WIN32' (did you mean '-win32'?)\n", 2},
        CommandCase{"MissingInput", {"missing.txt", "out.asm"}, "could not read input file\n", 1},
        CommandCase{"DirectoryInput", {"adir", "out.asm"}, "could not read input file\n", 1},
        CommandCase{"OutputInMissingFolder", {"in.txt", "nowhere/out.asm"}, "could not open output file\n", 1},
        CommandCase{"OutputIsAFolder", {"in.txt", "adir"}, "could not open output file\n", 1},
        CommandCase{"SameFile", {"in.txt", "in.txt"}, "input and output are the same file\n", 1},
        CommandCase{"FailedTranslation", {"bad.txt", "out.asm"},
                    "target is linux\nerror: unable to translate line 1: FOO;\n\nfailed\n", 1},
        CommandCase{"WriteError", {"in.txt", "/dev/full"},
                    "target is linux\nerror: could not write output file\n\nfailed\n", 1},
        CommandCase{"WriteErrorAfterFailedLine", {"bad.txt", "/dev/full"},
                    "target is linux\nerror: unable to translate line 1: FOO;\n"
                    "error: could not write output file\n\nfailed\n",
                    1}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// The input has to be found unusable before the output is created; the other order would leave an
// empty out.asm behind.
TEST(CommandLineFiles, MissingInputCreatesNoOutput) {
    TemporaryFolder folder;
    runQuelbrin({"missing.txt", "out.asm"}, folder.path());
    EXPECT_FALSE(std::filesystem::exists(folder / "out.asm"));
}

// A directory needs its own test because on Linux opening one for reading succeeds and the read
// fails, so a check of the open alone would let the run go on to create the output.
TEST(CommandLineFiles, DirectoryInputCreatesNoOutput) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "adir");
    runQuelbrin({"adir", "out.asm"}, folder.path());
    EXPECT_FALSE(std::filesystem::exists(folder / "out.asm"));
}

// Comparing path texts would miss both links: a hard link is a second name of the same file, and a
// symbolic link resolves to it. The bytes are checked because opening the output with truncation
// would empty the source.
TEST(CommandLineFiles, SameFileThroughLinksIsLeftAlone) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", program);
    std::filesystem::create_hard_link(folder / "in.txt", folder / "hard.txt");
    std::filesystem::create_symlink(folder / "in.txt", folder / "soft.txt");
    for (const char* output : {"hard.txt", "soft.txt"}) {
        Outcome run = runQuelbrin({"in.txt", output}, folder.path());
        EXPECT_EQ(run.console, "input and output are the same file\n") << output;
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_EQ(readFile(folder / "in.txt"), program) << output;
    }
}

// An option is an option wherever it stands, even where a file of its name
// exists: the paths are the other arguments.
TEST(CommandLineFiles, AnOptionFirstIsNoPath) {
    // The file named -i holds a statement that cannot be translated, so taking it as the input
    // would end in "failed". The copied source line in out.asm shows that -i also took effect as
    // an option.
    TemporaryFolder folder;
    writeFile(folder / "in.txt", program);
    writeFile(folder / "-i", "FOO;\n");
    Outcome run = runQuelbrin({"-i", "in.txt", "out.asm"}, folder.path());
    EXPECT_EQ(run.console, "target is linux\n\ndone\n");
    EXPECT_EQ(readFile(folder / "in.txt"), program);
    EXPECT_NE(readFile(folder / "out.asm").find("; INIT 0;\n"), std::string::npos);
    EXPECT_EQ(readFile(folder / "-i"), "FOO;\n");
}

}  // namespace
}  // namespace quelbrin::testing
