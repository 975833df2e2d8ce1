// Running out of memory through the built executable: under every limit on
// the address space, from the smallest at which the process starts at all
// to one that leaves room for every thread, a run either is done with the
// whole output or fails with "error: out of memory", exit status 1 and no
// file left behind; it never aborts. AddressSanitizer cannot run under such
// a limit, so the sweep runs in the release build only.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "run_quelbrin.hpp"

namespace quelbrin::testing {
namespace {

using Names = std::vector<std::string>;

constexpr rlim_t megabyte = 1024 * 1024;

// About 850 KB, with thousands of distinct jump targets, and output enough
// to fill the writer's buffer many times.
std::string jumpsEverywhere() {
    constexpr int lines = 60000;
    std::string text = "INIT 2;\n";
    for (int line = 2; line <= lines; ++line) {
        const int target = line % 7 == 0 ? lines : line * 7919 % lines + 1;
        text += line % 3 == 0 ? "JMC " + std::to_string(target) + ";\n" : "LOAD(GLOBAL,1);\n";
    }
    return text;
}

struct SweepCase {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    std::string targetLine;
    std::string warnings;  // before "done"
};

// What -warn finds in jumpsEverywhere(): its last line, JMC 1, jumps to the
// main INIT and falls off the end; line 21 reaches it with 6 values (five
// groups of LOAD, LOAD, JMC since line 3, and two LOADs), line 42 with
// seven groups more, and no line before 42 reaches a line met before; the
// notes name the two jumps, whose JMC is each path's last change of depth.
const std::string jumpsEverywhereWarnings =
    "warning: line 60000: the stack holds 6 values on one path here and 13 on another\n"
    "note: line 21: this jump brings 6 values to line 60000\n"
    "note: line 42: this jump brings 13 values to line 60000\n"
    "warning: line 60000: the jump to line 1 leaves the main program\n"
    "warning: line 60000: the main program runs past the end of the program\n";

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

// Runs quelbrin under every limit on its address space from 1 MB to 160 MB,
// in finer steps where the buffers come and go, and hands each run that
// started to `judge`.
void sweepLimits(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                 const std::function<void(const Outcome&)>& judge) {
    bool started = false;
    for (rlim_t limit = megabyte; limit <= 160 * megabyte; limit += limit < 40 * megabyte ? megabyte / 2 : 2 * megabyte) {
        SCOPED_TRACE("limit " + std::to_string(limit / 1024) + " KB");
        const auto inChild = [limit] {
            const rlimit space{limit, limit};
            ::setrlimit(RLIMIT_AS, &space);
        };
        const Outcome run = runQuelbrin(arguments, folder, {false, inChild});
        // Not started at all: what the loader says goes to standard error.
        if (!started && run.status == 127 && run.console.empty()) continue;
        started = true;
        judge(run);
    }
    EXPECT_TRUE(started);
}

class MemoryLimit : public ::testing::TestWithParam<SweepCase> {};

TEST_P(MemoryLimit, EveryRunIsDoneOrFailsCleanly) {
    if (QUELBRIN_SANITIZED) GTEST_SKIP() << "AddressSanitizer cannot run under a limit on the address space";
    const SweepCase& c = GetParam();
    TemporaryFolder folder;
    writeFile(folder / "in.txt", c.input);
    std::vector<std::string> arguments{"in.txt", "out.asm"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(runQuelbrin(arguments, folder.path()).status, 0);
    const std::string whole = readFile(folder / "out.asm");
    std::filesystem::remove(folder / "out.asm");

    int done = 0;
    int outOfMemory = 0;
    sweepLimits(arguments, folder.path(), [&](const Outcome& run) {
        ASSERT_EQ(run.signal, 0) << run.console;
        if (run.status == 0) {
            ++done;
            EXPECT_EQ(run.console, c.targetLine + c.warnings + "\ndone\n");
            EXPECT_TRUE(readFile(folder / "out.asm") == whole) << "the output differs";
            std::filesystem::remove(folder / "out.asm");
        } else {
            ++outOfMemory;
            EXPECT_EQ(run.status, 1);
            const std::string lastWords = "error: out of memory\n\nfailed\n";
            EXPECT_TRUE(run.console == lastWords || run.console == c.targetLine + lastWords) << run.console;
            EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt"}));
        }
    });
    EXPECT_GT(outOfMemory, 0) << "no limit was low enough to run out of memory";
    EXPECT_GT(done, 0) << "no limit was high enough to finish";
}

// To standard output, a run is done with the whole translation there, or
// says only "quelbrin: error: out of memory" on standard error and writes
// nothing on standard output.
TEST(MemoryLimitOnStandardOutput, LeavesNothingThere) {
    if (QUELBRIN_SANITIZED) GTEST_SKIP() << "AddressSanitizer cannot run under a limit on the address space";
    TemporaryFolder folder;
    writeFile(folder / "in.txt", jumpsEverywhere());
    ASSERT_EQ(runQuelbrin({"in.txt", "out.asm"}, folder.path()).status, 0);
    const std::string whole = readFile(folder / "out.asm");
    int done = 0;
    int outOfMemory = 0;
    sweepLimits({"in.txt", "-"}, folder.path(), [&](const Outcome& run) {
        ASSERT_EQ(run.signal, 0) << run.errors;
        if (run.status == 0) {
            ++done;
            EXPECT_TRUE(run.console == whole) << "the output differs";
        } else {
            ++outOfMemory;
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.console, "");
            EXPECT_EQ(run.errors, "quelbrin: error: out of memory\n");
        }
    });
    EXPECT_GT(outOfMemory, 0) << "no limit was low enough to run out of memory";
    EXPECT_GT(done, 0) << "no limit was high enough to finish";
}

INSTANTIATE_TEST_SUITE_P(Inputs, MemoryLimit,
                         ::testing::Values(SweepCase{"Small", smallProgram, {}, "target is linux\n", ""},
                                           SweepCase{"LargeWithListing", jumpsEverywhere(), {"-i"}, "target is linux\n", ""},
                                           SweepCase{"LargeWithWarnings", jumpsEverywhere(), {"-warn", "-win32"},
                                                     "target is win32\n", jumpsEverywhereWarnings}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelbrin::testing
