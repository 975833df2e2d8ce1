// The machine behind -run as a debugger holds it: stopped and resumed at
// any statement, at breakpoints, fed its input, looked into, and restored.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"
#include "run/decode.hpp"
#include "run/machine.hpp"

namespace {

using quelbrin::run::Machine;
using quelbrin::run::Stop;

quelbrin::run::Program decoded(const std::string& text) {
    quelbrin::MemorySource source(text);
    quelbrin::MemorySink refusals;
    quelbrin::Console console(refusals);
    console.useGnuForm("in", "");
    std::optional<quelbrin::run::Program> program = quelbrin::run::decodeProgram(source, {}, console);
    console.allSent();
    EXPECT_TRUE(program.has_value()) << refusals.text();
    return program ? std::move(*program) : quelbrin::run::Program{};
}

// A program with its machine, its input (given whole, or fed as the test
// goes) and its output.
class Session {
public:
    explicit Session(const std::string& text, std::optional<std::string> input = std::nullopt)
        : program_(decoded(text)), given_(input.value_or("")), source_(given_), output_(sink_, 4096),
          input_(input ? std::make_unique<quelbrin::run::MachineInput>(source_, &output_)
                       : std::make_unique<quelbrin::run::MachineInput>()),
          machine_(program_, *input_, output_) {}

    Machine& machine() { return machine_; }
    quelbrin::run::MachineInput& input() { return *input_; }
    const std::string& output() {
        output_.flush();
        return sink_.text();
    }
    const quelbrin::run::Program& program() const { return program_; }

private:
    quelbrin::run::Program program_;
    std::string given_;
    quelbrin::MemorySource source_;
    quelbrin::MemorySink sink_;
    quelbrin::OutputWriter output_;
    std::unique_ptr<quelbrin::run::MachineInput> input_;
    Machine machine_;
};

std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The examples (their first input each), and a loop whose body runs as one.
std::vector<std::pair<std::string, std::string>> programsWithInputs() {
    std::vector<std::pair<std::string, std::string>> programs;
    for (const char* name : {"factorial-recursive", "gcd", "by-reference", "nested-calls", "call-as-argument",
                             "read-until-zero", "divmod"}) {
        const std::filesystem::path folder = std::filesystem::path(QUELBRIN_EXAMPLES) / name;
        programs.emplace_back(fileText(folder / "program.txt"), fileText(folder / "input1.txt"));
    }
    programs.emplace_back(
        "INIT 2;\nLIT 0;\nSTORE(GLOBAL,1);\nLOAD(GLOBAL,1);\nLIT 40;\nGE;\nJMC 20;\nLOAD(GLOBAL,2);\nLOAD(GLOBAL,1);\n"
        "LIT 3;\nMOD;\nADD;\nSTORE(GLOBAL,2);\nLOAD(GLOBAL,1);\nLIT 1;\nADD;\nSTORE(GLOBAL,1);\nLIT 0;\nJMC 4;\n"
        "WRITE(GLOBAL,2);\nJMP 0;\n",
        "");
    return programs;
}

struct Ending {
    Stop stop;
    std::string output;
    std::uint64_t statements;
    std::string fault;
    bool operator==(const Ending&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Ending& ending) {
    return out << "stop " << static_cast<int>(ending.stop) << " after " << ending.statements << " statements, output \""
               << ending.output << "\", fault \"" << ending.fault << "\"";
}

Ending runOn(Session& session) {
    const Stop stop = session.machine().run();
    return {stop, session.output(), session.machine().statementsRun(),
            stop == Stop::faulted ? session.machine().fault().text : ""};
}

TEST(Machine, StoppedAfterAnyNumberOfStatementsAndResumedRunsAsOneRun) {
    for (const auto& [text, input] : programsWithInputs()) {
        Session whole(text, input);
        const Ending once = runOn(whole);
        ASSERT_EQ(once.stop, Stop::ended) << text;
        ASSERT_GT(once.statements, 5u);
        for (std::uint64_t first = 1; first < once.statements; ++first) {
            Session parted(text, input);
            ASSERT_EQ(parted.machine().run({first}), Stop::stepsDone);
            ASSERT_EQ(parted.machine().statementsRun(), first);
            ASSERT_EQ(runOn(parted), once) << "stopped after " << first << " statements of\n" << text;
        }
    }
}

TEST(Machine, RunAStatementAtATimeRunsAsOneRun) {
    for (const auto& [text, input] : programsWithInputs()) {
        Session whole(text, input);
        const Ending once = runOn(whole);
        Session stepped(text, input);
        Stop stop = Stop::stepsDone;
        std::uint64_t calls = 0;
        while (stop == Stop::stepsDone) {
            stop = stepped.machine().run({1});
            ++calls;
        }
        EXPECT_EQ((Ending{stop, stepped.output(), stepped.machine().statementsRun(), ""}), once);
        EXPECT_EQ(calls, once.statements);  // the last one ends the program
    }
}

// LOAD(GLOBAL,1); LIT 4; ADD; STORE(GLOBAL,1) runs as one when nothing
// stops inside it.
const std::string straightRun =
    "INIT 2;\nLIT 3;\nSTORE(GLOBAL,1);\nLOAD(GLOBAL,1);\nLIT 4;\nADD;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n";

TEST(Machine, StopsAtABreakpointInsideAStraightRun) {
    Session session(straightRun);
    Machine& machine = session.machine();
    const std::optional<std::int32_t> lit = machine.statementAtLine(5);
    ASSERT_EQ(lit, 4);
    machine.setBreakpoint(*lit, true);
    EXPECT_EQ(machine.run(), Stop::breakpoint);
    EXPECT_EQ(machine.nextStatement(), 4);
    EXPECT_EQ(machine.place().line, 5);
    EXPECT_EQ(machine.statementsRun(), 4u);
    // Words 0 and 1 are the C runtime's return address and main's saved
    // ebp; the LOAD's 3 is word 2, at the top minus 12.
    const std::vector<quelbrin::run::Word> stack = machine.stack();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0].value, 3);
    EXPECT_EQ(stack[0].address, quelbrin::run::stackTop - 12);
    EXPECT_EQ(machine.stackPushed(), 1u);
    // Resumed there, it does not stop at the same breakpoint again.
    EXPECT_EQ(machine.run(), Stop::ended);
    EXPECT_EQ(session.output(), "Result: 7\n");
}

