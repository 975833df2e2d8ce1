/*
 * Interprets a decoded program on a simulated 32-bit stack and stops with a reason the caller can
 * act on. Machine forwards to MachineState, whose run() picks a pace: statement by statement when
 * breakpoints are set, otherwise fused straight runs that fall back to single statements when an
 * entry check fails. The loop in runAt works on local copies of the registers, so they have to be
 * stored back before a helper reads them or the loop returns. Marks on locals not yet written
 * travel with the stack, and a read of a marked word faults. Snapshots copy the registers and the
 * live part of the stack, and SnapshotStore keeps them in order of statements run within a byte
 * budget.
 */
#include "run/machine.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fixed_text.hpp"
#include "run/frame_cells.hpp"
#include "run/straight_runs.hpp"
#include "statements/word_rules.hpp"

namespace quelbrin::run {

namespace {

constexpr std::uint32_t runtimeReturn = 0xF7C21519u;  // where main returns to
// In words of four bytes: 2,097,152 of them. grow() refuses to go beyond this.
constexpr std::uint32_t stackLimitWords = 8u * 1024 * 1024 / 4;
constexpr std::uint32_t firstStackWords = 4096;

constexpr std::string_view prompt = "Enter number: ";
constexpr std::string_view resultStart = "Result: ";
constexpr std::string_view stackExceeded = "the stack exceeds 8 MiB";
constexpr std::string_view readUnwritten =
    " is read before it is written; the built program would read whatever the stack held there";

// "1 word", "2 words"
std::string counted(std::int64_t count, std::string_view thing) {
    return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

// Word 0 lies at stackTop - 4 and word 1 at stackTop - 8: indexes rise while addresses fall, as on
// a stack that grows downwards.
std::uint32_t addressOfWord(std::uint32_t index) { return stackTop - 4 * (index + 1); }

// What a comparison leaves.
template <rules::Relation relation>
std::int32_t compared(std::int32_t a, std::int32_t b) {
    return rules::comparisonResult(rules::relationHolds(relation, a, b));
}

// Whether a branch's relation holds between a and b.
bool holds(std::uint8_t relation, std::int32_t a, std::int32_t b) {
    // The shift is 0 for less, 1 for equal and 2 for greater. With relation 3 (less or equal), 5
    // against 5 tests bit 1 and holds, while 7 against 5 tests bit 2 and does not.
    return ((relation >> ((a > b) - (a < b) + 1)) & 1) != 0;
}

// What a straight run's operations compute, by their names in StepKind.
struct Apply {
    // The step handlers paste an operation's name after Apply::, so a function here has to be
    // spelled as the operation is in the list of step kinds.
    static std::int32_t add(std::int32_t a, std::int32_t b) { return rules::wrappingSum(a, b); }
    static std::int32_t subtract(std::int32_t a, std::int32_t b) { return rules::wrappingDifference(a, b); }
    static std::int32_t multiply(std::int32_t a, std::int32_t b) { return rules::wrappingProduct(a, b); }
    // Neither this nor the step calling it tests the operands, unlike the single statement's
    // handler. A run has to have ruled out a pair that faults before it gets here.
    static std::int32_t divide(std::int32_t a, std::int32_t b) { return rules::quotient(a, b); }
    static std::int32_t modulo(std::int32_t a, std::int32_t b) { return rules::remainder(a, b); }
    static std::int32_t equal(std::int32_t a, std::int32_t b) { return compared<rules::Relation::equal>(a, b); }
    static std::int32_t greater(std::int32_t a, std::int32_t b) { return compared<rules::Relation::greater>(a, b); }
    static std::int32_t less(std::int32_t a, std::int32_t b) { return compared<rules::Relation::less>(a, b); }
    static std::int32_t greaterOrEqual(std::int32_t a, std::int32_t b) {
        return compared<rules::Relation::greaterOrEqual>(a, b);
    }
    static std::int32_t lessOrEqual(std::int32_t a, std::int32_t b) {
        return compared<rules::Relation::lessOrEqual>(a, b);
    }
    static std::int32_t notEqual(std::int32_t a, std::int32_t b) { return compared<rules::Relation::notEqual>(a, b); }
};

// A call in progress.
struct Frame {
    // Holds what RET needs to go back. The return follows callAt and not the return address on the
    // stack, and the caller's registers saved here also let the frame walks find the bp, floor and
    // cellLow of an outer frame.
    std::int32_t callAt;     // the CALL
    std::int32_t routine;    // its INIT
    std::int32_t removes;    // the words the CALL removes after the call
    std::uint32_t callerBp;  // the caller's registers
    std::uint32_t callerFloor;
    std::uint32_t callerCellLow;
};

// How a run goes: statement by statement, checking before each whether to
// stop; or with straight runs fused, checking only the step limit, or
// nothing.
enum class Pace { eachStatement, fusedLimited, fused };

// Stands in when the caller gives no interruption flag, so the loop can read through the pointer
// without testing it for null.
constexpr std::sig_atomic_t neverInterrupted = 0;

}  // namespace

// The registers and memory of the machine. Stack pointer sp: the number of
// words on the stack. Frame pointer bp: the words below ebp, so that frame
// cell n is word bp + n - 1. The running part may pop down to floor;
// parameters lie from cellLow up. A local word that nothing has written in
// its call is marked in `unwritten`, and only such a word is.
struct MachineRegisters {
    // The part of the state that a snapshot copies. The stack and its marks have the same length
    // and are resized together, since one index serves both.
    std::vector<std::uint32_t> globals;
    std::vector<std::uint32_t> stack;
    std::vector<std::uint8_t> unwritten;
    // Entries past `calls` are spare room left by calls that returned, and are overwritten by
    // later ones.
    std::vector<Frame> calling;  // the first `calls` are in progress
    std::size_t calls = 0;
    // Set by CALL and cleared by the INIT it enters. A run can stop between the two, so the flag
    // has to outlast the loop; it also tells a proper entry from a jump into a routine.
    bool entering = false;  // the innermost call's INIT has not run yet
    bool promptShown = false;  // the READ that runs next has shown its prompt
    // Zero lets the loop skip looking at marks altogether. It has to equal the number of ones in
    // `unwritten`, or a read of an unwritten local could pass unseen.
    std::uint32_t unwrittenLocals = 0;  // the words marked in `unwritten`
    // One word is on the stack from the start, the address main returns to, so the registers begin
    // just above it.
    std::uint32_t sp = 1, bp = 1, floor = 1, cellLow = 1;
    std::int32_t pc = 0;
    std::uint64_t steps = 0;
    enum class Status : std::uint8_t { running, ended, faulted } status = Status::running;
    Fault fault;
};

// The positions in the input and the output are kept beside the registers, because going back to
// an earlier moment also means reading the same input again.
struct Machine::Snapshot {
    MachineRegisters registers;
    std::uint64_t inputPosition = 0;
    std::uint64_t outputLength = 0;
};

class MachineState : public MachineRegisters {
public:
    // The program, the input and the output are held by reference and have to outlive the machine.
    // The straight runs are found once here and reused by each run.
    MachineState(const Program& program, MachineInput& input, OutputWriter& output)
        : program_(program), input_(input), output_(output), runs_(findStraightRuns(program.code)),
          breakpoints_(program.code.size(), 0) {
        globals.assign(static_cast<std::size_t>(program.globals), 0);
        stack.assign(firstStackWords, 0);
        unwritten.assign(firstStackWords, 0);
        stack[0] = runtimeReturn;
    }

    Stop run(const RunLimits& limits);
    void setBreakpoint(std::int32_t statement, bool set);
    std::vector<FrameView> frameViews(std::size_t most) const;
    std::vector<Word> stackWords(std::size_t most) const;
    // A call whose INIT has not run has no link words and no bp of its own yet, so walks over the
    // frames leave it out.
    std::size_t enteredCalls() const { return calls - (entering ? 1 : 0); }

    const Program& program_;
    MachineInput& input_;
    OutputWriter& output_;
    bool sendEachLine = false;
    std::uint64_t valuesWritten = 0;
    std::int32_t lastWritten = 0;

private:
    // One body compiled for three paces, so that the checks a pace does not need are absent from
    // its loop.
    template <Pace pace>
    Stop runAt(const RunLimits& limits);

    [[gnu::cold, gnu::noinline]] Stop fail(std::int32_t at, std::string text);
    [[gnu::cold, gnu::noinline]] Stop cellFault(std::int32_t at, std::int32_t cell, bool writing);
    [[gnu::cold, gnu::noinline]] Stop popFault(std::int32_t at, std::int64_t needs);
    [[gnu::cold, gnu::noinline]] Stop divideFault(std::int32_t at, std::int32_t a, std::int32_t b);
    [[gnu::cold, gnu::noinline]] Stop addressFault(std::int32_t at, std::uint32_t address);
    // What a stack word that is never written holds, or nothing.
    std::optional<std::string> linkWordName(std::uint32_t address) const;
    // Where an address that names no word lies, when it is near the
    // globals or the stack's top; else empty.
    std::string addressNear(std::uint32_t address) const;
    [[gnu::cold, gnu::noinline]] Stop unwrittenFault(std::int32_t at, std::uint32_t index);
    [[gnu::cold, gnu::noinline]] Stop runsOnFault(std::int32_t at);
    // Room for `words` more; false past the limit.
    [[gnu::noinline]] bool grow(std::uint64_t words);
    // Reads the sp of the machine, not the loop's local copy, so the loop stores its registers
    // before asking.
    bool hasRoom(std::uint64_t words) const { return sp + words <= stack.size(); }

