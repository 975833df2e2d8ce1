// Signals and lost console text through the built executable: an interrupt
// removes the temporary output and ends the process by its own signal, one
// ignored at start stays ignored; a closed pipe or the file size limit is a write error like any other
// (under -run, what it is to the program: its signal unless ignored at start); and
// console text that cannot be written fails the run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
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
const std::string writeErrorConsole = "target is linux\nerror: could not write output file\n\nfailed\n";

// A main program of `count` statements that push numbers of their own, so
// that each is translated afresh: about 20 bytes of output each.
std::string literalsProgram(int count) {
    std::string text = "INIT 0;\n";
    for (int n = 0; n < count; ++n) text += "LIT " + std::to_string(n) + ";\n";
    return text + "JMP 0;\n";
}

// The size of the first file in `folder` not named in `known`; 0 if none.
std::uintmax_t newFileSize(const fs::path& folder, const Names& known) {
    for (const std::string& name : entriesOf(folder)) {
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        std::error_code gone;
        const std::uintmax_t size = fs::file_size(folder / name, gone);
        if (!gone) return size;
    }
    return 0;
}

// Once the temporary output has its first bytes the run is stopped, and if
// the temporary file is still there, so that the run is part way, `signal`
// is sent and the run continued. Should the run have finished first (a busy
// machine), it is tried again; nothing when it finished first every time.
std::optional<Outcome> signalledPartWay(const TemporaryFolder& folder, int signal, const RunSetup& setup) {
    writeFile(folder / "in.txt", literalsProgram(1500000));
    const Names before{"in.txt", "out.asm"};
    for (int attempt = 0; attempt < 5; ++attempt) {
        writeFile(folder / "out.asm", oldOutput);
        Running running({"in.txt", "out.asm"}, folder.path(), setup);
        EXPECT_TRUE(eventually([&] { return newFileSize(folder.path(), before) > 0; }))
            << "no temporary output appeared";
        ::kill(running.pid(), SIGSTOP);
        int stopped = 0;
        ::waitpid(running.pid(), &stopped, WUNTRACED);
        const bool partWay = WIFSTOPPED(stopped) && newFileSize(folder.path(), before) > 0;
        if (partWay) ::kill(running.pid(), signal);
        ::kill(running.pid(), SIGCONT);
        Outcome run = running.wait();
        if (partWay) return run;
    }
    return std::nullopt;
}

// No core file either, for the signals whose default action writes one.
const RunSetup withoutCoreFile{false, [] {
                                   const struct rlimit none {};
                                   ::setrlimit(RLIMIT_CORE, &none);
                               }};

class Interrupt : public ::testing::TestWithParam<int> {};

TEST_P(Interrupt, PartWayRemovesTheTemporaryOutputAndEndsBySignal) {
    const int signal = GetParam();
    TemporaryFolder folder;
    const std::optional<Outcome> run = signalledPartWay(folder, signal, withoutCoreFile);
    ASSERT_TRUE(run) << "the run finished before it could be stopped, every time";
    EXPECT_EQ(run->signal, signal);
    EXPECT_EQ(run->console, "target is linux\n");
    EXPECT_EQ(readFile(folder / "out.asm"), oldOutput);
    EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt", "out.asm"}));
}

std::string signalName(const ::testing::TestParamInfo<int>& info) { return sigabbrev_np(info.param); }

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                           SIGUSR1, SIGUSR2),
                         signalName);

class CoreDumpingInterrupt : public ::testing::TestWithParam<int> {};