TEST(Machine, StopsAtABreakpointEveryTimeItIsReached) {
    const std::string loop = "INIT 1;\nLOAD(GLOBAL,1);\nLIT 1;\nADD;\nSTORE(GLOBAL,1);\nLOAD(GLOBAL,1);\nLIT 3;\nLT;\n"
                             "JMC 2;\nWRITE(GLOBAL,1);\nJMP 0;\n";
    Session session(loop);
    Machine& machine = session.machine();
    machine.setBreakpoint(*machine.statementAtLine(4), true);
    std::vector<std::int32_t> seen;
    Stop stop;
    while ((stop = machine.run()) == Stop::breakpoint) seen.push_back(machine.stack()[1].value);
    EXPECT_EQ(stop, Stop::ended);
    // Before each ADD: glob1 as it was, below the 1 to add.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(session.output(), "Result: 3\n");
}

// glob1 = 7 passed to a routine that copies it into local 1 and returns it
// in the cell beyond its argument.
const std::string routine =
    "INIT 1;\nLIT 0;\nLIT 7;\nPUSH;\nCALL 8;\nSTORE(GLOBAL,1);\nJMP 0;\nINIT 2;\nLOAD(LOCAL,-2);\nSTORE(LOCAL,1);\n"
    "LOAD(LOCAL,1);\nSTORE(LOCAL,-3);\nRET 0;\n";

