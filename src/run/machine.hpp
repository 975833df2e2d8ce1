#pragma once
// The running program as a value a debugger can hold: run it until it ends,
// faults, needs input it has not been given, has run a number of statements
// or reaches a breakpoint; look at its stack, globals and frames between any
// two statements; snapshot it and restore it. Nothing here prints: the
// program's output goes to the writer it is given, and what a fault says is
// returned for the caller to show.
//
// A run stopped anywhere and resumed prints exactly what one run prints.
// Straight runs of statements are run as one where nothing asks to stop
// inside them; a stop inside one is reached statement by statement. The
// input (MachineInput, read_number.hpp) is either read as READ needs it or
// fed by the caller, where a READ that finds no input left stops the run.

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/output_writer.hpp"
#include "run/program.hpp"
#include "run/read_number.hpp"

namespace quelbrin::run {

// Why run() returned.
enum class Stop : std::uint8_t {
    ended,        // the main program's JMP ran
    faulted,      // fault() says where and what
    needsInput,   // a READ found no input left and the input is not ended
    stepsDone,    // the statements asked for have run
    breakpoint,   // the next statement is a breakpoint's
    interrupted,  // the interruption flag was raised
};

// A run-time fault: the statement it is named at and what it says there.
struct Fault {
    std::int32_t statement = 0;
    std::string text;
};

// A word of the operand stack or of a frame, as the built program holds it.
struct Word {
    std::uint32_t address = 0;  // in the built program's layout
    std::int32_t value = 0;
    bool written = true;  // false: a local nothing has been written to in this call
};

// A call in progress (or being entered: the CALL has run, its INIT not yet).
struct FrameView {
    std::int32_t routine = 0;    // the statement of its INIT
    std::int32_t callAt = 0;     // the CALL
    std::int32_t returnsTo = 0;  // the statement after the CALL
    bool entered = false;        // its INIT has run
    std::uint32_t ebp = 0;       // the frame's ebp (entered frames only)
    std::uint32_t stackWords = 0;  // the stack's depth in words at ebp
    // Frame cell n is at ebp - 4n (its address is ebp minus that offset):
    // locals[0] is cell 1; arguments[0] is cell -2, the last pushed.
    std::vector<Word> locals;
    std::vector<Word> arguments;
};

// What a run may be asked to stop at, beyond the program's own end.
struct RunLimits {
    // Statements to run before stopping; every statement counts once.
    std::uint64_t steps = UINT64_MAX;
    // Polled before each call and after each jump (set by a signal handler,
    // say): a raised flag stops the run there.
    const volatile std::sig_atomic_t* interruption = nullptr;
};

class MachineState;

class Machine {
public:
    // The program's output goes to `output`, its input comes from `input`;
    // both must outlive the machine, as must `program`.
    Machine(const Program& program, MachineInput& input, OutputWriter& output);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Stop run(const RunLimits& limits = {});
    // Each line the program writes is sent on at once (at a terminal); by
    // default the output writer's buffer holds it.
    void sendEachLine(bool each);

    // Breakpoints: run() stops before a breakpoint's statement, but never
    // before the statement it was started at.
    void setBreakpoint(std::int32_t statement, bool set);
    // The statement at an editor line, if one starts there.
    std::optional<std::int32_t> statementAtLine(std::int32_t line) const;

    // The statement that runs next, and its place.
    std::int32_t nextStatement() const;
    Place place() const;
    bool finished() const;  // ended or faulted: run() does nothing more
    const Fault& fault() const;  // after Stop::faulted
    std::uint64_t statementsRun() const;
    // How many values WRITE and WRITEI have printed since the machine was
    // made (a restore() leaves it), and the last of them.
    std::uint64_t valuesWritten() const;
    std::int32_t lastWritten() const;

    // The running part's words, top first: the words the routine (or the
    // main program) has pushed itself and may pop.
    std::vector<Word> stack(std::size_t most = SIZE_MAX) const;
    std::uint32_t stackPushed() const;  // how many stack() can give
    // glob k at index k - 1, at data words from its address up.
    std::vector<Word> globals() const;
    // The calls in progress, innermost first.
    std::vector<FrameView> frames(std::size_t most = SIZE_MAX) const;
    std::size_t callsInProgress() const;  // entered or being entered
    std::int32_t callAt(std::size_t innermostFirst) const;  // the CALL of one of them

    // The whole state, the input's position and the output's length
    // included; restore() gives the machine the state back, and the input
    // its position (false when the input no longer holds those bytes). The
    // output written since is the caller's to drop (outputLength() tells
    // where the snapshot's output ended).
    struct Snapshot;
    std::shared_ptr<const Snapshot> snapshot() const;
    bool restore(const Snapshot& snapshot);
    static std::uint64_t outputLength(const Snapshot& snapshot);
    static std::uint64_t statementsRun(const Snapshot& snapshot);
    static std::size_t sizeInBytes(const Snapshot& snapshot);

private:
    std::unique_ptr<MachineState> state_;
};

// Snapshots taken as a run goes, kept within a memory budget: when a new
// one would pass it, every other one of the older half is dropped (of
// fewer than four, the oldest), so that the kept ones thin out toward the
// start of the run. A state between two of them
// is reached by restoring the one before and running on.
class SnapshotStore {
public:
    explicit SnapshotStore(std::size_t budgetBytes = 64u << 20) : budget_(budgetBytes) {}
    // Keeps `machine`'s state; false (nothing kept) when it alone passes the
    // budget.
    bool keep(const Machine& machine);
    // The latest kept at or before `statementsRun`, if any.
    std::shared_ptr<const Machine::Snapshot> latestAtOrBefore(std::uint64_t statementsRun) const;
    // Drops those taken after `statementsRun` (a run that went another way).
    void dropAfter(std::uint64_t statementsRun);
    std::size_t bytes() const { return bytes_; }
    std::size_t count() const { return kept_.size(); }

private:
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::vector<std::shared_ptr<const Machine::Snapshot>> kept_;  // by statementsRun
};

}  // namespace quelbrin::run