    // The index of the global at `address`, below the globals' count only
    // when there is one: the bits of a misaligned offset rotate to the top.
    static std::uint32_t globalIndex(std::uint32_t address) { return std::rotr(address - globalBase, 2); }
    // The global at `address`, or null.
    std::uint32_t* globalAt(std::uint32_t address) {
        // An address 8 past the base gives index 2. One 6 past it rotates to 0x80000001, and one
        // below the base wraps to a large number, so a single comparison rejects the misaligned
        // and the outlying alike.
        const std::uint32_t index = globalIndex(address);
        return index < globals.size() ? &globals[index] : nullptr;
    }
    // The stack word at `address`, or null when it is no live stack word
    // (or, for writing, a saved ebp or return address).
    std::uint32_t* stackWordAt(std::uint32_t address, bool writing);
    // The call whose link words (return address, saved ebp) hold stack
    // word `index`: mainProgramsLinks for the main program's, else its frame.
    static constexpr std::size_t mainProgramsLinks = SIZE_MAX;
    std::optional<std::size_t> linkWordFrame(std::uint32_t index) const;
    bool isLinkWord(std::uint32_t index) const { return linkWordFrame(index).has_value(); }
    // Frame f's registers (0 the outermost call).
    std::uint32_t bpOf(std::size_t frame) const { return frame + 1 < calls ? calling[frame + 1].callerBp : bp; }
    // A frame's registers are saved by the call it made, in the next entry of `calling`. The
    // innermost frame has made none, so its values are still in the machine's registers.
    std::uint32_t floorOf(std::size_t frame) const {
        return frame + 1 < calls ? calling[frame + 1].callerFloor : floor;
    }
    std::uint32_t cellLowOf(std::size_t frame) const {
        return frame + 1 < calls ? calling[frame + 1].callerCellLow : cellLow;
    }

    void write(std::int32_t value);
    // READ's number, its prompt shown first (once, however often a fed
    // input makes it wait); none while a fed input has not decided it.
    std::optional<std::int32_t> read();
    std::string routineName(std::int32_t routine) const {
        return "the routine of line " + std::to_string(program_.places[static_cast<std::size_t>(routine)].line);
    }
    std::string partName() const {
        return calls == 0 ? std::string("the main program") : routineName(calling[calls - 1].routine);
    }

    // Whether the locals a straight run reads before writing them have been
    // written; marking those it writes.
    bool localsWritten(const StraightRun& run, std::uint32_t bp) const;
    void markLocalsWritten(const StraightRun& run, std::uint32_t bp);
    // Subtracting the mark itself, 1 or 0, keeps the count right when a word is written twice or
    // was not marked, with no test needed.
    void markWritten(std::uint32_t index) {
        unwrittenLocals -= unwritten[index];
        unwritten[index] = 0;
    }

    StraightRuns runs_;
    std::vector<std::uint8_t> breakpoints_;
    std::size_t breakpointCount_ = 0;
};

// Resizing may move both arrays, so the loop has to fetch its `words` and `fresh` pointers again
// and any reference to a stack word taken earlier is void.
bool MachineState::grow(std::uint64_t words) {
    const std::uint64_t needed = sp + words;
    if (needed > stackLimitWords) return false;
    const std::uint64_t doubled = std::uint64_t{stack.size()} * 2;
    // At least doubles, which keeps repeated pushes cheap. From 4096 words, a need of 4097 gives
    // 8192 and a need of 10000 gives 10000; near the end the size is cut to the limit, which
    // `needed` is known to fit.
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(doubled, needed), stackLimitWords));
    stack.resize(size, 0);
    unwritten.resize(size, 0);
    return true;
}

// Walks from the innermost entered frame outwards and returns nothing when the word is a local, a
// parameter or a pushed value.
std::optional<std::size_t> MachineState::linkWordFrame(std::uint32_t index) const {
    if (index < 2) return mainProgramsLinks;  // main's return address and saved ebp
    // Each call's two link words lie just below the ebp of its routine.
    for (std::size_t frame = enteredCalls(); frame-- > 0;) {
        // With a bp of 20, word 18 holds the return address and word 19 the saved ebp.
        const std::uint32_t routineBp = bpOf(frame);
        if (index + 2 == routineBp || index + 1 == routineBp) return frame;
        // Outer frames have lower bps, so their link words lie lower still and none can match.
        if (routineBp < index) break;
    }
    return std::nullopt;
}

// Gives a pointer into the stack, good only until the stack grows. Reading a link word is allowed;
// only writing one is refused.
std::uint32_t* MachineState::stackWordAt(std::uint32_t address, bool writing) {
    // The subtraction is unsigned, so an address above the top wraps to a large distance and is
    // turned away by the sp test. An address 8 below the top gives index 1; a distance of 0 has to
    // be refused first, since it would give index -1.
    const std::uint32_t below = stackTop - address;
    if (below % 4 != 0 || below == 0) return nullptr;
    const std::uint32_t index = below / 4 - 1;
    if (index >= sp || (writing && isLinkWord(index))) return nullptr;
    return &stack[index];
}

void MachineState::write(std::int32_t value) {
    ++valuesWritten;
    lastWritten = value;
    // The line ending follows the target of the program and not the system this runs on.
    output_ << resultStart << value << (program_.target == targetWin32 ? std::string_view("\r\n") : "\n");
    if (sendEachLine) output_.flush();
}

std::optional<std::int32_t> MachineState::read() {
    if (!promptShown) output_ << prompt;
    const std::optional<std::int32_t> value = readNumber(input_, program_.target);
    // When no number could be decided yet, the prompt counts as shown and the repeated READ does
    // not print it again. Once a number arrives, the flag falls and the next READ prompts anew.
    promptShown = !value;
    return value;
}

// Indexes outside the program are ignored.
void MachineState::setBreakpoint(std::int32_t statement, bool set) {
    if (statement < 0 || static_cast<std::size_t>(statement) >= breakpoints_.size()) return;
    std::uint8_t& mark = breakpoints_[static_cast<std::size_t>(statement)];
    // Setting a mark twice or clearing one that is not there leaves the count alone. run() depends
    // on that count being exact when it chooses whether to check breakpoints at all.
    if (mark == (set ? 1 : 0)) return;
    mark = set ? 1 : 0;
    // Adding the largest size_t wraps around and so subtracts one.
    breakpointCount_ += set ? 1 : static_cast<std::size_t>(-1);
}

// Answers for the entry check of a run. Cells that a step inside the run checks are left out here,
// and parameters and link words, with cells below 1, carry no marks.
bool MachineState::localsWritten(const StraightRun& run, std::uint32_t bp) const {
    const CellUse* const first = runs_.cellUses.data() + run.firstCell;
    return std::none_of(first, first + run.cells, [&](const CellUse& use) {
        return use.readFirst && !use.checkedByStep && use.cell >= 1 &&
               unwritten[bp + static_cast<std::uint32_t>(use.cell) - 1];
    });
}

// Clears marks before the steps run, so it comes after the entry checks: done earlier, it would
// hide a local that the run reads before writing.
void MachineState::markLocalsWritten(const StraightRun& run, std::uint32_t bp) {
    const CellUse* const first = runs_.cellUses.data() + run.firstCell;
    for (const CellUse* use = first; use != first + run.cells; ++use) {
        if (use->markedAtEntry) markWritten(bp + static_cast<std::uint32_t>(use->cell) - 1);
    }
}

// The one way into the faulted state. It moves pc to the statement blamed, so that place() and the
// fault agree, and it leaves the other registers as they were for the reports; callers therefore
// store them first.
Stop MachineState::fail(std::int32_t at, std::string text) {
    status = Status::faulted;
    fault = {at, std::move(text)};
    pc = at;
    return Stop::faulted;
}

// Works out which rule the cell broke after the check has already failed. The tests go from the
// general case to the special one, since each message assumes that those before it did not apply.
Stop MachineState::cellFault(std::int32_t at, std::int32_t cell, bool writing) {
    const std::string name = "frame cell " + std::to_string(cell);
    if (calls == 0) return fail(at, name + " is used, but the main program has no frame cells");
    if (writing && (cell == 0 || cell == -1)) {
        return fail(at, name + (cell == 0 ? " holds the saved ebp" : " holds the return address") +
                            " and is never written");
    }
    if (cell >= 1) {
        // A local below floor was live, so the check can only have failed on its mark. With a bp
        // of 12 and a floor of 15, locals 1 to 3 are live and local 4 gets the message about the
        // cells reserved.
        const std::uint32_t index = bp + static_cast<std::uint32_t>(cell) - 1;
        if (index < floor) return unwrittenFault(at, index);
        return fail(at, name + " is not live: " + partName() + " reserves " + counted(floor - bp, "cell"));
    }
    // The words pushed lie from cellLow up to the two link words. With cellLow 8 and bp 12 there
    // are two, parameters -2 (word 9) and -3 (word 8).
    return fail(at, "parameter " + std::to_string(cell) + " is not live: the caller pushed " +
                        counted(bp - 2 - cellLow, "word"));
}