TEST(Machine, ShowsTheFramesInTheBuiltProgramsLayout) {
    Session session(routine);
    Machine& machine = session.machine();
    machine.setBreakpoint(*machine.statementAtLine(11), true);
    ASSERT_EQ(machine.run(), Stop::breakpoint);
    // Words: 0 the runtime's return address, 1 main's saved ebp, 2 and 3 the
    // two LITs, 4 the return address, 5 the saved ebp (ebp points at it), 6
    // and 7 the locals.
    const std::uint32_t ebp = quelbrin::run::stackTop - 4 * 6;
    const std::vector<quelbrin::run::FrameView> frames = machine.frames();
    ASSERT_EQ(frames.size(), 1u);
    const quelbrin::run::FrameView& frame = frames[0];
    EXPECT_EQ(frame.routine, 7);
    EXPECT_EQ(frame.callAt, 4);
    EXPECT_EQ(frame.returnsTo, 5);
    EXPECT_TRUE(frame.entered);
    EXPECT_EQ(frame.ebp, ebp);
    EXPECT_EQ(frame.stackWords, 6u);
    ASSERT_EQ(frame.locals.size(), 2u);
    EXPECT_EQ(frame.locals[0].address, ebp - 4);
    EXPECT_EQ(frame.locals[0].value, 7);
    EXPECT_TRUE(frame.locals[0].written);
    EXPECT_EQ(frame.locals[1].address, ebp - 8);
    EXPECT_FALSE(frame.locals[1].written);
    ASSERT_EQ(frame.arguments.size(), 2u);
    EXPECT_EQ(frame.arguments[0].address, ebp + 8);
    EXPECT_EQ(frame.arguments[0].value, 7);
    EXPECT_EQ(frame.arguments[1].address, ebp + 12);
    EXPECT_EQ(frame.arguments[1].value, 0);
    EXPECT_EQ(machine.stackPushed(), 0u);
    EXPECT_EQ(machine.callsInProgress(), 1u);
    const std::vector<quelbrin::run::Word> globals = machine.globals();
    ASSERT_EQ(globals.size(), 1u);
    EXPECT_EQ(globals[0].address, quelbrin::run::globalBase);
    EXPECT_EQ(globals[0].value, 0);
    EXPECT_EQ(machine.run(), Stop::ended);
    EXPECT_EQ(machine.globals()[0].value, 7);
}

TEST(Machine, ACallBeingEnteredIsAFrameWithoutCells) {
    Session session(routine);
    Machine& machine = session.machine();
    machine.setBreakpoint(*machine.statementAtLine(8), true);
    ASSERT_EQ(machine.run(), Stop::breakpoint);
    ASSERT_EQ(machine.frames().size(), 1u);
    EXPECT_FALSE(machine.frames()[0].entered);
    EXPECT_EQ(machine.stackPushed(), 2u);  // the caller's words, until the INIT runs
    EXPECT_EQ(machine.run({1}), Stop::stepsDone);
    EXPECT_TRUE(machine.frames()[0].entered);
    EXPECT_EQ(machine.stackPushed(), 0u);
}

const std::string readTwice =
    "INIT 2;\nREAD(GLOBAL,1);\nREAD(GLOBAL,2);\nLOAD(GLOBAL,1);\nLOAD(GLOBAL,2);\nADD;\nSTORE(GLOBAL,1);\n"
    "WRITE(GLOBAL,1);\nJMP 0;\n";

TEST(Machine, AReadWithoutInputWaitsForIt) {
    Session session(readTwice);
    Machine& machine = session.machine();
    EXPECT_EQ(machine.run(), Stop::needsInput);
    EXPECT_EQ(machine.nextStatement(), 1);
    EXPECT_EQ(session.output(), "Enter number: ");
    // "4" alone could go on: the number is decided by the blank after it.
    session.input().add("4");
    EXPECT_EQ(machine.run(), Stop::needsInput);
    EXPECT_EQ(machine.nextStatement(), 1);
    EXPECT_EQ(session.output(), "Enter number: ");  // the prompt once
    session.input().add(" 5");
    EXPECT_EQ(machine.run(), Stop::needsInput);
    EXPECT_EQ(machine.nextStatement(), 2);
    session.input().close();
    EXPECT_EQ(machine.run(), Stop::ended);
    EXPECT_EQ(session.output(), "Enter number: Enter number: Result: 9\n");
    EXPECT_EQ(session.input().position(), 3u);
}

