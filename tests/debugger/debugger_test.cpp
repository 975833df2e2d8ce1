// The debugging session's controls and views against the machine, against
// a real translation of the same program and against -run -trace.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "messages.hpp"
#include "run/debugger.hpp"
#include "run/decode.hpp"
#include "run_quelbrin.hpp"
#include "translation.hpp"

namespace quelbrin {
namespace {

using run::Debugger;
using run::Stop;
using run::WordRole;

std::string example(const std::string& name) {
    return testing::readFile(std::filesystem::path(QUELBRIN_EXAMPLES) / name / "program.txt");
}

run::Program decoded(std::string_view text) {
    MemorySink messages;
    std::optional<run::Program> program;
    {
        Console console(messages);
        MemorySource source(text);
        program = run::decodeProgram(source, {}, console);
        console.allSent();
    }
    EXPECT_TRUE(program) << messages.text();
    return program ? *program : run::Program{};
}

// The recursive factorial of examples/, by line:
//  1 INIT 1;  2 READ(GLOBAL,1);  3 LOAD(GLOBAL,1);  4 PUSH;  5 CALL 8;
//  6 WRITE(GLOBAL,1);  7 JMP 0;  8 INIT 0;  9 LOAD(LOCAL,-2);  10 LIT 1;
//  11 GT;  12 JMC 16;  13 LIT 1;  14 STORE(GLOBAL,1);  15 RET 0;
//  16 LOAD(LOCAL,-2);  17 LIT 1;  18 SUB;  19 PUSH;  20 CALL 8;
//  21 LOAD(GLOBAL,1);  22 LOAD(LOCAL,-2);  23 MUL;  24 STORE(GLOBAL,1);  25 RET 0;
// With 3 read, the statements counted before each line runs (worked out
// by following it): line 5 after 4; line 8 (depth 1) after 5 and its INIT
// has run after 6; the inner CALLs on line 20 after 14 and 24; the
// innermost INIT has run after 26; line 13 after 30; the returns reach
// line 21 after 33 (depth 2) and 38 (depth 1), line 6 after 43.
std::unique_ptr<Debugger> factorialOf3(std::size_t budget = 64u << 20) {
    auto debugger = std::make_unique<Debugger>(decoded(example("factorial-recursive")), budget);
    debugger->addInput("3\n");
    debugger->closeInput();
    return debugger;
}

void stepTo(Debugger& debugger, std::uint64_t count) {
    while (debugger.statementCount() < count && !debugger.finished()) debugger.step();
    ASSERT_EQ(debugger.statementCount(), count);
}

// Everything the views show, for comparing two moments.
struct Seen {
    std::uint64_t count = 0;
    std::int32_t line = 0;
    bool finished = false;
    std::string output;
    std::string views;
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "count " << seen.count << " line " << seen.line << (seen.finished ? " finished" : "") << " output "
               << ::testing::PrintToString(seen.output) << "\n" << seen.views;
}

Seen seen(const Debugger& debugger) {
    std::ostringstream views;
    for (const run::StackEntry& entry : debugger.stack(0, SIZE_MAX)) {
        views << "stack " << std::hex << entry.word.address << std::dec << " " << entry.word.value << " "
              << entry.word.written << " " << static_cast<int>(entry.role) << " " << entry.part << " "
              << entry.frame << " " << entry.cell << "\n";
    }
    for (const run::GlobalEntry& global : debugger.globals(0, SIZE_MAX)) views << "glob " << global.word.value << "\n";
    for (const run::FrameEntry& frame : debugger.frames(0, SIZE_MAX)) {
        views << "frame " << frame.routineLine << " " << frame.returnsToLine << " " << frame.view.entered << "\n";
    }
    views << "esp " << debugger.esp() << " ebp " << debugger.ebp() << "\n";
    return {debugger.statementCount(), debugger.currentLine(), debugger.finished(), debugger.output(), views.str()};
}

// Stepping forward and back again meets every state, and its output, as it
// was left; with little room for snapshots too, where the kept ones thin
// out or none fits at all.
class RoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RoundTrip, StepBackMeetsEachStateAsItWasLeft) {
    const std::unique_ptr<Debugger> session = factorialOf3(GetParam());
    Debugger& debugger = *session;
    std::vector<Seen> states{seen(debugger)};
    while (!debugger.finished()) {
        debugger.step();
        states.push_back(seen(debugger));
    }
    ASSERT_EQ(states.back().output, "Enter number: Result: 6\n");
    ASSERT_EQ(states.back().line, 7);
    // From the end, back to the state before the JMP, then one by one.
    for (std::size_t index = states.size() - 1; index-- > 0;) {
        ASSERT_TRUE(debugger.stepBack()) << "at " << states[index + 1];
        ASSERT_EQ(seen(debugger), states[index]);
    }
    EXPECT_FALSE(debugger.stepBack());
    EXPECT_EQ(seen(debugger), states.front());
    // And forward again through the same states.
    for (std::size_t index = 1; index < states.size(); ++index) {
        debugger.step();
        ASSERT_EQ(seen(debugger), states[index]);
    }
}

INSTANTIATE_TEST_SUITE_P(Budgets, RoundTrip, ::testing::Values(64u << 20, 1u));

// glob1 counts to 300000 and every 100000th value is written: long enough
// for many snapshots, and for thinning them in a small budget.
TEST(Debugger, GoingBackOverManySnapshotsMeetsTheStatesLeft) {
    const std::string program =
        "INIT 1;\n"           // 1
        "LOAD(GLOBAL,1);\n"   // 2
        "LIT 1;\n"            // 3
        "ADD;\n"              // 4
        "STORE(GLOBAL,1);\n"  // 5
        "LOAD(GLOBAL,1);\n"   // 6
        "LIT 100000;\n"       // 7
        "MOD;\n"              // 8
        "LIT 0;\n"            // 9
        "NE;\n"               // 10 0 when the remainder is not 0
        "JMC 13;\n"           // 11 and then the WRITE is skipped
        "WRITE(GLOBAL,1);\n"  // 12
        "LOAD(GLOBAL,1);\n"   // 13
        "LIT 300000;\n"       // 14
        "LT;\n"               // 15 0 while glob1 < 300000
        "JMC 2;\n"            // 16
        "JMP 0;\n";           // 17
    // Each of the 300000 turns runs lines 2 to 11 and 13 to 16, three of
    // them line 12 too: with the INIT, 1 + 300000 * 14 + 3 before the JMP.
    for (const std::size_t budget : {std::size_t{64} << 20, std::size_t{4096}}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        Debugger debugger(decoded(program), budget);
        ASSERT_TRUE(debugger.setBreakpoint(12, true));
        while (debugger.continueRun() == Stop::breakpoint) {}
        EXPECT_EQ(debugger.output(), "Result: 100000\nResult: 200000\nResult: 300000\n");
        ASSERT_TRUE(debugger.stepBack());
        EXPECT_EQ(debugger.statementCount(), 4200004u);
        EXPECT_EQ(debugger.currentLine(), 17);
        EXPECT_GT(debugger.snapshotCount(), 1u);
        ASSERT_TRUE(debugger.backToBreakpoint());
        EXPECT_EQ(debugger.output(), "Result: 100000\nResult: 200000\n");
        ASSERT_TRUE(debugger.backToBreakpoint());
        EXPECT_EQ(debugger.output(), "Result: 100000\n");
        EXPECT_EQ(debugger.currentLine(), 12);
        EXPECT_EQ(debugger.globals(0, 1).front().word.value, 200000);
        const Seen back = seen(debugger);
        Debugger fresh(decoded(program), budget);
        ASSERT_EQ(fresh.runToLine(12), Stop::stepsDone);
        ASSERT_EQ(fresh.runToLine(12), Stop::stepsDone);
        EXPECT_EQ(seen(fresh), back);
        // One back and one forward from there.
        ASSERT_TRUE(debugger.stepBack());
        EXPECT_EQ(debugger.currentLine(), 11);
        debugger.step();
        EXPECT_EQ(seen(debugger), back);
    }
}

struct ControlCase {
    const char* name;
    std::uint64_t from;  // statements stepped first
    std::vector<std::int32_t> breakpoints;
    enum class Control { step, stepOver, stepOut, continueRun, runToLine } control;
    std::int32_t line;  // runToLine's
    Stop stop;
    std::uint64_t count;
    std::int32_t nextLine;
    std::size_t calls;
};

using Control = ControlCase::Control;

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class Controls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(Controls, StopWhereTheyShould) {
    const ControlCase& c = GetParam();
    const std::unique_ptr<Debugger> session = factorialOf3();
    Debugger& debugger = *session;
    stepTo(debugger, c.from);
    for (const std::int32_t line : c.breakpoints) ASSERT_TRUE(debugger.setBreakpoint(line, true));
    Stop stop = Stop::interrupted;
    switch (c.control) {
        case Control::step: stop = debugger.step(); break;
        case Control::stepOver: stop = debugger.stepOver(); break;
        case Control::stepOut: stop = debugger.stepOut(); break;
        case Control::continueRun: stop = debugger.continueRun(); break;
        case Control::runToLine: stop = debugger.runToLine(c.line).value_or(Stop::interrupted); break;
    }
    EXPECT_EQ(stop, c.stop);
    if (c.stop != Stop::ended) {
        EXPECT_EQ(debugger.statementCount(), c.count);
    }
    EXPECT_EQ(debugger.currentLine(), c.nextLine);
    EXPECT_EQ(debugger.frameCount(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Factorial, Controls,
    ::testing::Values(
        ControlCase{"StepEntersTheCall", 4, {}, Control::step, 0, Stop::stepsDone, 5, 8, 1},
        ControlCase{"StepOverRunsTheWholeRecursion", 4, {}, Control::stepOver, 0, Stop::stepsDone, 43, 6, 0},
        ControlCase{"StepOverARecursiveCallInside", 14, {}, Control::stepOver, 0, Stop::stepsDone, 38, 21, 1},
        ControlCase{"StepOverAnythingElseIsAStep", 6, {}, Control::stepOver, 0, Stop::stepsDone, 7, 10, 1},
        ControlCase{"StepOverStopsAtABreakpointInside", 4, {13}, Control::stepOver, 0, Stop::breakpoint, 30, 13, 3},
        ControlCase{"StepOutOfTheInnermost", 26, {}, Control::stepOut, 0, Stop::stepsDone, 33, 21, 2},
        ControlCase{"StepOutOfTheOutermost", 6, {}, Control::stepOut, 0, Stop::stepsDone, 43, 6, 0},
        ControlCase{"StepOutBeforeTheInitRan", 5, {}, Control::stepOut, 0, Stop::stepsDone, 43, 6, 0},
        ControlCase{"StepOutOfTheMainProgramContinues", 2, {}, Control::stepOut, 0, Stop::ended, 0, 7, 0},
        ControlCase{"RunToALineReachedDeepest", 0, {}, Control::runToLine, 13, Stop::stepsDone, 30, 13, 3},
        ControlCase{"RunToTheReturnOfTheInnerCall", 0, {}, Control::runToLine, 21, Stop::stepsDone, 33, 21, 2},
        ControlCase{"RunToTheLineItIsOnRunsOn", 33, {}, Control::runToLine, 21, Stop::stepsDone, 38, 21, 1},
        ControlCase{"RunToStopsAtABreakpointFirst", 0, {9}, Control::runToLine, 13, Stop::breakpoint, 6, 9, 1},
        ControlCase{"ContinueToTheFirstBreakpoint", 0, {9}, Control::continueRun, 0, Stop::breakpoint, 6, 9, 1},
        ControlCase{"ContinueLeavesTheBreakpointItIsAt", 6, {9}, Control::continueRun, 0, Stop::breakpoint, 16, 9, 2},
        ControlCase{"ContinueToTheEnd", 0, {}, Control::continueRun, 0, Stop::ended, 0, 7, 0}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

TEST(Debugger, NoStatementOnALineIsNoBreakpointAndNoRun) {
    Debugger debugger(decoded("INIT 0;\n\nJMP 0;\n"));
    EXPECT_FALSE(debugger.setBreakpoint(2, true));
    EXPECT_FALSE(debugger.runToLine(2).has_value());
    EXPECT_EQ(debugger.statementCount(), 0u);
    EXPECT_TRUE(debugger.setBreakpoint(3, true));
    EXPECT_EQ(debugger.breakpointLines(), std::vector<std::int32_t>{3});
}

TEST(Debugger, BackToThePreviousBreakpointGoesThroughEachHitInTurn) {
    const std::unique_ptr<Debugger> session = factorialOf3();
    Debugger& debugger = *session;
    ASSERT_TRUE(debugger.setBreakpoint(9, true));
    while (debugger.continueRun() == Stop::breakpoint) {}
    ASSERT_TRUE(debugger.finished());
    for (const auto& [count, calls] : {std::pair<std::uint64_t, std::size_t>{26, 3}, {16, 2}, {6, 1}}) {
        ASSERT_TRUE(debugger.backToBreakpoint());
        EXPECT_EQ(debugger.statementCount(), count);
        EXPECT_EQ(debugger.currentLine(), 9);
        EXPECT_EQ(debugger.frameCount(), calls);
        EXPECT_EQ(debugger.output(), "Enter number: ");
    }
    EXPECT_FALSE(debugger.backToBreakpoint());
    EXPECT_EQ(debugger.statementCount(), 0u);
    EXPECT_EQ(debugger.output(), "");
    // Forward again from the start meets the same hits.
    EXPECT_EQ(debugger.continueRun(), Stop::breakpoint);
    EXPECT_EQ(debugger.statementCount(), 6u);
}

TEST(Debugger, RestartReplaysTheInputGiven) {
    const std::unique_ptr<Debugger> session = factorialOf3();
    Debugger& debugger = *session;
    ASSERT_EQ(debugger.continueRun(), Stop::ended);
    debugger.restart();
    EXPECT_EQ(debugger.statementCount(), 0u);
    EXPECT_EQ(debugger.output(), "");
    EXPECT_EQ(debugger.continueRun(), Stop::ended);
    EXPECT_EQ(debugger.output(), "Enter number: Result: 6\n");
}

TEST(Debugger, AReadWaitsForInputAndGoingBackReplaysIt) {
    Debugger debugger(decoded(example("factorial-recursive")));
    EXPECT_EQ(debugger.continueRun(), Stop::needsInput);
    EXPECT_EQ(debugger.statementCount(), 1u);
    EXPECT_EQ(debugger.currentLine(), 2);
    EXPECT_EQ(debugger.output(), "Enter number: ");
    debugger.addInput("4");
    // "4" may go on ("45"): the number is not decided yet.
    EXPECT_EQ(debugger.step(), Stop::needsInput);
    debugger.addInput("\n");
    EXPECT_EQ(debugger.step(), Stop::stepsDone);
    EXPECT_EQ(debugger.globals(0, 1).front().word.value, 4);
    EXPECT_EQ(debugger.continueRun(), Stop::ended);
    EXPECT_EQ(debugger.output(), "Enter number: Result: 24\n");
    ASSERT_TRUE(debugger.stepBack());
    EXPECT_EQ(debugger.currentLine(), 7);
    ASSERT_TRUE(debugger.stepBack());
    EXPECT_EQ(debugger.currentLine(), 6);
    EXPECT_EQ(debugger.output(), "Enter number: ");
    debugger.restart();
    EXPECT_EQ(debugger.continueRun(), Stop::ended);
    EXPECT_EQ(debugger.output(), "Enter number: Result: 24\n");
}

TEST(Debugger, GlobalsJustChangedAreMarked) {
    const std::unique_ptr<Debugger> session = factorialOf3();
    Debugger& debugger = *session;
    stepTo(debugger, 31);  // line 14 stores 1 into glob1, which holds 3
    ASSERT_EQ(debugger.currentLine(), 14);
    EXPECT_FALSE(debugger.globals(0, 1).front().changed);
    debugger.step();
    EXPECT_EQ(debugger.globals(0, 1).front().word.value, 1);
    EXPECT_TRUE(debugger.globals(0, 1).front().changed);
    debugger.step();
    EXPECT_FALSE(debugger.globals(0, 1).front().changed);
    ASSERT_TRUE(debugger.stepBack());
    EXPECT_FALSE(debugger.globals(0, 1).front().changed);
    ASSERT_TRUE(debugger.stepBack());
    EXPECT_TRUE(debugger.globals(0, 1).front().changed);  // back from 1 to 3
}

// The whole stack three calls deep, after the innermost INIT has run (26
// statements): main pushed 3, each call's running part pushed the next
// argument, and each INIT pushed its return address and saved ebp. Word i
// of the stack is at stackTop - 4(i + 1); words 0 and 1 are the C
// runtime's return address and the ebp main saved, so main's ebp is word
// 1's address.
TEST(Debugger, TheStackThreeCallsDeep) {
    const std::unique_ptr<Debugger> session = factorialOf3();
    Debugger& debugger = *session;
    stepTo(debugger, 26);
    const std::uint32_t top = run::stackTop;
    auto at = [&](std::uint32_t word) { return top - 4 * (word + 1); };
    auto code = [](std::uint32_t statement) { return static_cast<std::int32_t>(run::codeBase + 16 * statement); };
    auto address = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
    constexpr std::int32_t routine = 7;  // line 8's INIT
    struct Expected {
        std::uint32_t word;
        std::int32_t value;
        WordRole role;
        std::int32_t part;
        std::int32_t frame;
        std::int32_t cell;
        const char* operand;
    };
    const std::vector<Expected> expected = {
        {10, address(at(7)), WordRole::savedEbp, routine, 0, 0, "[ebp-0]"},
        {9, code(20), WordRole::returnAddress, routine, 0, -1, "[ebp+4]"},
        {8, 1, WordRole::argument, routine, 0, -2, "[ebp+8]"},
        {7, address(at(4)), WordRole::savedEbp, routine, 1, 0, "[ebp-0]"},
        {6, code(20), WordRole::returnAddress, routine, 1, -1, "[ebp+4]"},
        {5, 2, WordRole::argument, routine, 1, -2, "[ebp+8]"},
        {4, address(at(1)), WordRole::savedEbp, routine, 2, 0, "[ebp-0]"},
        {3, code(5), WordRole::returnAddress, routine, 2, -1, "[ebp+4]"},
        {2, 3, WordRole::argument, run::mainPart, 2, -2, "[ebp+8]"},
    };
    ASSERT_EQ(debugger.stackSize(), expected.size());
    const std::vector<run::X86Word> words = debugger.x86Stack(0, SIZE_MAX);
    ASSERT_EQ(words.size(), expected.size());
    for (std::size_t index = 0; index < words.size(); ++index) {
        const run::StackEntry& entry = words[index].entry;
        const Expected& want = expected[index];
        SCOPED_TRACE("word " + std::to_string(want.word));
        EXPECT_EQ(entry.word.address, at(want.word));
        EXPECT_EQ(entry.word.value, want.value);
        EXPECT_EQ(entry.role, want.role);
        EXPECT_EQ(entry.part, want.part);
        EXPECT_EQ(entry.frame, want.frame);
        EXPECT_EQ(entry.cell, want.cell);
        EXPECT_EQ(words[index].operand, want.operand);
        EXPECT_EQ(words[index].atEsp, index == 0);
        EXPECT_EQ(words[index].atEbp, index == 0);
    }
    EXPECT_EQ(debugger.esp(), at(10));
    EXPECT_EQ(debugger.ebp(), at(10));
    // Any window is the same words.
    for (std::size_t first = 0; first < expected.size(); ++first) {
        const std::vector<run::StackEntry> window = debugger.stack(first, 2);
        ASSERT_EQ(window.size(), std::min<std::size_t>(2, expected.size() - first));
        EXPECT_EQ(window.front().word.address, at(expected[first].word));
    }
    const std::vector<run::FrameEntry> frames = debugger.frames(0, SIZE_MAX);
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t index = 0; index < frames.size(); ++index) {
        EXPECT_EQ(frames[index].routineLine, 8);
        EXPECT_EQ(frames[index].returnsToLine, index < 2 ? 21 : 6);
        EXPECT_EQ(frames[index].callLine, index < 2 ? 20 : 5);
        ASSERT_EQ(frames[index].view.arguments.size(), 1u);
        EXPECT_EQ(frames[index].view.arguments[0].value, static_cast<std::int32_t>(index + 1));
    }
    EXPECT_EQ(debugger.frames(1, 1).front().view.ebp, at(7));
}

TEST(Debugger, TheMainProgramsWordsAreItsOwn) {
    const std::unique_ptr<Debugger> session = factorialOf3();
    Debugger& debugger = *session;
    stepTo(debugger, 4);  // 3 pushed as the argument
    const std::vector<run::X86Word> words = debugger.x86Stack(0, SIZE_MAX);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].entry.word.value, 3);
    EXPECT_EQ(words[0].entry.role, WordRole::pushed);
    EXPECT_EQ(words[0].entry.part, run::mainPart);
    EXPECT_EQ(words[0].operand, "");
    EXPECT_TRUE(words[0].atEsp);
    EXPECT_FALSE(words[0].atEbp);
    EXPECT_EQ(debugger.ebp(), run::stackTop - 8);
    EXPECT_EQ(debugger.esp(), run::stackTop - 12);
}

// A routine with two locals and two parameters that names every cell of
// its frame, saved ebp and return address included.
constexpr std::string_view everyCell =
    "INIT 1;\n"            // 1
    "LIT 7;\n"             // 2
    "PUSH;\n"              // 3
    "LIT 5;\n"             // 4
    "PUSH;\n"              // 5
    "CALL 9;\n"            // 6
    "WRITE(GLOBAL,1);\n"   // 7
    "JMP 0;\n"             // 8
    "INIT 2;\n"            // 9
    "LOAD(LOCAL,-2);\n"    // 10 5, the last pushed
    "LOAD(LOCAL,-3);\n"    // 11 7
    "SUB;\n"               // 12
    "STORE(LOCAL,1);\n"    // 13 -2
    "LOAD(LOCAL,0);\n"     // 14
    "LOAD(LOCAL,-1);\n"    // 15
    "SUB;\n"               // 16
    "STORE(LOCAL,2);\n"    // 17
    "LOAD(LOCAL,1);\n"     // 18
    "STORE(GLOBAL,1);\n"   // 19
    "RET 0;\n";            // 20

TEST(Debugger, LocalsNeverWrittenAreMarked) {
    Debugger debugger(decoded(everyCell));
    ASSERT_EQ(debugger.runToLine(13), Stop::stepsDone);
    run::FrameView frame = debugger.frames(0, 1).front().view;
    ASSERT_EQ(frame.locals.size(), 2u);
    EXPECT_FALSE(frame.locals[0].written);
    EXPECT_FALSE(frame.locals[1].written);
    ASSERT_EQ(frame.arguments.size(), 2u);
    EXPECT_EQ(frame.arguments[0].value, 5);
    EXPECT_EQ(frame.arguments[1].value, 7);
    debugger.step();
    frame = debugger.frames(0, 1).front().view;
    EXPECT_TRUE(frame.locals[0].written);
    EXPECT_EQ(frame.locals[0].value, -2);
    EXPECT_FALSE(frame.locals[1].written);
    EXPECT_EQ(debugger.continueRun(), Stop::ended);
    EXPECT_EQ(debugger.output(), "Result: -2\n");
}

// The x86 view's labels are the operands the translation writes for the
// same cells: each LOAD or STORE of a frame cell, in the listing of a real
// translation, names its cell in the one memory operand of its code.
TEST(Debugger, X86LabelsAreTheTranslationsOperands) {
    const testing::Translation translation = testing::translateText(everyCell, true);
    ASSERT_EQ(translation.result, 0) << translation.console;
    std::map<std::int32_t, std::string> written;
    const std::string& assembly = translation.output;
    for (const std::string_view mnemonic : {"; LOAD(LOCAL,", "; STORE(LOCAL,"}) {
        for (std::size_t at = assembly.find(mnemonic); at != std::string::npos; at = assembly.find(mnemonic, at + 1)) {
            const std::int32_t cell = std::stoi(assembly.substr(at + mnemonic.size()));
            // The statement's code: after its listing line, up to the next one.
            const std::size_t code = assembly.find('\n', at);
            const std::string text = assembly.substr(code, assembly.find("\n;", code) - code);
            const std::size_t from = text.find("[ebp");
            ASSERT_NE(from, std::string::npos) << text;
            written[cell] = text.substr(from, text.find(']', from) + 1 - from);
        }
    }
    ASSERT_EQ(written.size(), 6u);  // cells 2, 1, 0, -1, -2 and -3

    Debugger debugger(decoded(everyCell));
    ASSERT_EQ(debugger.runToLine(18), Stop::stepsDone);
    std::size_t labelled = 0;
    for (const run::X86Word& word : debugger.x86Stack(0, SIZE_MAX)) {
        if (word.entry.frame != 0) continue;
        ASSERT_EQ(written.count(word.entry.cell), 1u) << word.entry.cell;
        EXPECT_EQ(word.operand, written[word.entry.cell]) << "cell " << word.entry.cell;
        ++labelled;
    }
    EXPECT_EQ(labelled, written.size());
    // The globals are the data words the translation declares.
    const std::vector<run::X86Global> globals = debugger.x86Globals(0, SIZE_MAX);
    ASSERT_EQ(globals.size(), 1u);
    EXPECT_NE(translation.output.find("\t" + globals[0].name + " dd 0\n"), std::string::npos) << globals[0].name;
}

// One line of -trace: the calls in progress, the line, and the running
// part's top words, the top last.
struct TraceLine {
    std::size_t depth = 0;
    std::int32_t line = 0;
    std::vector<std::int32_t> words;
};

std::vector<TraceLine> traceOf(const std::string& program, const std::string& input) {
    testing::TemporaryFolder folder;
    testing::writeFile(folder / "program.txt", program);
    const testing::Outcome outcome = testing::runQuelbrinOnPipe({"program.txt", "-run", "-trace"}, folder.path(), input);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    std::vector<TraceLine> lines;
    std::istringstream text(outcome.errors);
    // "  12: LOAD(LOCAL,-2);  [3 1]", and a WRITE's "  wrote 6" after it
    for (std::string line; std::getline(text, line);) {
        if (const std::size_t wrote = line.rfind("]  wrote "); wrote != std::string::npos) line.erase(wrote + 1);
        const std::size_t indent = line.find_first_not_of(' ');
        const std::size_t words = line.rfind("  [");
        if (indent == std::string::npos || words == std::string::npos || line.back() != ']') continue;
        TraceLine traced{indent / 2, std::stoi(line.substr(indent)), {}};
        std::istringstream shown(line.substr(words + 3, line.size() - words - 4));
        for (std::int32_t word = 0; shown >> word;) traced.words.push_back(word);
        lines.push_back(std::move(traced));
    }
    return lines;
}

// Statement by statement, the debugger's line, calls, running part's
// words, frame cells and globals agree with what -run -trace shows after
// the same statement. A LOAD's pushed word is the cell or global it loads.
TEST(Debugger, StatesAgreeWithTheTrace) {
    const std::string program = example("factorial-recursive");
    const std::vector<TraceLine> trace = traceOf(program, "5\n");
    ASSERT_GT(trace.size(), 40u);
    Debugger debugger(decoded(program));
    debugger.addInput("5\n");
    std::size_t loadsChecked = 0;
    for (const TraceLine& traced : trace) {
        SCOPED_TRACE("trace line " + std::to_string(traced.line) + " after " +
                     std::to_string(debugger.statementCount()) + " statements");
        ASSERT_EQ(debugger.currentLine(), traced.line);
        ASSERT_EQ(debugger.frameCount(), traced.depth);
        debugger.step();
        std::vector<std::int32_t> running;
        for (const run::StackEntry& entry : debugger.stack(0, 4)) {
            if (entry.role != WordRole::pushed) break;
            running.insert(running.begin(), entry.word.value);
        }
        EXPECT_EQ(running, traced.words);
        const std::int32_t line = traced.line;
        if ((line == 9 || line == 16 || line == 22) && !traced.words.empty()) {
            EXPECT_EQ(debugger.frames(0, 1).front().view.arguments.at(0).value, traced.words.back());
            ++loadsChecked;
        }
        if ((line == 3 || line == 21) && !traced.words.empty()) {
            EXPECT_EQ(debugger.globals(0, 1).front().word.value, traced.words.back());
            ++loadsChecked;
        }
    }
    EXPECT_TRUE(debugger.finished());
    // Line 3 once; with 5 read, line 9 in five calls, lines 16, 21 and 22
    // in the four that recurse.
    EXPECT_EQ(loadsChecked, 18u);
    EXPECT_EQ(debugger.output(), "Enter number: Result: 120\n");
}

}  // namespace
}  // namespace quelbrin