// Expects a marked word, which belongs to some routine's local, so at least one call has been
// entered. The word may lie in an outer frame when an address was passed inwards.
Stop MachineState::unwrittenFault(std::int32_t at, std::uint32_t index) {
    // The local's frame: the innermost whose cells hold the word.
    std::size_t frame = enteredCalls();
    while (frame > 0 && bpOf(frame - 1) > index) --frame;
    // The first local is word bp, so word 22 in a frame with bp 20 is local 3.
    const std::string local = "local " + std::to_string(index - bpOf(frame - 1) + 1);
    if (frame == enteredCalls()) return fail(at, local + std::string(readUnwritten));
    return fail(at, local + " of " + routineName(calling[frame - 1].routine) + std::string(readUnwritten));
}

// Words below floor belong to the frame or to the caller and do not count as pushed by the running
// part.
Stop MachineState::popFault(std::int32_t at, std::int64_t needs) {
    return fail(at, "pops " + counted(needs, "word") + ", but " + partName() + " has pushed " + std::to_string(sp - floor));
}

Stop MachineState::divideFault(std::int32_t at, std::int32_t a, std::int32_t b) {
    if (b == 0) return fail(at, "division by 0");
    // With a divisor other than 0, this leaves -2147483648 / -1, whose quotient 2147483648 is one
    // more than a signed word holds.
    return fail(at, "the quotient of " + std::to_string(a) + " / " + std::to_string(b) + " does not fit in 32 bits");
}

// An address this far from the globals or the stack's top counts as near
// them: a page.
constexpr std::int64_t nearBytes = 4096;

// Makes the same tests as stackWordAt but gives a name in place of a pointer, so that a refused
// write can say what it would have overwritten.
std::optional<std::string> MachineState::linkWordName(std::uint32_t address) const {
    const std::uint32_t below = stackTop - address;
    if (below % 4 != 0 || below == 0 || below / 4 > sp) return std::nullopt;
    const std::uint32_t index = below / 4 - 1;
    const std::optional<std::size_t> frame = linkWordFrame(index);
    if (!frame) return std::nullopt;
    // The return address lies below the saved ebp, two words below the ebp.
    const bool returnAddress = *frame == mainProgramsLinks ? index == 0 : index + 2 == bpOf(*frame);
    return std::string(returnAddress ? "the return address" : "the saved ebp") + " of " +
           (*frame == mainProgramsLinks ? std::string("the main program") : routineName(calling[*frame].routine));
}

// Only adds a hint to a message. The cases are tried in order, and an address that fits none, such
// as a misaligned one inside the live stack, gives an empty text.
std::string MachineState::addressNear(std::uint32_t address) const {
    // Signed 64-bit values, so that distances either way come out right where 32-bit addresses
    // would wrap.
    const std::int64_t at = address;
    const std::int64_t lastGlobal = std::int64_t{globalBase} + 4 * (std::int64_t(globals.size()) - 1);
    const std::int64_t top = addressOfWord(sp - 1);
    auto global = [](std::size_t number) { return std::string(text::globalPrefix) + std::to_string(number); };
    if (!globals.empty() && at < globalBase && globalBase - at <= nearBytes) {
        return counted(globalBase - at, "byte") + " below " + global(1) + ", the first global";
    }
    // An aligned address here would have been found as a global, so what is left is misaligned: 6
    // bytes past the base is 2 bytes into the second global.
    if (!globals.empty() && at >= globalBase && at < lastGlobal + 4) {
        return counted((at - globalBase) % 4, "byte") + " into " + global(std::size_t((at - globalBase) / 4) + 1);
    }
    // The range of the globals was taken by the case before, so the smallest distance reported
    // here is 4 bytes, the address just after the last global.
    if (!globals.empty() && at > lastGlobal && at - lastGlobal <= nearBytes) {
        return counted(at - lastGlobal, "byte") + " past " + global(globals.size()) + ", the last global";
    }
    // The stack grows towards lower addresses, so an address below the top word lies past it. A
    // distance of 8 is told as 2 words, one of 6 as 6 bytes.
    if (at < top && top - at <= nearBytes) {
        return (top - at) % 4 == 0 ? counted((top - at) / 4, "word") + " past the top of the stack"
                                   : counted(top - at, "byte") + " past the top of the stack";
    }
    return {};
}

Stop MachineState::addressFault(std::int32_t at, std::uint32_t address) {
    const std::string named = "address " + std::to_string(address);
    // Asked first, because a link word is a live stack word and the general message below would be
    // untrue of it.
    if (const std::optional<std::string> link = linkWordName(address)) {
        return fail(at, named + " holds " + *link + " and is never written");
    }
    const std::string near = addressNear(address);
    return fail(at, named + " is no global and no live stack word" + (near.empty() ? "" : ": " + near));
}

// A statement that is not the next one of its part: the routine INIT that
// only a CALL enters, and the end of the program.
Stop MachineState::runsOnFault(std::int32_t at) {
    // Reads the decoded program, whose indexes are the same as those of the fused one, so `at`
    // names the same statement in both.
    if (program_.code[static_cast<std::size_t>(at)].op == Op::pastEnd) {
        return fail(at, partName() + " runs past the last statement");
    }
    return fail(at, partName() + " runs into " + routineName(at) + " without a CALL");
}

// A machine that has ended or faulted gives the same answer again and runs nothing. Otherwise the
// caller's limit, relative to now, becomes an absolute count: after 100 statements a limit of 50
// means 150. The addition stops at UINT64_MAX, which then stands for no limit.
Stop MachineState::run(const RunLimits& limits) {
    if (status == Status::ended) return Stop::ended;
    if (status == Status::faulted) return Stop::faulted;
    // The limit as a count of statements since the start.
    const RunLimits until{steps + std::min(limits.steps, UINT64_MAX - steps), limits.interruption};
    // A fused instruction would pass over a breakpoint on one of its inner statements, so one
    // breakpoint anywhere puts the whole run on the slow pace.
    if (breakpointCount_ != 0) return runAt<Pace::eachStatement>(until);
    if (until.steps == UINT64_MAX) return runAt<Pace::fused>(until);
    // With 2 statements left and a fused instruction of 4 next, this pace stops short of the
    // limit. The call after it spends the last 2 one by one, so the count comes out exact.
    const Stop stop = runAt<Pace::fusedLimited>(until);
    // A fused run would pass the limit: its statements run one by one.
    return stop == Stop::stepsDone && steps < until.steps ? runAt<Pace::eachStatement>(until) : stop;
}