TEST(Machine, ARestoredSnapshotRunsOnAsBefore) {
    Session session(readTwice);
    Machine& machine = session.machine();
    session.input().add("4 ");
    ASSERT_EQ(machine.run(), Stop::needsInput);
    const std::shared_ptr<const Machine::Snapshot> waiting = machine.snapshot();
    session.input().add("5\n");
    session.input().close();
    ASSERT_EQ(machine.run(), Stop::ended);
    const std::string first = session.output();
    ASSERT_EQ(first, "Enter number: Enter number: Result: 9\n");
    const std::uint64_t kept = Machine::outputLength(*waiting);
    EXPECT_EQ(kept, 28u);
    ASSERT_TRUE(machine.restore(*waiting));
    EXPECT_EQ(machine.nextStatement(), 2);
    EXPECT_EQ(session.input().position(), 1u);  // the blank after 4 is the next READ's
    EXPECT_EQ(machine.run(), Stop::ended);
    // What was printed after the snapshot is printed again, and only that.
    EXPECT_EQ(session.output().substr(first.size()), first.substr(kept));
}

TEST(Machine, StepsBackThroughKeptSnapshots) {
    const auto [text, input] = programsWithInputs().front();
    Session session(text, input);
    quelbrin::run::SnapshotStore store(64 * 1024);
    Machine& machine = session.machine();
    while (machine.run({1}) == Stop::stepsDone) {
        ASSERT_TRUE(store.keep(machine));
        ASSERT_LE(store.bytes(), 64u * 1024);
    }
    ASSERT_GT(machine.statementsRun(), store.count());  // some were thinned out
    // Statement by statement back from the end: the nearest snapshot before,
    // and the statements from there, give the state a run to there has.
    for (std::uint64_t at = machine.statementsRun() - 1; at > machine.statementsRun() - 40; --at) {
        const std::shared_ptr<const Machine::Snapshot> nearest = store.latestAtOrBefore(at);
        ASSERT_TRUE(nearest);
        ASSERT_TRUE(machine.restore(*nearest));
        const std::uint64_t from = Machine::statementsRun(*nearest);
        if (at > from) {
            ASSERT_EQ(machine.run({at - from}), Stop::stepsDone);
        }
        Session straight(text, input);
        ASSERT_EQ(straight.machine().run({at}), Stop::stepsDone);
        EXPECT_EQ(machine.nextStatement(), straight.machine().nextStatement());
        std::vector<std::int32_t> mine, theirs;
        for (const auto& word : machine.stack()) mine.push_back(word.value);
        for (const auto& word : straight.machine().stack()) theirs.push_back(word.value);
        EXPECT_EQ(mine, theirs) << "at " << at;
        EXPECT_EQ(machine.frames().size(), straight.machine().frames().size());
    }
}

TEST(Machine, KeepsSnapshotsWithinItsBudgetThinningTheOlderOnes) {
    Session session(straightRun);
    const std::size_t one = Machine::sizeInBytes(*session.machine().snapshot());
    quelbrin::run::SnapshotStore store(10 * one);
    for (int turn = 0; turn < 100; ++turn) ASSERT_TRUE(store.keep(session.machine()));
    EXPECT_LE(store.bytes(), 10 * one);
    EXPECT_LE(store.count(), 10u);
    EXPECT_GE(store.count(), 5u);
    // Two and a half to the budget: the older goes to make room.
    quelbrin::run::SnapshotStore narrow(5 * one / 2);
    for (int turn = 0; turn < 4; ++turn) ASSERT_TRUE(narrow.keep(session.machine()));
    EXPECT_EQ(narrow.count(), 2u);
    // One bigger than the whole budget is not kept, and drops nothing.
    quelbrin::run::SnapshotStore tiny(one - 1);
    EXPECT_FALSE(tiny.keep(session.machine()));
    EXPECT_EQ(tiny.count(), 0u);
}

