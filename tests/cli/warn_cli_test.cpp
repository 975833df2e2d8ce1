// -warn on the command line: where the warnings appear among the messages,
// that they never change the exit status or the output file, and that they
// only follow a translation that is done.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_quelbrin.hpp"

namespace quelbrin::testing {
namespace {

// Line 1 is a jump, not the main INIT, with nothing on the stack to test;
// line 5 does not exist; there are no globals; and nothing ends the program.
const std::string undefinedProgram = "JMC(5);\nLOAD(GLOBAL,1);\n";
const std::string undefinedWarnings =
    "warning: the program has no main\n"
    "warning: line 1: JMC takes more values than the stack holds\n"
    "warning: line 1: label_5 is not defined\n"
    "warning: line 2: the main program runs past the end of the program\n"
    "warning: line 2: glob1 is not defined\n";

struct WarnCommand {
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
    int status;
};

void PrintTo(const WarnCommand& c, std::ostream* os) { *os << c.name; }

class WarnCommandLine : public ::testing::TestWithParam<WarnCommand> {};

TEST_P(WarnCommandLine, PrintsWarningsBeforeDoneOnly) {
    TemporaryFolder folder;
    writeFile(folder / "undefined.txt", undefinedProgram);
    writeFile(folder / "clean.txt", "INIT 1;\nLOAD(GLOBAL,1);\nJMP 0;\n");
    writeFile(folder / "bad.txt", undefinedProgram + "FOO;\n");
    const WarnCommand& c = GetParam();
    auto run = runQuelbrin(c.arguments, folder.path());
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WarnCommandLine,
    ::testing::Values(
        WarnCommand{"Warn", {"undefined.txt", "out.asm", "-warn"},
                    "target is linux\n" + undefinedWarnings + "\ndone\n", 0},
        WarnCommand{"WithoutWarn", {"undefined.txt", "out.asm"}, "target is linux\n\ndone\n", 0},
        WarnCommand{"AmongOtherOptions", {"undefined.txt", "out.asm", "-win32", "-warn", "-i"},
                    "target is win32\n" + undefinedWarnings + "\ndone\n", 0},
        WarnCommand{"CleanProgram", {"clean.txt", "out.asm", "-warn"}, "target is linux\n\ndone\n", 0},
        // An unknown option is refused before anything is translated.
        WarnCommand{"UnknownOption", {"undefined.txt", "out.asm", "-x", "-warn", "-WARN", "-i"},
                    "error: unknown option '-x'\n", 2},
        WarnCommand{"CaseSensitive", {"undefined.txt", "out.asm", "-WARN"},
                    "error: unknown option '-WARN' (did you mean '-warn'?)\n", 2},
        WarnCommand{"NoPathAfterO", {"clean.txt", "out.asm", "-warn", "-o"}, "error: -o needs a path\n", 2},
        WarnCommand{"FailedTranslation", {"bad.txt", "out.asm", "-warn"},
                    "target is linux\nerror: unable to translate line 3: FOO;\n\nfailed\n", 1},
        WarnCommand{"WriteError", {"undefined.txt", "/dev/full", "-warn"},
                    "target is linux\nerror: could not write output file\n\nfailed\n", 1}),
    [](const ::testing::TestParamInfo<WarnCommand>& info) { return std::string(info.param.name); });

TEST(WarnCommandLineFiles, OutputIsTheSameWithAndWithoutWarn) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", undefinedProgram + "INIT 2;\njmp 007;\nCALL 9;\nRET 0;\n");
    for (std::vector<std::string> options : {std::vector<std::string>{}, {"-i"}, {"-win32"}}) {
        std::vector<std::string> plain{"in.txt", "plain.asm"}, warned{"in.txt", "warned.asm", "-warn"};
        plain.insert(plain.end(), options.begin(), options.end());
        warned.insert(warned.end(), options.begin(), options.end());
        ASSERT_EQ(runQuelbrin(plain, folder.path()).status, 0);
        ASSERT_EQ(runQuelbrin(warned, folder.path()).status, 0);
        const std::string output = readFile(folder / "plain.asm");
        EXPECT_NE(output.find("\tjmp label_007\n"), std::string::npos);
        EXPECT_EQ(readFile(folder / "warned.asm"), output);
    }
}

}  // namespace
}  // namespace quelbrin::testing
