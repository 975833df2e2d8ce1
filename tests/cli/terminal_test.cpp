// quelbrin at a terminal, a pseudo-terminal here: -run shows a program's
// lines as it writes them, as the C runtime does there, and nothing from
// the input or the command line reaches the terminal as a control sequence.
// The same runs to a pipe keep their bytes.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "run_quelbrin.hpp"
#include "terminal.hpp"

namespace quelbrin::testing {
namespace {

using namespace std::chrono_literals;

// Writes one line, then loops for ever.
const std::string writesThenLoops = "INIT 1;\nLIT 7;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nLIT 0;\nJMC 5;\n";

bool holdsLine(const std::string& text) { return text.find('\n') != std::string::npos; }

TEST(RunAtATerminal, ShowsEachLineAsTheProgramWritesIt) {
    TemporaryFolder folder;
    writeFile(folder / "loop.txt", writesThenLoops);
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isOpen());
    Running run({"loop.txt", "-run"}, folder.path(), {false, [&] { terminal.attach(1); }});
    terminal.release();
    const std::string shown = terminal.read(holdsLine, 20s);
    ::kill(run.pid(), SIGKILL);
    run.wait();
    EXPECT_EQ(shown, "Result: 7\n");
}

// To a pipe the output stays in its buffer until the program ends, as the
// C runtime keeps it: a program killed while it loops has shown nothing.
TEST(RunAtATerminal, PipeKeepsTheProgramsLinesBuffered) {
    TemporaryFolder folder;
    writeFile(folder / "loop.txt", writesThenLoops);
    Running run({"loop.txt", "-run"}, folder.path());
    std::this_thread::sleep_for(300ms);
    ::kill(run.pid(), SIGKILL);
    const Outcome ended = run.wait();
    EXPECT_EQ(ended.signal, SIGKILL);
    EXPECT_EQ(ended.console, "");
}

// The trace at a terminal: each statement shown as it runs, a control byte
// of its text escaped; to a pipe, the text as it is.
TEST(RunAtATerminal, TraceIsShownAtOnceWithoutControlBytes) {
    TemporaryFolder folder;
    writeFile(folder / "loop.txt", "INIT 0;\nCALL 5;\nLIT 0;\nJMC 3;\nINIT 0;\nRET \x1b[2J;\n");
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isOpen());
    Running run({"loop.txt", "-run", "-trace"}, folder.path(), {false, [&] { terminal.attach(2); }});
    terminal.release();
    const std::string expected = "1: INIT 0;  []\n2: CALL 5;  []\n  5: INIT 0;  []\n  6: RET \\x1b[2J;  []\n";
    const std::string shown =
        terminal.read([&](const std::string& text) { return text.size() >= expected.size(); }, 20s);
    ::kill(run.pid(), SIGKILL);
    run.wait();
    EXPECT_EQ(shown.substr(0, expected.size()), expected);

    writeFile(folder / "once.txt", "INIT 0;\nCALL 4;\nJMP 0;\nINIT 0;\nRET \x1b[2J;\n");
    const Outcome piped = runQuelbrin({"once.txt", "-run", "-trace"}, folder.path());
    EXPECT_EQ(piped.errors, "1: INIT 0;  []\n2: CALL 4;  []\n  4: INIT 0;  []\n  5: RET \x1b[2J;  []\n3: JMP 0;  []\n");
    EXPECT_EQ(piped.status, 0);
}

struct EchoCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string atTerminal;  // standard output, at a terminal
    std::string toPipe;      // the same to a pipe
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class EchoAtATerminal : public ::testing::TestWithParam<EchoCase> {};

// The console form at a terminal escapes what it echoes; to a pipe it is
// byte for byte what it always was.
TEST_P(EchoAtATerminal, EscapesControlBytesThereOnly) {
    const EchoCase& c = GetParam();
    TemporaryFolder folder;
    writeFile(folder / "bad.txt", "INIT 0;\n\x1b[2J\x1b]0;owned\x07 1;\n");
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isOpen());
    Running run(c.arguments, folder.path(), {false, [&] { terminal.attach(1); }});
    terminal.release();
    EXPECT_EQ(terminal.readToEnd(), c.atTerminal);
    EXPECT_EQ(run.wait().status, c.atTerminal.ends_with("failed\n") ? 1 : 2);
    EXPECT_EQ(runQuelbrin(c.arguments, folder.path()).console, c.toPipe);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EchoAtATerminal,
    ::testing::Values(
        EchoCase{"FailedLine", {"bad.txt", "out.asm"},
                 "target is linux\nerror: unable to translate line 2: \\x1b[2J\\x1b]0;OWNED\\x07 1;\n\nfailed\n",
                 "target is linux\nerror: unable to translate line 2: \x1b[2J\x1b]0;OWNED\x07 1;\n\nfailed\n"},
        EchoCase{"UnknownOption", {"bad.txt", "out.asm", "-\x1b[2J"}, "error: unknown option '-\\x1b[2J'\n",
                 "error: unknown option '-\x1b[2J'\n"}),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelbrin::testing