TEST(Machine, AFaultStopsTheMachineForGood) {
    Session session("INIT 0;\nCALL 4;\nJMP 0;\nINIT 1;\nWRITE(LOCAL,1);\nRET 0;\n");
    Machine& machine = session.machine();
    EXPECT_EQ(machine.run(), Stop::faulted);
    EXPECT_EQ(machine.fault().statement, 4);
    EXPECT_EQ(machine.fault().text,
              "local 1 is read before it is written; the built program would read whatever the stack held there");
    EXPECT_EQ(machine.callsInProgress(), 1u);
    EXPECT_EQ(machine.callAt(0), 1);
    EXPECT_TRUE(machine.finished());
    EXPECT_EQ(machine.run(), Stop::faulted);
}

// A run that leaves for a statement that faults leaves the words it has
// pushed on the stack, where the fault shows them (the top first).
struct LeftForAFaultCase {
    const char* name;
    std::string program;
    std::int32_t statement;
    std::string fault;
    std::vector<std::int32_t> stack;
};

void PrintTo(const LeftForAFaultCase& c, std::ostream* os) { *os << c.name; }

const LeftForAFaultCase leftForAFaultCases[] = {
    // Past a JMC that does not jump, 2 + 5 is pushed before local 1 is read.
    {"AtAnUnwrittenLocal",
     "INIT 1;\nLIT 1;\nSTORE(GLOBAL,1);\nCALL 6;\nJMP 0;\nINIT 1;\nLOAD(GLOBAL,1);\nJMC 15;\nLIT 2;\nLIT 5;\n"
     "ADD;\nLOAD(LOCAL,1);\nADD;\nSTORE(GLOBAL,1);\nRET 0;\n",
     11, "local 1 is read before it is written; the built program would read whatever the stack held there", {7}},
    // 2 + 4 under the 1 + 2 that STOREI stores through address 1000.
    {"AtAStoreThroughNothing",
     "INIT 1;\nLIT 1000;\nSTORE(GLOBAL,1);\nCALL 6;\nJMP 0;\nINIT 1;\nLOAD(GLOBAL,1);\nSTORE(LOCAL,1);\nLIT 2;\n"
     "LIT 4;\nADD;\nLIT 1;\nLIT 2;\nADD;\nSTOREI(1);\nSTORE(GLOBAL,1);\nRET 0;\n",
     14, "address 1000 is no global and no live stack word", {3, 6}},
};

class LeftForAFault : public ::testing::TestWithParam<LeftForAFaultCase> {};

TEST_P(LeftForAFault, ShowsTheWordsTheRunPushed) {
    Session session(GetParam().program);
    Machine& machine = session.machine();
    EXPECT_EQ(machine.run(), Stop::faulted);
    EXPECT_EQ(machine.fault().statement, GetParam().statement);
    EXPECT_EQ(machine.fault().text, GetParam().fault);
    std::vector<std::int32_t> shown;
    for (const auto& word : machine.stack()) shown.push_back(word.value);
    EXPECT_EQ(shown, GetParam().stack);
}

INSTANTIATE_TEST_SUITE_P(Machine, LeftForAFault, ::testing::ValuesIn(leftForAFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Machine, IsInterruptedBetweenStraightRuns) {
    Session session("INIT 0;\nLIT 0;\nJMC 2;\n");
    volatile std::sig_atomic_t flag = 1;
    EXPECT_EQ(session.machine().run({UINT64_MAX, &flag}), Stop::interrupted);
    // At the loop's start, after the INIT and whole turns of LIT and JMC.
    EXPECT_EQ(session.machine().nextStatement(), 1);
    EXPECT_EQ(session.machine().statementsRun() % 2, 1u);
    flag = 0;
    EXPECT_EQ(session.machine().run({1000, &flag}), Stop::stepsDone);
}

}  // namespace
