#pragma once
// A debugging session over the machine: step, step over, step out,
// continue, run to a line, breakpoints, restart, and going back (one
// statement, or to the previous breakpoint) by restoring the nearest
// snapshot and running on from it with the same input. The program is
// deterministic given its input, and every byte fed is kept, so a state
// reached again is the state that was left. Nothing here prints; the views
// are the machine's own words, arranged as the page shows them, and the
// x86 view labels them as the translation names them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"
#include "run/machine.hpp"
#include "run/program.hpp"
#include "run/read_number.hpp"

namespace quelbrin::run {

// The part a stack word belongs to: a routine by its INIT's statement, or
// the main program.
inline constexpr std::int32_t mainPart = -1;

// What a word of the stack is to the program.
enum class WordRole : std::uint8_t {
    pushed,         // a value the running part pushed (an argument to come, say)
    local,          // a frame's local, cell 1 and up
    savedEbp,       // frame cell 0
    returnAddress,  // frame cell -1
    argument,       // a frame's parameter, cell -2 and down (pushed by its caller)
};

// One word of the whole stack, top first.
struct StackEntry {
    Word word;
    WordRole role = WordRole::pushed;
    std::int32_t part = mainPart;   // whose word it is (an argument: the caller's)
    std::int32_t frame = -1;        // the frame it is a cell of, innermost 0; -1 none
    std::int32_t cell = 0;          // its frame cell, when it is one
};

// A call in progress, innermost first, with lines as an editor counts them.
struct FrameEntry {
    FrameView view;
    std::int32_t routineLine = 0;    // its INIT's line
    std::int32_t callLine = 0;       // the CALL's line
    std::int32_t returnsToLine = 0;  // the line of the statement after the CALL
};

struct GlobalEntry {
    Word word;
    bool changed = false;  // by the last control
};

// A word of the x86 view: the same word, labelled as the translation
// addresses it. `operand` is the frame cell's memory operand (relative to
// its own frame's ebp), empty for a word that is no frame cell.
struct X86Word {
    StackEntry entry;
    std::string operand;
    bool atEsp = false;
    bool atEbp = false;
};

struct X86Global {
    std::string name;  // glob1, ...
    Word word;
};

class Debugger {
public:
    // `program` is decoded already; `snapshotBudget` bounds the memory the
    // snapshots take.
    explicit Debugger(Program program, std::size_t snapshotBudget = 64u << 20);
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // The controls. Each returns why it stopped: Stop::stepsDone when it
    // reached what it was asked for, Stop::breakpoint at a breakpoint on
    // the way, or the program's own end, fault or need of input.
    Stop step();
    // A CALL runs until it has returned; anything else is one step.
    Stop stepOver();
    // Runs until the innermost call has returned; in the main program, as
    // continueRun().
    Stop stepOut();
    Stop continueRun();
    // Runs until the statement at `line` is next; none when no statement
    // starts on that line (nothing runs).
    std::optional<Stop> runToLine(std::int32_t line);
    // Back one statement (from the end or a fault, back to just before the
    // last statement); false at the start.
    bool stepBack();
    // Back to the latest earlier stop before a breakpoint; false (and back
    // at the start) when there is none.
    bool backToBreakpoint();
    void restart();

    // False when no statement starts on `line`.
    bool setBreakpoint(std::int32_t line, bool set);
    std::vector<std::int32_t> breakpointLines() const;

    // Input for READ; every byte is kept for the runs that go back.
    void addInput(std::string_view bytes);
    void closeInput();

    // Where it is.
    std::uint64_t statementCount() const;
    std::int32_t nextStatement() const;
    std::int32_t currentLine() const;  // the next statement's editor line
    std::int32_t lineOf(std::int32_t statement) const {
        return program_.places[static_cast<std::size_t>(statement)].line;
    }
    bool finished() const;
    const Fault& fault() const;
    // The fault at its statement and the calls in progress, as -run says them.
    void reportFault(Console& console) const;
    Stop lastStop() const { return lastStop_; }
    // The program's output so far.
    const std::string& output() const { return output_.text; }

    // The views, each a window: `first` counts from the top (innermost).
    std::size_t stackSize() const;  // words in all
    std::vector<StackEntry> stack(std::size_t first, std::size_t most) const;
    std::size_t globalCount() const;
    std::vector<GlobalEntry> globals(std::size_t first, std::size_t most) const;
    std::size_t frameCount() const;
    std::vector<FrameEntry> frames(std::size_t first, std::size_t most) const;
    // The x86 registers: esp the lowest stack word's address, ebp the
    // innermost entered frame's (or the main program's).
    std::uint32_t esp() const;
    std::uint32_t ebp() const;
    std::vector<X86Word> x86Stack(std::size_t first, std::size_t most) const;
    std::vector<X86Global> x86Globals(std::size_t first, std::size_t most) const;

    // How many snapshots are kept (for the benchmark's report).
    std::size_t snapshotCount() const { return snapshots_.count(); }

private:
    // The program's output, kept so that going back can cut it.
    struct OutputText final : ByteSink {
        bool write(const char* bytes, std::size_t size) override {
            text.append(bytes, size);
            return true;
        }
        std::string text;
    };

    // Runs forward at most `steps` statements, at the armed breakpoints
    // when `atBreakpoints`, keeping snapshots past the last one kept.
    Stop advance(std::uint64_t steps, bool atBreakpoints);
    // Runs until a breakpoint of the session, or `target` is next with at
    // most `depth` calls in progress.
    Stop runUntil(std::int32_t target, std::size_t depth);
    void keepSnapshotWhenDue();
    // Back to the state after `count` statements (count at most the current).
    bool goBackTo(std::uint64_t count);
    void startAfresh();
    void arm(bool atBreakpoints);
    void setTemporary(std::int32_t statement);
    std::uint64_t nextSnapshot() const { return lastKept_ + interval_; }
    bool isBreakpoint(std::int32_t statement) const;
    void flushOutput();
    void beginControl();
    Stop finish(Stop stop);

    Program program_;
    std::string fed_;  // every byte of input given, for a start afresh
    bool inputEnded_ = false;
    std::unique_ptr<MachineInput> input_;
    OutputText output_;
    OutputWriter writer_;
    std::unique_ptr<Machine> machine_;
    SnapshotStore snapshots_;
    // The output's length at each snapshot kept, by its statement count:
    // the writer counts every byte it was given, cut or not.
    std::map<std::uint64_t, std::size_t> outputAt_;
    std::uint64_t lastKept_ = 0;  // the count of the last snapshot taken
    std::uint64_t interval_ = 0;  // 0 until the first
    std::vector<char> breakpoints_;  // by statement
    std::int32_t temporary_ = -1;    // the stop a control asked for, armed beside them
    bool armed_ = false;
    std::vector<std::int32_t> globalsBefore_;  // before the last control
    Stop lastStop_ = Stop::stepsDone;
};

}  // namespace quelbrin::run