// The interpreter loop. Control goes from handler to handler by computed jumps and leaves through
// a return. sp, bp, floor, cellLow, the position and the step count live in locals and are stale
// in the machine until stored; `calls`, `entering`, `unwrittenLocals` and the marks are used in
// the machine directly.
template <Pace pace>
Stop MachineState::runAt(const RunLimits& limits) {
    constexpr bool each = pace == Pace::eachStatement;
    const Instruction* const plain = program_.code.data();
    // Not constant as a pointer: when a straight run is refused, it is switched to the decoded
    // program, and this call of runAt then stays with that.
    const Instruction* code = each ? plain : runs_.code.data();
    const StraightRun* const straightRuns = runs_.runs.data();
    const Step* const runSteps = runs_.steps.data();
    // A straight run's memory spaces, by Space: glob 1, frame cell 0, the
    // stack's top at the run's entry, the run's temporaries.
    std::uint32_t temporaries[mostTemporaries];
    // Indexed by a step's space. Frame cell 0 and the stack's top are filled in when a run is
    // entered, since both change between runs.
    std::uint32_t* base[] = {globals.data(), nullptr, nullptr, temporaries};
    std::uint32_t accumulator = 0;
    const Step* step = nullptr;
    // Copies of the stack's pointers and size, to be renewed whenever it has grown.
    std::uint32_t* words = stack.data();
    std::uint8_t* fresh = unwritten.data();
    std::size_t capacity = stack.size();
    std::uint32_t* const globalWords = globals.data();
    const std::size_t globalCount = globals.size();
    // These hide the members of the same names, so a plain `sp` below is the local copy and
    // `this->sp` the stored one.
    std::uint32_t sp = this->sp, bp = this->bp, floor = this->floor, cellLow = this->cellLow;
    // The program counter: the statement running, in `code`. Its index is
    // asked for only where a fault or a stop names it.
    const Instruction* in = code + this->pc;
// Holds for both programs, provided `in` and `code` point into the same one; a switch between them
// has to change both.
#define QUELBRIN_PC() static_cast<std::int32_t>(in - code)
    std::uint64_t steps = this->steps;
    // A breakpoint on the statement a run begins with is passed over. Without this, going on after
    // a stop there would stop at once at the same place.
    const std::uint64_t startedAt = steps;
    const std::uint64_t limit = limits.steps;
    const volatile std::sig_atomic_t* const interruption =
        limits.interruption ? limits.interruption : &neverInterrupted;
    const std::uint8_t* const breakAt = breakpoints_.data();

    // Stores the registers for what reads them from the machine. Macros,
    // not lambdas: a lambda that took the registers by reference and was
    // not inlined would keep them in memory throughout the loop.
#define QUELBRIN_SYNC() \
    (this->sp = sp, this->bp = bp, this->floor = floor, this->cellLow = cellLow, this->pc = QUELBRIN_PC(), this->steps = steps)
#define QUELBRIN_STOP(why) \
    do {                   \
        QUELBRIN_SYNC();   \
        return (why);      \
    } while (false)
    // Room for `count` more words, the stack grown if need be.
#define QUELBRIN_ROOM(count) \
    (QUELBRIN_SYNC(), hasRoom(count) || grow(count) ? (words = stack.data(), fresh = unwritten.data(), true) : false)
// The words of the running part are those from floor up. With sp 15 and floor 14, an operation
// needing 2 faults before it has changed anything.
#define QUELBRIN_NEEDS(count)                  \
    if (sp - floor < (count)) {                \
        QUELBRIN_SYNC();                       \
        return popFault(QUELBRIN_PC(), count); \
    }
// The test against the local `capacity` is all that an ordinary push costs. Where the stack has to
// grow, the registers are stored on the way, so the failure that follows can use them.
#define QUELBRIN_PUSHES()                                                      \
    if (sp >= capacity && !(QUELBRIN_ROOM(1) && (capacity = stack.size()))) {  \
        return fail(QUELBRIN_PC(), std::string(stackExceeded));                \
    }
// Declares `cellAt` and `cellWord`, so it can appear once in a scope. The position is computed in
// 64 bits because a cell may be negative or far out of range; the mark is looked up only after the
// cell has proved live, as it would otherwise index outside the marks.
#define QUELBRIN_CELL(cell, writing)                                                     \
    const std::int64_t cellAt = std::int64_t{bp} + (cell) - 1;                           \
    if (!cellIsLive(cell, writing, calls != 0, bp, floor, cellLow) ||                    \
        (!(writing) && (cell) >= 1 && fresh[cellAt])) {                                  \
        QUELBRIN_SYNC();                                                                 \
        return cellFault(QUELBRIN_PC(), cell, writing);                                  \
    }                                                                                    \
    if ((writing) && (cell) >= 1) markWritten(static_cast<std::uint32_t>(cellAt));       \
    std::uint32_t& cellWord = words[cellAt];
    // The word an address names: a global at once, a stack word with the
    // registers handed to the machine, which knows the frames.
#define QUELBRIN_POINTER(address, writing, into)                                      \
    std::uint32_t* into = globalAt(address);                                          \
    if (!(into)) {                                                                    \
        QUELBRIN_SYNC();                                                              \
        (into) = stackWordAt(address, writing);                                       \
        if (!(into)) return addressFault(QUELBRIN_PC(), address);                     \
        const auto wordIndex = static_cast<std::uint32_t>((into) - words);            \
        if (writing) markWritten(wordIndex);                                          \
        else if (fresh[wordIndex]) return unwrittenFault(QUELBRIN_PC(), wordIndex);   \
    }

    // Each instruction ends by jumping to the next one's code through this
    // table, in Op's order: one indirect jump per instruction, which the
    // processor predicts far better than a switch's single one.
#define QUELBRIN_HANDLER(name) &&op_##name,
    // Generated from the list of operations, so the table follows a change in the list and each
    // entry needs a label op_ of that name.
    static const void* const handlers[] = {QUELBRIN_RUN_OPS(QUELBRIN_HANDLER)};
#undef QUELBRIN_HANDLER
#define QUELBRIN_STEP_SHAPE(op, left, right, into) &&step_##op##_##left##right##into,
#define QUELBRIN_STEP_NAME(name) &&step_##name,
    static const void* const stepHandlers[] = {QUELBRIN_STEP_KINDS(QUELBRIN_STEP_SHAPE, QUELBRIN_STEP_NAME)};
#undef QUELBRIN_STEP_SHAPE
#undef QUELBRIN_STEP_NAME
    // `go` has to stay the last step kind for this to count the handlers rightly.
    static_assert(std::size(stepHandlers) == static_cast<std::size_t>(StepKind::go) + 1, "a handler for every step");
    std::int32_t returnTo = 0;  // the statement after the CALL being entered
    // Statement by statement, a stop is checked before each; fused, only
    // whether the instruction would pass the limit (the statements of one
    // that would then run one by one).
#define QUELBRIN_DISPATCH()                                                                \
    do {                                                                                   \
        if constexpr (each) {                                                              \
            if (steps >= limit) QUELBRIN_STOP(Stop::stepsDone);                            \
            if (breakAt[in - code] && steps != startedAt) QUELBRIN_STOP(Stop::breakpoint); \
        } else if constexpr (pace == Pace::fusedLimited) {                                 \
            if (steps + in->length > limit) QUELBRIN_STOP(Stop::stepsDone);                \
        }                                                                                  \
        goto* handlers[static_cast<std::size_t>(in->op)];                                  \
    } while (false)
    // The statement is done, and counted: a fault or a stop before this
    // leaves it uncounted.
#define QUELBRIN_FINISH()          \
    do {                           \
        steps += in->length;       \
        in += in->length;          \
        QUELBRIN_DISPATCH();       \
    } while (false)
    // The same, going on at statement `to`.
#define QUELBRIN_FINISH_AT(to)     \
    do {                           \
        steps += in->length;       \
        in = code + (to);          \
        QUELBRIN_DISPATCH();       \
    } while (false)
    // After a jump, before the statement it goes to: where a run that loops
    // passes, and is interrupted, whether or not the jump is a straight
    // run's last step.
#define QUELBRIN_JUMPED(to)               \
    if (*interruption) {                  \
        steps += in->length;              \
        in = code + (to);                 \
        QUELBRIN_STOP(Stop::interrupted); \
    }
    // A run whose checks the run before implied (straight_runs.hpp): its
    // frame and stack are where that run left them.
#define QUELBRIN_ENTER_CHAINED(index)                                                \
    do {                                                                             \
        const StraightRun& run = straightRuns[index];                                \
        if constexpr (pace == Pace::fusedLimited) {                                  \
            if (steps + run.statements > limit) QUELBRIN_STOP(Stop::stepsDone);      \
        }                                                                            \
        QUELBRIN_START_STEPS(run);                                                   \
    } while (false)
// Counts the statements of the run up front, so its steps need not count, and clears the marks of
// locals it will write. It ends in a jump: nothing placed after it runs.
#define QUELBRIN_START_STEPS(run)                                                  \
    if ((run).writesLocals && unwrittenLocals != 0) markLocalsWritten(run, bp);    \
    steps += (run).statements;                                                     \
    base[2] = words + sp;                                                          \
    step = runSteps + (run).firstStep;                                             \
    goto* stepHandlers[static_cast<std::size_t>(step->kind)]
    // A call, before it runs.
#define QUELBRIN_INTERRUPTIBLE() \
    if (*interruption) QUELBRIN_STOP(Stop::interrupted);
    QUELBRIN_DISPATCH();
    op_nothing: QUELBRIN_FINISH();
    // add, sub, imul and the comparisons: two words in, one out.
#define QUELBRIN_TWO_WORDS(op, rule)                                                                   \
    op_##op:                                                                                           \
        QUELBRIN_NEEDS(2);                                                                             \
        words[sp - 2] = static_cast<std::uint32_t>(                                                    \
            rule(static_cast<std::int32_t>(words[sp - 2]), static_cast<std::int32_t>(words[sp - 1]))); \
        --sp;                                                                                          \
        QUELBRIN_FINISH();
    // The lower word is the left operand. After pushing 7 and then 3, subtract leaves 4, in place
    // of the 7.
    QUELBRIN_TWO_WORDS(add, rules::wrappingSum)
    QUELBRIN_TWO_WORDS(subtract, rules::wrappingDifference)
    QUELBRIN_TWO_WORDS(multiply, rules::wrappingProduct)
    QUELBRIN_TWO_WORDS(equal, compared<rules::Relation::equal>)
    QUELBRIN_TWO_WORDS(greater, compared<rules::Relation::greater>)
    QUELBRIN_TWO_WORDS(less, compared<rules::Relation::less>)
    QUELBRIN_TWO_WORDS(greaterOrEqual, compared<rules::Relation::greaterOrEqual>)
    QUELBRIN_TWO_WORDS(lessOrEqual, compared<rules::Relation::lessOrEqual>)
    QUELBRIN_TWO_WORDS(notEqual, compared<rules::Relation::notEqual>)
#undef QUELBRIN_TWO_WORDS
    op_divide:
    // One handler for both, since the same operand pairs fault; the operation is looked at again
    // only to choose the result.
    op_modulo: {
        QUELBRIN_NEEDS(2);
        const auto a = static_cast<std::int32_t>(words[sp - 2]);
        const auto b = static_cast<std::int32_t>(words[sp - 1]);
        // Checked before the stack is touched, so both operands are still there when the fault is
        // shown.
        if (rules::divisionFaults(a, b)) {
            QUELBRIN_SYNC();
            return divideFault(QUELBRIN_PC(), a, b);
        }
        words[sp - 2] =
            static_cast<std::uint32_t>(in->op == Op::divide ? rules::quotient(a, b) : rules::remainder(a, b));
        --sp;
        QUELBRIN_FINISH();
    }
    op_literal:
        QUELBRIN_PUSHES();
        words[sp++] = static_cast<std::uint32_t>(in->operand);
        QUELBRIN_FINISH();
    op_loadGlobal:
        QUELBRIN_PUSHES();
        // The operand is an index from 0, ready for the array; unlike a stack word, a global
        // starts at 0 and carries no mark.
        words[sp++] = globalWords[in->operand];
        QUELBRIN_FINISH();
    op_storeGlobal:
        QUELBRIN_NEEDS(1);
        globalWords[in->operand] = words[--sp];
        QUELBRIN_FINISH();
    op_addressOfGlobal:
        QUELBRIN_PUSHES();
        // The inverse of globalIndex: operand 2 gives the address 8 past the base, which later
        // resolves to index 2 again.
        words[sp++] = globalBase + 4 * static_cast<std::uint32_t>(in->operand);
        QUELBRIN_FINISH();
    op_readGlobal: {
        QUELBRIN_SYNC();
        const std::optional<std::int32_t> value = read();
        // The statement is neither finished nor counted, so the next run starts with this READ
        // once more.
        if (!value) QUELBRIN_STOP(Stop::needsInput);
        globalWords[in->operand] = static_cast<std::uint32_t>(*value);
        QUELBRIN_FINISH();
    }
    op_writeGlobal:
        write(static_cast<std::int32_t>(globalWords[in->operand]));
        QUELBRIN_FINISH();
    op_loadCell: {
        // Comes before the cell is looked up, because growing the stack would leave `cellWord`
        // referring to the old memory.
        QUELBRIN_PUSHES();
        QUELBRIN_CELL(in->operand, false);
        words[sp++] = cellWord;
        QUELBRIN_FINISH();
    }
    op_storeCell: {
        QUELBRIN_NEEDS(1);
        // The value is popped only after the cell has passed, so a fault leaves it on the stack.
        QUELBRIN_CELL(in->operand, true);
        cellWord = words[--sp];
        QUELBRIN_FINISH();
    }
    op_addressOfCell:
        QUELBRIN_PUSHES();
        // The address of the saved ebp less 4 for each cell: cell 1 lies 4 below it, and cell -2
        // lies 8 above it. The cell need not be live to have its address taken; that is asked when
        // the address is used.
        words[sp++] = addressOfWord(bp - 1) - 4 * static_cast<std::uint32_t>(in->operand);
        QUELBRIN_FINISH();
    op_readCell:
    op_readIndirect: {
        QUELBRIN_SYNC();
        // The number is taken from the input before the cell or the address is checked, so a fault
        // there comes after the prompt and after the input has moved on.
        const std::optional<std::int32_t> value = read();
        if (!value) QUELBRIN_STOP(Stop::needsInput);
        if (in->op == Op::readCell) {
            QUELBRIN_CELL(in->operand, true);
            cellWord = static_cast<std::uint32_t>(*value);
        } else {
            // The cell is read here, for the address in it, even though the statement writes: it
            // is the word pointed to that is checked as written to.
            QUELBRIN_CELL(in->operand, false);
            QUELBRIN_POINTER(cellWord, true, word);
            *word = static_cast<std::uint32_t>(*value);
        }
        QUELBRIN_FINISH();
    }
    op_writeCell: {
        QUELBRIN_CELL(in->operand, false);
        write(static_cast<std::int32_t>(cellWord));
        QUELBRIN_FINISH();
    }
    op_loadIndirect: {
        // Room first, for both lookups that follow: the pointer found through the cell may also
        // lie in the stack.
        QUELBRIN_PUSHES();
        QUELBRIN_CELL(in->operand, false);
        QUELBRIN_POINTER(cellWord, false, word);
        words[sp++] = *word;
        QUELBRIN_FINISH();
    }
    op_storeIndirect: {
        QUELBRIN_NEEDS(1);
        QUELBRIN_CELL(in->operand, false);
        // Resolved while the value is still on the stack, so an address naming that very word
        // still counts as live.
        QUELBRIN_POINTER(cellWord, true, word);
        *word = words[--sp];
        QUELBRIN_FINISH();
    }
    op_writeIndirect: {
        QUELBRIN_CELL(in->operand, false);
        QUELBRIN_POINTER(cellWord, false, word);
        write(static_cast<std::int32_t>(*word));
        QUELBRIN_FINISH();
    }
    op_jump: {
        // Jumps name statements from 1, the arrays count from 0.
        const std::int32_t to = in->operand - 1;
        QUELBRIN_JUMPED(to);
        QUELBRIN_FINISH_AT(to);
    }
    op_jumpIfZero: {
        QUELBRIN_NEEDS(1);
        // When the jump is not taken, execution passes over the whole length of this instruction,
        // including any statements taken into it.
        const std::int32_t to = words[--sp] == 0 ? in->operand - 1 : QUELBRIN_PC() + in->length;
        QUELBRIN_JUMPED(to);
        QUELBRIN_FINISH_AT(to);
    }
    op_enterMain:
        QUELBRIN_PUSHES();
        // Run first in the program, it stores the address of word 0 in word 1 and sets bp, floor
        // and cellLow to 2. The main program thus has two link words and no cells.
        words[sp] = addressOfWord(bp - 1);
        bp = floor = cellLow = ++sp;
        QUELBRIN_FINISH();
    op_call: {
        // Tested before anything changes, so an interrupted CALL is not counted and runs whole
        // when the machine goes on. Recursion without a jump passes here too.
        QUELBRIN_INTERRUPTIBLE();
        const std::int32_t routine = in->operand - 1;
        // Taken from the decoded program, where the operand of the INIT is the number of cells.
        const std::int32_t cells = plain[routine].operand;
        // Makes room for the two link words and the locals together, since the INIT writes them
        // with no test of its own. A negative count is let through, for the INIT to report.
        if (cells >= 0 && sp + 2 + static_cast<std::uint64_t>(cells) > capacity) {
            if (!QUELBRIN_ROOM(2 + static_cast<std::uint64_t>(cells))) return fail(QUELBRIN_PC(), std::string(stackExceeded));
            capacity = stack.size();
        }
        // Grows from 0 to 16, 48 and 112 entries and is not shrunk on return, so most calls
        // allocate nothing.
        if (calls == calling.size()) calling.resize(2 * calls + 16);
        // Has to save the caller's registers now; the INIT replaces all three.
        calling[calls++] = {QUELBRIN_PC(), routine, in->second, bp, floor, cellLow};
        entering = true;
        returnTo = QUELBRIN_PC() + 1;
        in = code + routine;
        ++steps;
        // Fused, the routine's INIT runs at once; statement by statement it
        // is a statement of its own.
        if constexpr (each) QUELBRIN_DISPATCH();
        // Stopping here leaves `entering` set, and the next run goes on at the INIT as though it
        // had not been interrupted.
        if constexpr (pace == Pace::fusedLimited) {
            if (steps >= limit) QUELBRIN_STOP(Stop::stepsDone);
        }
        goto enter;
    }
    op_enterRoutine: {
        // Arrived by a jump or by running on from the statement before, with no frame recorded for
        // it.
        if (!entering) {
            QUELBRIN_SYNC();
            return runsOnFault(QUELBRIN_PC());
        }
        // Worked out again from the call, because the local `returnTo` is lost when a run stops
        // between CALL and INIT.
        returnTo = calling[calls - 1].callAt + 1;
    enter:
        const std::int32_t cells = in->operand;
        if (cells < 0) {
            QUELBRIN_SYNC();
            return fail(QUELBRIN_PC(), "the routine reserves " + std::to_string(cells) + " frame cells");
        }
        entering = false;
        // Each statement stands for 16 bytes of code addresses, so a return to statement 5 stores
        // codeBase + 80. It is there for the program to see; RET does not read it.
        words[sp] = codeBase + 16 * static_cast<std::uint32_t>(returnTo);
        words[sp + 1] = addressOfWord(bp - 1);
        // The caller's pushed words begin at its floor, so this has to be taken before floor is
        // replaced. With sp 10 and 3 cells, the links go to words 10 and 11, bp becomes 12, and
        // floor and sp become 15.
        cellLow = floor;
        bp = sp + 2;
        floor = bp + static_cast<std::uint32_t>(cells);
        // The words may hold what earlier pushes or calls left. They are cleared and marked, so
        // that a read before the first write is caught.
        if (cells != 0) {
            std::fill(words + bp, words + floor, 0u);
            std::fill(fresh + bp, fresh + floor, std::uint8_t{1});
            unwrittenLocals += static_cast<std::uint32_t>(cells);
        }
        sp = floor;
        if constexpr (!each) {
            // The routine's first run, when its checks are those of the frame
            // just made (straight_runs.hpp): its stack room and arguments.
            if (in->second != 0) {
                // The INIT's second operand is one more than the index of the run, which leaves 0
                // to mean that there is none.
                const std::int32_t firstRun = in->second - 1;
                const StraightRun& run = straightRuns[firstRun];
                // No locals are asked about, as those of a new frame exist by construction. If
                // either test fails, the run is entered in the ordinary way below, with its full
                // checks.
                if (sp + run.reach <= capacity && cellsAreLive(0, run.arguments, bp, floor, cellLow)) {
                    steps += in->length;
                    in += in->length;
                    // A chained entry does not set this space, so it has to point at the new frame
                    // before one is made.
                    base[1] = words + bp - 1;
                    QUELBRIN_ENTER_CHAINED(firstRun);
                }
            }
        }
        QUELBRIN_FINISH();
    }
    op_ret: {
        // There is no frame to go back to.
        if (calls == 0) {
            QUELBRIN_SYNC();
            return fail(QUELBRIN_PC(), "RET in the main program returns to the C runtime with no status");
        }
        // Locals that were never written still carry marks. They have to go before the words are
        // reused, since a mark left behind would make a later pushed value look unwritten.
        if (unwrittenLocals != 0) {
            unwrittenLocals -= static_cast<std::uint32_t>(std::count(fresh + bp, fresh + floor, std::uint8_t{1}));
            std::fill(fresh + bp, fresh + floor, std::uint8_t{0});
        }
        const Frame frame = calling[--calls];
        // Drops the locals and both link words, which leaves the stack as it was at the CALL,
        // arguments included.
        sp = bp - 2;
        bp = frame.callerBp;
        floor = frame.callerFloor;
        cellLow = frame.callerCellLow;
        const std::int32_t removes = frame.removes;
        // Tested after the caller's registers are back, since the words are the caller's. The
        // fault is laid to the CALL and not to the RET.
        if (sp - floor < static_cast<std::uint32_t>(removes)) {
            QUELBRIN_SYNC();
            return fail(frame.callAt, "CALL removes " + counted(removes, "word") + " after the call, but " +
                                          partName() + " has pushed " + std::to_string(sp - floor));
        }
        sp -= static_cast<std::uint32_t>(removes);
        // `in` still points at the RET here, so it is the RET's length that is counted before
        // going on after the CALL.
        QUELBRIN_FINISH_AT(frame.callAt + 1);
    }
    op_endProgram:
        // Recorded in the machine, so a further run returns at once. The statement is counted by
        // hand, as it has no successor to go to.
        status = Status::ended;
        steps += in->length;
        QUELBRIN_STOP(Stop::ended);
    op_pastEnd:
        QUELBRIN_SYNC();
        return runsOnFault(QUELBRIN_PC());
    // A straight run, entered once its checks pass; else its statements run
    // one by one, and meet the fault the check foresaw.
#define QUELBRIN_ONE_BY_ONE()     \
    do {                          \
        in = plain + (in - code); \
        code = plain;             \
        QUELBRIN_DISPATCH();      \
    } while (false)
// The checks are ordered by what they depend on: the limit, the words to pop, the room at the
// run's highest point, then its cells. They stand for the tests that its statements would make one
// by one, so a refusal has to come before any step or count. `reach` is measured from sp; past the
// stack's limit the single statements find the exact one that exceeds it.
#define QUELBRIN_ENTER_RUN()                                                                          \
    do {                                                                                              \
        const StraightRun& run = straightRuns[in->operand];                                           \
        if constexpr (pace == Pace::fusedLimited) {                                                   \
            if (steps + in->length > limit) QUELBRIN_STOP(Stop::stepsDone);                           \
        }                                                                                             \
        if (sp - floor < run.needs) {                                                                 \
            QUELBRIN_ONE_BY_ONE();                                                                    \
        }                                                                                             \
        if (sp + run.reach > capacity) {                                                              \
            if (sp + run.reach > stackLimitWords) {                                                   \
                QUELBRIN_ONE_BY_ONE();                                                                \
            }                                                                                         \
            if (!QUELBRIN_ROOM(run.reach)) return fail(QUELBRIN_PC(), std::string(stackExceeded));    \
            capacity = stack.size();                                                                  \
        }                                                                                             \
        if (run.usesCells &&                                                                          \
            (calls == 0 || !cellsAreLive(run.highestLocal, run.arguments, bp, floor, cellLow) ||      \
             (run.readsLocalsFirst && unwrittenLocals != 0 && !localsWritten(run, bp)))) {            \
            QUELBRIN_ONE_BY_ONE();                                                                    \
        }                                                                                             \
        base[1] = words + bp - 1;                                                                     \
        QUELBRIN_START_STEPS(run);                                                                    \
    } while (false)
    // A run's last step: the stack pointer moved, and on at `pc`.
#define QUELBRIN_GO_ON(chained)                                  \
    do {                                                         \
        sp += static_cast<std::uint32_t>(step->moves);           \
        if (*interruption) QUELBRIN_STOP(Stop::interrupted);     \
        const std::int32_t chainedRun = (chained);               \
        if (chainedRun >= 0) QUELBRIN_ENTER_CHAINED(chainedRun); \
        if (in->op == Op::straightRun) QUELBRIN_ENTER_RUN();     \
        QUELBRIN_DISPATCH();                                     \
    } while (false)
// Steps of a run lie next to each other, and the last one leaves by a branch, so no end is tested
// for.
#define QUELBRIN_NEXT_STEP() goto* stepHandlers[static_cast<std::size_t>((++step)->kind)]
// The letters in a step's name say where an operand is: M a word in one of the spaces, K the
// number in the step itself, A the accumulator.
#define QUELBRIN_GET_M(space, offset) static_cast<std::int32_t>(base[static_cast<std::size_t>(space)][offset])
#define QUELBRIN_GET_K(space, offset) (offset)
#define QUELBRIN_GET_A(space, offset) static_cast<std::int32_t>(accumulator)
#define QUELBRIN_PUT_M(space, offset, value) (base[static_cast<std::size_t>(space)][offset] = static_cast<std::uint32_t>(value))
#define QUELBRIN_PUT_A(space, offset, value) (accumulator = static_cast<std::uint32_t>(value))
    op_straightRun:
        QUELBRIN_ENTER_RUN();
// Makes one handler for each shape in the list. For subtract with M, K and A, a memory word less a
// constant goes to the accumulator, and the stack is not touched.
#define QUELBRIN_STEP_SHAPE(op, left, right, into)                                                       \
    step_##op##_##left##right##into:                                                                     \
        QUELBRIN_PUT_##into(step->dSpace, step->d,                                                       \
                            Apply::op(QUELBRIN_GET_##left(step->aSpace, step->a),                        \
                                      QUELBRIN_GET_##right(step->bSpace, step->b)));                     \
        QUELBRIN_NEXT_STEP();
// The other kinds produce no code from the list; their handlers are written out below.
#define QUELBRIN_STEP_NAME(name)
    QUELBRIN_STEP_KINDS(QUELBRIN_STEP_SHAPE, QUELBRIN_STEP_NAME)
#undef QUELBRIN_STEP_SHAPE
#undef QUELBRIN_STEP_NAME
    step_moveMM: QUELBRIN_PUT_M(step->dSpace, step->d, QUELBRIN_GET_M(step->aSpace, step->a)); QUELBRIN_NEXT_STEP();
    step_moveKM: QUELBRIN_PUT_M(step->dSpace, step->d, step->a); QUELBRIN_NEXT_STEP();
    step_moveAM: QUELBRIN_PUT_M(step->dSpace, step->d, accumulator); QUELBRIN_NEXT_STEP();
    step_moveMA: accumulator = static_cast<std::uint32_t>(QUELBRIN_GET_M(step->aSpace, step->a)); QUELBRIN_NEXT_STEP();
    step_moveKA: accumulator = static_cast<std::uint32_t>(step->a); QUELBRIN_NEXT_STEP();
    // Output is written at once and in the order of the steps, so leaving a run later takes none
    // of it back.
    step_writeM: write(QUELBRIN_GET_M(step->aSpace, step->a)); QUELBRIN_NEXT_STEP();
    step_writeK: write(step->a); QUELBRIN_NEXT_STEP();
    step_writeA: write(static_cast<std::int32_t>(accumulator)); QUELBRIN_NEXT_STEP();
    // The same sum as for the single statement, from the bp that the run was entered with, as no
    // step changes it.
    step_addressA: accumulator = addressOfWord(bp - 1) - 4 * static_cast<std::uint32_t>(step->a); QUELBRIN_NEXT_STEP();
    step_addressM:
        QUELBRIN_PUT_M(step->dSpace, step->d, addressOfWord(bp - 1) - 4 * static_cast<std::uint32_t>(step->a));
        QUELBRIN_NEXT_STEP();
// `in` has to be set before going on, since both a stop and the next dispatch read it. A negative
// run index means that the next statement is dispatched with its own checks.
#define QUELBRIN_BRANCH(shape, left, right)                                                                    \
    step_branch##shape: {                                                                                      \
        const bool taken = holds(step->relation, QUELBRIN_GET_##left(step->aSpace, step->a),                   \
                                 QUELBRIN_GET_##right(step->bSpace, step->b));                                 \
        in = code + (taken ? step->target : step->otherwise);                                                  \
        QUELBRIN_GO_ON(taken ? step->targetRun : step->otherwiseRun);                                          \
    }
    // A comparison's operands: two words, a word and a constant, or either
    // beside the accumulator.
#define QUELBRIN_COMPARISON_SHAPES(X) X(MM, M, M) X(MK, M, K) X(MA, M, A) X(AM, A, M) X(AK, A, K)
    QUELBRIN_COMPARISON_SHAPES(QUELBRIN_BRANCH)
#undef QUELBRIN_BRANCH
    // A run left before its end, at leave below: out of line, since it is
    // taken once a loop or in a fault.
#define QUELBRIN_LEAVE() goto leave
#define QUELBRIN_EXIT(shape, left, right)                                                                 \
    step_exit##shape:                                                                                     \
        if (holds(step->relation, QUELBRIN_GET_##left(step->aSpace, step->a),                             \
                  QUELBRIN_GET_##right(step->bSpace, step->b))) {                                         \
            QUELBRIN_LEAVE();                                                                             \
        }                                                                                                 \
        QUELBRIN_NEXT_STEP();
    QUELBRIN_COMPARISON_SHAPES(QUELBRIN_EXIT)
#undef QUELBRIN_EXIT
#undef QUELBRIN_COMPARISON_SHAPES
    step_exitIfZeroM:
        // Goes out when the word is 0 and on to the next step otherwise; the step's target says
        // where the program continues.
        if (QUELBRIN_GET_M(step->aSpace, step->a) == 0) QUELBRIN_LEAVE();
        QUELBRIN_NEXT_STEP();
    step_exitIfZeroA:
        if (accumulator == 0) QUELBRIN_LEAVE();
        QUELBRIN_NEXT_STEP();
    // A LOADI, STOREI or local's check leaves for its statement to run on
    // its own through the steps after the run's last that write the words
    // the run has pending to the stack, when it has some.
#define QUELBRIN_LEAVE_SETTLED()                  \
    do {                                          \
        if (step->settling == 0) QUELBRIN_LEAVE(); \
        step += step->settling - 1;               \
        QUELBRIN_NEXT_STEP();                     \
    } while (false)
    // Through the address a frame cell holds: a global's, or the run leaves.
#define QUELBRIN_GLOBAL_AT(into)                                                                   \
    const std::uint32_t into##Index = globalIndex(static_cast<std::uint32_t>(QUELBRIN_GET_M(step->aSpace, step->a))); \
    if (into##Index >= globalCount) QUELBRIN_LEAVE_SETTLED();                                      \
    std::uint32_t* const into = globalWords + into##Index;
    // Only addresses of globals are handled inside a run. One in the stack needs the frames and
    // the stored registers, so the run is left and the statement looks it up by itself.
    step_loadIndirectA: {
        QUELBRIN_GLOBAL_AT(word);
        accumulator = *word;
        QUELBRIN_NEXT_STEP();
    }
    step_loadIndirectM: {
        QUELBRIN_GLOBAL_AT(word);
        QUELBRIN_PUT_M(step->dSpace, step->d, *word);
        QUELBRIN_NEXT_STEP();
    }
// One handler for each place the value may be in; the address comes from the first operand in all
// three.
#define QUELBRIN_STORE_INDIRECT(shape)                                                     \
    step_storeIndirect##shape: {                                                           \
        QUELBRIN_GLOBAL_AT(word);                                                          \
        *word = static_cast<std::uint32_t>(QUELBRIN_GET_##shape(step->bSpace, step->b));   \
        QUELBRIN_NEXT_STEP();                                                              \
    }
    QUELBRIN_STORE_INDIRECT(M)
    QUELBRIN_STORE_INDIRECT(K)
    QUELBRIN_STORE_INDIRECT(A)
#undef QUELBRIN_STORE_INDIRECT
#undef QUELBRIN_GLOBAL_AT
    step_leave: QUELBRIN_LEAVE();
    step_checkWritten:
        // Leaving lets the statement run alone and report the local by name. The count is tried
        // first, so once no local is unwritten the mark is not looked at.
        if (unwrittenLocals != 0 && fresh[bp + static_cast<std::uint32_t>(step->a) - 1]) QUELBRIN_LEAVE_SETTLED();
        QUELBRIN_NEXT_STEP();
    // Clears one local's mark at this point of the run and not at its entry.
    step_mark:
        if (unwrittenLocals != 0) markWritten(bp + static_cast<std::uint32_t>(step->a) - 1);
        QUELBRIN_NEXT_STEP();
#undef QUELBRIN_LEAVE_SETTLED
#undef QUELBRIN_LEAVE
    // The statements after the step that leaves, counted at the entry, did
    // not run.
    leave:
        // If 10 statements were counted and 4 of them lie after this step, 6 stay counted, as they
        // would be one by one.
        steps -= static_cast<std::uint32_t>(step->uncounted);
        in = code + step->target;
        QUELBRIN_GO_ON(step->targetRun);
    // A JMC whose tested word is in memory; the accumulator's version follows. Both outcomes have
    // a target and possibly a chained run.
    step_jumpIfZeroM: {
        const bool taken = QUELBRIN_GET_M(step->aSpace, step->a) == 0;
        in = code + (taken ? step->target : step->otherwise);
        QUELBRIN_GO_ON(taken ? step->targetRun : step->otherwiseRun);
    }
    step_jumpIfZeroA: {
        const bool taken = accumulator == 0;
        in = code + (taken ? step->target : step->otherwise);
        QUELBRIN_GO_ON(taken ? step->targetRun : step->otherwiseRun);
    }
    // The end of a run that has one way on, so no condition is tested.
    step_go:
        in = code + step->target;
        QUELBRIN_GO_ON(step->targetRun);
#undef QUELBRIN_ENTER_RUN
#undef QUELBRIN_ENTER_CHAINED
#undef QUELBRIN_START_STEPS
#undef QUELBRIN_GO_ON
#undef QUELBRIN_NEXT_STEP
#undef QUELBRIN_GET_M
#undef QUELBRIN_GET_K
#undef QUELBRIN_GET_A
#undef QUELBRIN_PUT_M
#undef QUELBRIN_PUT_A
#undef QUELBRIN_DISPATCH
#undef QUELBRIN_FINISH
#undef QUELBRIN_FINISH_AT
#undef QUELBRIN_SYNC
#undef QUELBRIN_PC
#undef QUELBRIN_ONE_BY_ONE
#undef QUELBRIN_STOP
#undef QUELBRIN_ROOM
#undef QUELBRIN_NEEDS
#undef QUELBRIN_PUSHES
#undef QUELBRIN_CELL
#undef QUELBRIN_POINTER
#undef QUELBRIN_INTERRUPTIBLE
#undef QUELBRIN_JUMPED
}

// Lists the words the running part has pushed, the top one first. Its locals, its links and the
// frames of its callers are left out.
std::vector<Word> MachineState::stackWords(std::size_t most) const {
    std::vector<Word> shown;
    // `word` counts from 1, so that the loop can end at floor without an index below 0.
    for (std::uint32_t word = sp; word > floor && shown.size() < most; --word) {
        shown.push_back({addressOfWord(word - 1), static_cast<std::int32_t>(stack[word - 1]), true});
    }
    return shown;
}

// Innermost call first, at most `most` of them. The main program has no entry.
std::vector<FrameView> MachineState::frameViews(std::size_t most) const {
    std::vector<FrameView> shown;
    for (std::size_t frame = calls; frame-- > 0 && shown.size() < most;) {
        const Frame& call = calling[frame];
        FrameView view;
        view.routine = call.routine;
        view.callAt = call.callAt;
        view.returnsTo = call.callAt + 1;
        // Only the innermost call can be waiting for its INIT. It is shown with its call alone,
        // for its ebp and cells do not exist yet.
        view.entered = !(entering && frame + 1 == calls);
        if (view.entered) {
            const std::uint32_t frameBp = bpOf(frame);
            view.ebp = addressOfWord(frameBp - 1);
            view.stackWords = frameBp;
            // In the order of the cells, from local 1. The last field tells whether the local has
            // been written, as the zero stored in it by the INIT would mislead.
            for (std::uint32_t word = frameBp; word < floorOf(frame); ++word) {
                view.locals.push_back({addressOfWord(word), static_cast<std::int32_t>(stack[word]), unwritten[word] == 0});
            }
            // From parameter -2, just under the links, down to the first word pushed. With a bp of
            // 12 and cellLow 8 this visits words 9 and 8.
            for (std::uint32_t word = frameBp - 2; word-- > cellLowOf(frame);) {
                view.arguments.push_back({addressOfWord(word), static_cast<std::int32_t>(stack[word]), true});
            }
        }
        shown.push_back(std::move(view));
    }
    return shown;
}

Machine::Machine(const Program& program, MachineInput& input, OutputWriter& output)
    : state_(std::make_unique<MachineState>(program, input, output)) {}

// Defined here, where MachineState is a complete type, as the owning pointer needs that to delete
// it.
Machine::~Machine() = default;

Stop Machine::run(const RunLimits& limits) { return state_->run(limits); }

void Machine::sendEachLine(bool each) { state_->sendEachLine = each; }

void Machine::setBreakpoint(std::int32_t statement, bool set) { state_->setBreakpoint(statement, set); }

// Gives the first statement on the line, or nothing when no statement begins there, as on a blank
// line.
std::optional<std::int32_t> Machine::statementAtLine(std::int32_t line) const {
    const std::vector<Place>& places = state_->program_.places;
    // The last place is the end's, after the last statement.
    const auto statements = places.end() - 1;
    const auto found = std::find_if(places.begin(), statements, [&](const Place& place) { return place.line == line; });
    if (found == statements) return std::nullopt;
    return static_cast<std::int32_t>(found - places.begin());
}

std::int32_t Machine::nextStatement() const { return state_->pc; }

// Right after a fault too, since pc is then moved to the statement at fault.
Place Machine::place() const { return state_->program_.places[static_cast<std::size_t>(state_->pc)]; }

bool Machine::finished() const { return state_->status != MachineRegisters::Status::running; }

const Fault& Machine::fault() const { return state_->fault; }

std::uint64_t Machine::statementsRun() const { return state_->steps; }
std::uint64_t Machine::valuesWritten() const { return state_->valuesWritten; }
std::int32_t Machine::lastWritten() const { return state_->lastWritten; }

std::vector<Word> Machine::stack(std::size_t most) const { return state_->stackWords(most); }

// Taking the smaller of the two gives 0 where a plain difference would wrap.
std::uint32_t Machine::stackPushed() const { return state_->sp - std::min(state_->floor, state_->sp); }

std::vector<Word> Machine::globals() const {
    std::vector<Word> shown;
    shown.reserve(state_->globals.size());
    for (std::size_t index = 0; index < state_->globals.size(); ++index) {
        shown.push_back({globalBase + 4 * static_cast<std::uint32_t>(index),
                         static_cast<std::int32_t>(state_->globals[index]), true});
    }
    return shown;
}

std::vector<FrameView> Machine::frames(std::size_t most) const { return state_->frameViews(most); }

std::size_t Machine::callsInProgress() const { return state_->calls; }

// The argument has to be less than callsInProgress(). With 3 calls, 0 gives entry 2, the
// innermost, and 2 gives entry 0.
std::int32_t Machine::callAt(std::size_t innermostFirst) const {
    return state_->calling[state_->calls - 1 - innermostFirst].callAt;
}

// A copy that shares nothing with the machine, so it stays valid while the machine runs on.
// Breakpoints are not part of it.
std::shared_ptr<const Machine::Snapshot> Machine::snapshot() const {
    auto taken = std::make_shared<Snapshot>();
    MachineRegisters& registers = taken->registers;
    const MachineState& state = *state_;
    registers.globals = state.globals;
    // Only the words below sp, with their marks, and the calls in progress are copied. What lies
    // beyond is spare room, and leaving it out keeps snapshots small.
    registers.stack.assign(state.stack.begin(), state.stack.begin() + state.sp);
    registers.unwritten.assign(state.unwritten.begin(), state.unwritten.begin() + state.sp);
    registers.calling.assign(state.calling.begin(),
                            state.calling.begin() + static_cast<std::ptrdiff_t>(state.calls));
    registers.calls = state.calls;
    registers.entering = state.entering;
    registers.promptShown = state.promptShown;
    registers.unwrittenLocals = state.unwrittenLocals;
    registers.sp = state.sp;
    registers.bp = state.bp;
    registers.floor = state.floor;
    registers.cellLow = state.cellLow;
    registers.pc = state.pc;
    registers.steps = state.steps;
    registers.status = state.status;
    registers.fault = state.fault;
    taken->inputPosition = state.input_.position();
    taken->outputLength = state.output_.position();
    return taken;
}

// Puts the machine back, but not the output already written; outputLength() tells the caller how
// much there was at that moment.
bool Machine::restore(const Snapshot& snapshot) {
    MachineState& state = *state_;
    // Done first, so that an input that cannot go back leaves the machine as it was.
    if (!state.input_.seek(snapshot.inputPosition)) return false;
    const MachineRegisters& registers = snapshot.registers;
    state.globals = registers.globals;
    // A snapshot may hold just a few words, so the stack gets at least its starting size again.
    // Both arrays are filled with zeros first, which leaves no stale mark above sp.
    const std::size_t room = std::max<std::size_t>(registers.stack.size(), firstStackWords);
    state.stack.assign(room, 0);
    state.unwritten.assign(room, 0);
    std::copy(registers.stack.begin(), registers.stack.end(), state.stack.begin());
    std::copy(registers.unwritten.begin(), registers.unwritten.end(), state.unwritten.begin());
    // Holds the calls in progress with nothing to spare, so the next CALL makes new room.
    state.calling = registers.calling;
    state.calls = registers.calls;
    state.entering = registers.entering;
    state.promptShown = registers.promptShown;
    state.unwrittenLocals = registers.unwrittenLocals;
    state.sp = registers.sp;
    state.bp = registers.bp;
    state.floor = registers.floor;
    state.cellLow = registers.cellLow;
    state.pc = registers.pc;
    state.steps = registers.steps;
    state.status = registers.status;
    state.fault = registers.fault;
    return true;
}

std::uint64_t Machine::outputLength(const Snapshot& snapshot) { return snapshot.outputLength; }

std::uint64_t Machine::statementsRun(const Snapshot& snapshot) { return snapshot.registers.steps; }

// A stack word counts 5 bytes: 4 for its value and 1 for its mark. 1000 live words come to 5000.
// The store's budget is kept in this measure.
std::size_t Machine::sizeInBytes(const Snapshot& snapshot) {
    const MachineRegisters& registers = snapshot.registers;
    return sizeof snapshot + registers.globals.size() * 4 + registers.stack.size() * 5 +
           registers.calling.size() * sizeof(Frame) + registers.fault.text.size();
}

// Adds the machine's present state as the newest snapshot, and returns false when it could not fit
// even alone.
bool SnapshotStore::keep(const Machine& machine) {
    std::shared_ptr<const Machine::Snapshot> taken = machine.snapshot();
    const std::size_t size = Machine::sizeInBytes(*taken);
    // Decided before anything is dropped, so a snapshot that is too large costs none of those
    // kept.
    if (size > budget_) return false;
    // After going back, snapshots of a later time would stand before this one. Dropping them keeps
    // the list in order of statements run, on which the search below relies.
    dropAfter(Machine::statementsRun(*taken));
    // The older half thinned, every other one dropped, until it fits.
    while (bytes_ + size > budget_) {
        // Thinning cannot help with a single snapshot left. Without it the new one fits, as its
        // size was compared with the budget above.
        if (kept_.size() <= 1) {
            kept_.clear();
            bytes_ = 0;
            break;
        }
        // Too few for an older half to thin: the oldest goes.
        const bool fewAfterAll = kept_.size() < 4;
        // The sum of bytes is built anew along with the list, so the two agree after each pass. A
        // pass drops at least one snapshot, so the loop comes to an end.
        std::vector<std::shared_ptr<const Machine::Snapshot>> thinned;
        bytes_ = 0;
        for (std::size_t index = 0; index < kept_.size(); ++index) {
            // Of 8 snapshots, 1 and 3 go and 0, 2, 4, 5, 6 and 7 stay; of 3, only 0 goes. Recent
            // moments thus stay close together while older ones grow sparse.
            if (fewAfterAll ? index == 0 : index < kept_.size() / 2 && index % 2 == 1) continue;
            bytes_ += Machine::sizeInBytes(*kept_[index]);
            thinned.push_back(std::move(kept_[index]));
        }
        kept_ = std::move(thinned);
    }
    bytes_ += size;
    kept_.push_back(std::move(taken));
    return true;
}

// Searches from the newest back, so the first match is the nearest, from which the fewest
// statements have to be run again. Null when all are later or none is kept.
std::shared_ptr<const Machine::Snapshot> SnapshotStore::latestAtOrBefore(std::uint64_t statementsRun) const {
    for (std::size_t index = kept_.size(); index-- > 0;) {
        if (Machine::statementsRun(*kept_[index]) <= statementsRun) return kept_[index];
    }
    return nullptr;
}

// Removes from the end until one is early enough, which suffices because the list is in order. A
// snapshot at exactly `statementsRun` stays.
void SnapshotStore::dropAfter(std::uint64_t statementsRun) {
    while (!kept_.empty() && Machine::statementsRun(*kept_.back()) > statementsRun) {
        bytes_ -= Machine::sizeInBytes(*kept_.back());
        kept_.pop_back();
    }
}

}  // namespace quelbrin::run
