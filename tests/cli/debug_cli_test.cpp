// -g on the command line: the input paths a directive can name and the ones
// it cannot, which are refused before any file is touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_quelbrin.hpp"

namespace quelbrin::testing {
namespace {

// Shared by the cases below, so a different outcome comes from the paths and options alone.
const std::string program = "INIT 0;\nJMP 0;\n";
// Comes after the target line on the console, so each refused case puts its own "target is ..."
// line in front.
const std::string inputRefused =
    "error: the input path cannot be named in debug information\n\nfailed\n";

// The two paths serve both as command arguments and, joined to the temporary folder, as the files
// to write and look for.
struct PathCase {
    const char* name;
    std::string input;
    std::string output;
    std::vector<std::string> options;
    std::string console;
    // Also decides whether the output must exist afterwards: with 0 it must, otherwise it must
    // not.
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PathCase.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class DebugPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(DebugPaths, AreNamedOrRefusedBeforeTheOutputIsTouched) {
    const PathCase& c = GetParam();
    TemporaryFolder folder;
    // The input exists even under a name that will be refused, so a failure cannot come from a
    // missing file.
    writeFile(folder / c.input, program);
    std::vector<std::string> arguments{c.input, c.output};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    Outcome run = runQuelbrin(arguments, folder.path());
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.status, c.status);
    // The folder starts without this file, so its presence means that this run made it.
    EXPECT_EQ(std::filesystem::exists(folder / c.output), c.status == 0);
}

// The hex escape in "in\x01put.txt" ends at the p; a letter from a to f there would become part of
// it. The last argument turns each name into a test name, so names must be unique and purely
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebugPaths,
    ::testing::Values(
        PathCase{"InputWithLineFeed", "in\nput.txt", "out.asm", {"-g"}, "target is linux\n" + inputRefused, 1},
        PathCase{"InputWithCarriageReturn", "in\rput.txt", "out.asm", {"-g"}, "target is linux\n" + inputRefused, 1},
        PathCase{"InputWithOtherControl", "in\x01put.txt", "out.asm", {"-win32", "-g"},
                 "target is win32\n" + inputRefused, 1},
        // The directives name only the input.
        PathCase{"OutputWithLineFeed", "in.txt", "out\n.asm", {"-g"}, "target is linux\n\ndone\n", 0},
        PathCase{"BothPathsNamesTheInput", "in\n.txt", "out\r.asm", {"-g"}, "target is linux\n" + inputRefused, 1},
        PathCase{"WithoutDebugNothingIsRefused", "in\nput.txt", "out\n.asm", {}, "target is linux\n\ndone\n", 0},
        PathCase{"TabsAndBlanksAreNamed", "in\tput file.txt", " out.asm", {"-g"}, "target is linux\n\ndone\n", 0}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(DebugPathsFiles, RefusalLeavesAnOldOutputAlone) {
    TemporaryFolder folder;
    writeFile(folder / "in\n.txt", program);
    // Unlike the cases above, the output exists beforehand, so truncating or removing it would
    // show.
    writeFile(folder / "out.asm", "old\n");
    EXPECT_EQ(runQuelbrin({"in\n.txt", "out.asm", "-g"}, folder.path()).status, 1);
    EXPECT_EQ(readFile(folder / "out.asm"), "old\n");
}

// Backslashes and backquotes are escaped in the backquoted name; blanks,
// quotes and percent signs stand for themselves. The runtime stands for no
// line, in the file named first.
TEST(DebugPathsFiles, NamesTheInputAsGiven) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "sub dir");
    writeFile(folder / "sub dir" / "a `b\\c\" 100%.txt", "ADD;\n");
    Outcome run = runQuelbrin({"sub dir/a `b\\c\" 100%.txt", "o\\ut`.asm", "-g"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string output = readFile(folder / "o\\ut`.asm");
    EXPECT_TRUE(output.starts_with("%line 1+0 `sub dir/a \\`b\\\\c\" 100%.txt`\n"
                                   "\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n"
                                   "%line 0+0\n"
                                   "print_int:\n"))
        << output.substr(0, 300);
}

}  // namespace
}  // namespace quelbrin::testing