// The handler ends the process by the signal's default action, which for
// these writes a core file: the core is still written, and the temporary
// output is gone first.
TEST_P(CoreDumpingInterrupt, StillDumpsCore) {
    if (QUELBRIN_SANITIZED) GTEST_SKIP() << "AddressSanitizer writes no core file";
    const int signal = GetParam();
    TemporaryFolder folder;
    const std::optional<Outcome> run = signalledPartWay(folder, signal, {false, [] {
                                                            const struct rlimit any {RLIM_INFINITY, RLIM_INFINITY};
                                                            ::setrlimit(RLIMIT_CORE, &any);
                                                        }});
    ASSERT_TRUE(run) << "the run finished before it could be stopped, every time";
    EXPECT_EQ(run->signal, signal);
    EXPECT_TRUE(run->coreDumped);
    Names left = entriesOf(folder.path());
    std::erase_if(left, [](const std::string& name) { return name.starts_with("core"); });
    EXPECT_EQ(left, (Names{"in.txt", "out.asm"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, CoreDumpingInterrupt, ::testing::Values(SIGQUIT, SIGXCPU), signalName);

class IgnoredAtStart : public ::testing::TestWithParam<int> {};

// Started with the signal ignored, as nohup or `trap '' HUP` start it, the
// run does not notice it and finishes.
TEST_P(IgnoredAtStart, StaysIgnored) {
    const int signal = GetParam();
    TemporaryFolder folder;
    const std::optional<Outcome> run = signalledPartWay(folder, signal, {false, [signal] { ::signal(signal, SIG_IGN); }});
    ASSERT_TRUE(run) << "the run finished before it could be stopped, every time";
    EXPECT_EQ(run->signal, 0);
    EXPECT_EQ(run->console, "target is linux\n\ndone\n");
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt", "out.asm"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredAtStart, ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGUSR1), signalName);

// A reader of the named pipe `fifo` that goes away after a few bytes.
std::thread fewBytesRead(const fs::path& fifo) {
    return std::thread([fifo] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char few[100];
        for (std::size_t got = 0; got < sizeof few;) {
            const ssize_t more = ::read(fd, few + got, sizeof few - got);
            if (more <= 0) break;
            got += static_cast<std::size_t>(more);
        }
        ::close(fd);
    });
}

// The reader of a named pipe goes away after a few bytes: the next write
// fails instead of ending the process.
TEST(ClosedPipe, IsAWriteError) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", literalsProgram(100000));
    ASSERT_EQ(::mkfifo((folder / "out.fifo").c_str(), 0600), 0);
    std::thread reader = fewBytesRead(folder / "out.fifo");

    Outcome run = runQuelbrin({"in.txt", "out.fifo"}, folder.path());
    reader.join();

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.console, writeErrorConsole);
    EXPECT_EQ(run.status, 1);
}

struct ClosedPipeRunCase {
    const char* name;
    void (*actionAtStart)(int);
    int status;
};

// A program run with -run prints 200000 lines into a pipe whose reader goes
// away after a few bytes. The native program ends by SIGPIPE when started
// with its default action, and runs to its end when started with it ignored.
class ClosedPipeRun : public ::testing::TestWithParam<ClosedPipeRunCase> {};

TEST_P(ClosedPipeRun, EndsAsTheNativeProgramWould) {
    TemporaryFolder folder;
    writeFile(folder / "prog.txt",
              "INIT 1;\nLOAD(GLOBAL,1);\nLIT 1;\nADD;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\n"
              "LOAD(GLOBAL,1);\nLIT 200000;\nLT;\nJMC 2;\nJMP 0;\n");
    const fs::path fifo = folder / "out.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread reader = fewBytesRead(fifo);

    const auto actionAtStart = GetParam().actionAtStart;
    Outcome run = runQuelbrin({"prog.txt", "-run"}, folder.path(), {false, [&] {
                                  ::signal(SIGPIPE, actionAtStart);
                                  ::dup2(::open(fifo.c_str(), O_WRONLY), 1);
                              }});
    reader.join();

    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, ClosedPipeRun,
                         ::testing::Values(ClosedPipeRunCase{"Default", SIG_DFL, 128 + SIGPIPE},
                                           ClosedPipeRunCase{"Ignored", SIG_IGN, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileSizeLimit, IsAWriteErrorThatKeepsTheOldOutput) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", literalsProgram(100000));
    writeFile(folder / "out.asm", oldOutput);
    const auto limit = [] {
        const rlimit size{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &size);
    };

    Outcome run = runQuelbrin({"in.txt", "out.asm"}, folder.path(), {false, limit});

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.console, writeErrorConsole);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(folder / "out.asm"), oldOutput);
    EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt", "out.asm"}));
}

struct ConsoleCase {
    const char* name;
    std::function<void()> standardOutput;  // makes descriptor 1 what the case needs
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class LostConsole : public ::testing::TestWithParam<ConsoleCase> {};

// The translation is done and its output complete, but the user was not told
// so: the run fails. A closed descriptor 1 must not be taken by a file.
TEST_P(LostConsole, FailsTheRunAndKeepsTheOutput) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);

    Outcome run = runQuelbrin({"in.txt", "out.asm"}, folder.path(), {false, GetParam().standardOutput});

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(folder / "out.asm"), smallProgramOutput);
    EXPECT_EQ(entriesOf(folder.path()), (Names{"in.txt", "out.asm"}));
}

// A usage error keeps its own status when its text cannot be written.
TEST_P(LostConsole, TooFewArgumentsStillEndsWithTheUsageStatus) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", smallProgram);
    Outcome run = runQuelbrin({"in.txt"}, folder.path(), {false, GetParam().standardOutput});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(entriesOf(folder.path()), Names{"in.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    StandardOutput, LostConsole,
    ::testing::Values(ConsoleCase{"Closed", [] { ::close(1); }},
                      // The input takes descriptor 0, and the next file opened would take 1.
                      ConsoleCase{"ClosedWithStandardInput",
                                  [] {
                                      ::close(0);
                                      ::close(1);
                                  }},
                      ConsoleCase{"Full", [] { ::dup2(::open("/dev/full", O_WRONLY), 1); }},
                      ConsoleCase{"PipeWithoutReader",
                                  [] {
                                      int ends[2];
                                      if (::pipe(ends) != 0) ::_exit(126);
                                      ::close(ends[0]);
                                      ::dup2(ends[1], 1);
                                  }}),
    [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelbrin::testing
