/*
 * Drives one machine forwards and backwards and turns its state into windows for display. Controls
 * that go forward first record the globals, then run through advance(), which cuts the run into
 * stretches so that snapshots can be taken between them, and end in finish(), which flushes the
 * output. Controls that go back pass through goBackTo(), which restores or rebuilds the machine
 * and runs it on with the stops disarmed. Both directions share the breakpoint table, mirrored in
 * the machine only while armed_ is true, and the snapshot schedule.
 */
#include "run/debugger.hpp"

#include <algorithm>
#include <utility>

#include "fixed_text.hpp"
#include "run/fault_report.hpp"
#include "statements/operand_forms.hpp"

namespace quelbrin::run {

namespace {

// The fewest statements between two snapshots; more when a snapshot is
// big, so that taking them costs a small share of the run, and running on
// from one stays as short as copying it.
constexpr std::uint64_t shortestInterval = 1u << 16;

// Where the main program's ebp points: at the word its INIT pushed, the
// second of the stack.
constexpr std::uint32_t mainEbp = stackTop - 8;

// Testing b against the room left above a avoids the wrap itself: an unlimited run asked for at
// count 5 gets the target UINT64_MAX, not 4, which would already lie behind it.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

}  // namespace

// The machine must exist before the first snapshot is tried. With lastKept_ and interval_ both 0
// that one is due at once, at count 0, which is what lets restart() restore instead of rebuild.
Debugger::Debugger(Program program, std::size_t snapshotBudget)
    : program_(std::move(program)), writer_(output_, 64 * 1024), snapshots_(snapshotBudget),
      breakpoints_(program_.code.size(), 0) {
    startAfresh();
    keepSnapshotWhenDue();
    globalsBefore_.assign(static_cast<std::size_t>(program_.globals), 0);
}

Debugger::~Debugger() = default;

// The old machine goes first because it was built on the input replaced next. The writer is
// flushed before the text is cleared, or bytes still buffered from the old run would turn up in
// the new output. A new machine has no breakpoints set, so armed_ must drop to false for arm() to
// set them again.
void Debugger::startAfresh() {
    machine_.reset();
    input_ = std::make_unique<MachineInput>();
    input_->add(fed_);
    if (inputEnded_) input_->close();
    writer_.flush();
    output_.text.clear();
    machine_ = std::make_unique<Machine>(program_, *input_, writer_);
    armed_ = false;
}

void Debugger::flushOutput() { writer_.flush(); }

// lastKept_ is not moved back when the session goes back, so statements run a second time take no
// snapshots until they pass the last one tried.
void Debugger::keepSnapshotWhenDue() {
    const std::uint64_t now = machine_->statementsRun();
    if (now < nextSnapshot()) return;
    lastKept_ = now;
    // Buffered bytes must reach the text first, since its length is recorded below as the place to
    // cut when this snapshot is restored.
    flushOutput();
    if (!snapshots_.keep(*machine_)) {
        interval_ = std::max(shortestInterval, 2 * interval_);  // too big for the budget: fewer tries
        return;
    }
    const std::shared_ptr<const Machine::Snapshot> kept = snapshots_.latestAtOrBefore(now);
    // The wait grows with the snapshot: one of 1,048,576 bytes puts the next that many statements
    // away, while one of 1,000 bytes still waits 65,536.
    interval_ = std::max<std::uint64_t>(shortestInterval, Machine::sizeInBytes(*kept));
    outputAt_.erase(outputAt_.upper_bound(now), outputAt_.end());
    outputAt_[now] = output_.text.size();
}

bool Debugger::isBreakpoint(std::int32_t statement) const {
    return statement >= 0 && static_cast<std::size_t>(statement) < breakpoints_.size() &&
           breakpoints_[static_cast<std::size_t>(statement)] != 0;
}

// The machine stops at the session's breakpoints and the control's own
// stop only while they are armed: a run that goes back runs past them.
void Debugger::setTemporary(std::int32_t statement) {
    if (statement == temporary_) return;
    // The old stop is taken out of the machine only if the session has no breakpoint of its own on
    // that statement; otherwise clearing it would lose the user's breakpoint.
    if (armed_ && temporary_ >= 0 && !isBreakpoint(temporary_)) machine_->setBreakpoint(temporary_, false);
    temporary_ = statement;
    if (armed_ && temporary_ >= 0) machine_->setBreakpoint(temporary_, true);
}

// Copies the whole table into the machine or takes it out again, and does nothing when the state
// is already right. While armed, setTemporary() and setBreakpoint() must therefore pass on their
// own changes.
void Debugger::arm(bool atBreakpoints) {
    if (armed_ == atBreakpoints) return;
    for (std::size_t statement = 0; statement < breakpoints_.size(); ++statement) {
        const auto at = static_cast<std::int32_t>(statement);
        if (breakpoints_[statement] != 0 || at == temporary_) machine_->setBreakpoint(at, atBreakpoints);
    }
    armed_ = atBreakpoints;
}

Stop Debugger::advance(std::uint64_t steps, bool atBreakpoints) {
    arm(atBreakpoints);
    const std::uint64_t target = saturatingAdd(machine_->statementsRun(), steps);
    for (bool resumed = false;; resumed = true) {
        const std::uint64_t now = machine_->statementsRun();
        // A run resumed after a snapshot does not stop where it starts.
        if (resumed && atBreakpoints &&
            (isBreakpoint(machine_->nextStatement()) || machine_->nextStatement() == temporary_)) {
            return Stop::breakpoint;
        }
        std::uint64_t limit = target - now;
        // With the last snapshot at 0 and an interval of 65,536, a request for 100,000 statements
        // runs 65,536, tries a snapshot, then runs the other 34,464.
        if (nextSnapshot() > now) limit = std::min(limit, nextSnapshot() - now);
        const Stop stop = machine_->run({limit, nullptr});
        if (stop != Stop::stepsDone) return stop;
        keepSnapshotWhenDue();
        if (machine_->statementsRun() >= target) return Stop::stepsDone;
    }
}

// The depth tells apart visits to the same statement in a recursive routine: a visit with more
// calls in progress than `depth` is run past. A target of -1 sets no temporary stop.
Stop Debugger::runUntil(std::int32_t target, std::size_t depth) {
    setTemporary(target);
    Stop stop;
    for (;;) {
        stop = advance(UINT64_MAX, true);
        if (stop != Stop::breakpoint) break;
        const std::int32_t next = machine_->nextStatement();
        // The session's own breakpoint is tested before the target, so a stop that is both is
        // reported as a breakpoint, at whatever depth.
        if (isBreakpoint(next)) break;
        if (next == target && machine_->callsInProgress() <= depth) {
            stop = Stop::stepsDone;
            break;
        }
    }
    setTemporary(-1);
    return stop;
}

// Called before anything moves, so that globals() can compare against the values from before this
// control, whichever direction it goes.
void Debugger::beginControl() {
    const std::vector<Word> now = machine_->globals();
    globalsBefore_.resize(now.size());
    std::transform(now.begin(), now.end(), globalsBefore_.begin(), [](const Word& word) { return word.value; });
}

Stop Debugger::finish(Stop stop) {
    flushOutput();
    lastStop_ = stop;
    return stop;
}

Stop Debugger::step() {
    beginControl();
    return finish(advance(1, false));
}

Stop Debugger::stepOver() {
    beginControl();
    const std::int32_t at = machine_->nextStatement();
    if (machine_->finished() || program_.code[static_cast<std::size_t>(at)].op != Op::call) {
        return finish(advance(1, false));
    }
    // For a CALL at statement 7 with 2 calls in progress, this stops at statement 8 once at most 2
    // are; a deeper recursive call reaching 8 with 3 does not end it.
    return finish(runUntil(at + 1, machine_->callsInProgress()));
}

Stop Debugger::stepOut() {
    beginControl();
    const std::size_t calls = machine_->callsInProgress();
    if (calls == 0 || machine_->finished()) return finish(runUntil(-1, 0));
    return finish(runUntil(machine_->callAt(0) + 1, calls - 1));
}

Stop Debugger::continueRun() {
    beginControl();
    return finish(runUntil(-1, 0));
}

std::optional<Stop> Debugger::runToLine(std::int32_t line) {
    const std::optional<std::int32_t> statement = machine_->statementAtLine(line);
    // Returning before beginControl() leaves the marks on changed globals as they were when the
    // line has no statement.
    if (!statement) return std::nullopt;
    beginControl();
    return finish(runUntil(*statement, SIZE_MAX));
}

// Going to 70,000 with snapshots at 0 and 65,536 restores the later one and runs 4,464 statements.
// Without a usable snapshot the run starts from 0 with all the input fed so far. The result is
// false if the run stops short of `count`.
bool Debugger::goBackTo(std::uint64_t count) {
    const std::shared_ptr<const Machine::Snapshot> from = snapshots_.latestAtOrBefore(count);
    // Must come before the cut below: bytes still in the writer belong to the state being left and
    // would otherwise be appended after the text was shortened.
    flushOutput();
    if (from && machine_->restore(*from)) {
        output_.text.resize(outputAt_.at(Machine::statementsRun(*from)));
    } else {
        startAfresh();
    }
    advance(count - machine_->statementsRun(), false);
    flushOutput();
    return machine_->statementsRun() == count;
}

bool Debugger::stepBack() {
    beginControl();
    const std::uint64_t now = machine_->statementsRun();
    const bool wasFinished = machine_->finished();
    if (now == 0 && !wasFinished) return false;
    lastStop_ = Stop::stepsDone;
    // The statement that ended the run or faulted may not count: then the
    // state before it has the same count.
    if (wasFinished && goBackTo(now) && !machine_->finished()) return true;
    return goBackTo(now - 1);
}

// With the session at 70,000 and snapshots at 0 and 65,536, counts 65,536 to 69,999 are searched
// first, then 0 to 65,535. The end is left out, so a breakpoint the session now stands at is not
// found again.
bool Debugger::backToBreakpoint() {
    beginControl();
    const std::uint64_t now = machine_->statementsRun();
    // Each earlier stretch between snapshots is run again, latest first,
    // noting the stops before a breakpoint in it.
    std::uint64_t end = now;
    std::optional<std::uint64_t> found;
    while (!found && end > 0) {
        const std::shared_ptr<const Machine::Snapshot> from = snapshots_.latestAtOrBefore(end - 1);
        const std::uint64_t start = from ? Machine::statementsRun(*from) : 0;
        goBackTo(start);
        std::vector<std::uint64_t> hits;
        // Checked by hand because a run does not stop at the statement it starts from.
        if (isBreakpoint(machine_->nextStatement())) hits.push_back(start);
        while (machine_->statementsRun() < end && !machine_->finished()) {
            const Stop stop = advance(end - machine_->statementsRun(), true);
            if (stop != Stop::breakpoint) break;
            if (machine_->statementsRun() < end) hits.push_back(machine_->statementsRun());
        }
        // Hits are gathered in running order, so the last is the nearest one before the end of the
        // stretch.
        if (!hits.empty()) found = hits.back();
        // The next lookup asks for a snapshot at or before end - 1, so the stretches move strictly
        // back and the loop ends at 0.
        end = start;
    }
    goBackTo(found.value_or(0));
    lastStop_ = found ? Stop::breakpoint : Stop::stepsDone;
    return found.has_value();
}

void Debugger::restart() {
    beginControl();
    goBackTo(0);
    lastStop_ = Stop::stepsDone;
}

bool Debugger::setBreakpoint(std::int32_t line, bool set) {
    const std::optional<std::int32_t> statement = machine_->statementAtLine(line);
    if (!statement) return false;
    breakpoints_[static_cast<std::size_t>(*statement)] = set ? 1 : 0;
    // When the statement is also the temporary stop, the machine's setting is left alone, as the
    // control in progress still needs it.
    if (armed_ && *statement != temporary_) machine_->setBreakpoint(*statement, set);
    return true;
}

std::vector<std::int32_t> Debugger::breakpointLines() const {
    std::vector<std::int32_t> lines;
    for (std::size_t statement = 0; statement < breakpoints_.size(); ++statement) {
        if (breakpoints_[statement] != 0) lines.push_back(program_.places[statement].line);
    }
    return lines;
}

void Debugger::addInput(std::string_view bytes) {
    // The live input and the kept copy must grow together, or a start afresh would read different
    // bytes and reach a different state.
    fed_ += bytes;
    input_->add(bytes);
}

void Debugger::closeInput() {
    inputEnded_ = true;
    input_->close();
}

std::uint64_t Debugger::statementCount() const { return machine_->statementsRun(); }
std::int32_t Debugger::nextStatement() const { return machine_->nextStatement(); }
std::int32_t Debugger::currentLine() const { return machine_->place().line; }
bool Debugger::finished() const { return machine_->finished(); }
const Fault& Debugger::fault() const { return machine_->fault(); }
void Debugger::reportFault(Console& console) const { run::reportFault(*machine_, program_, console); }

std::size_t Debugger::stackSize() const {
    std::size_t words = machine_->stackPushed();
    for (const FrameView& frame : machine_->frames()) {
        // The 2 stands for the saved ebp and the return address: an entered frame with 3 locals
        // and 2 arguments adds 7 words.
        if (frame.entered) words += frame.locals.size() + 2 + frame.arguments.size();
    }
    return words;
}

std::vector<StackEntry> Debugger::stack(std::size_t first, std::size_t most) const {
    const std::size_t wanted = saturatingAdd(first, most) > SIZE_MAX ? SIZE_MAX : first + most;
    std::vector<StackEntry> words;
    auto add = [&](Word word, WordRole role, std::int32_t part, std::int32_t frame, std::int32_t cell) {
        if (words.size() < wanted) words.push_back({word, role, part, frame, cell});
    };
    // An entered frame holds two words per call at least, so this many
    // frames cover the window.
    const std::vector<FrameView> frames = machine_->frames(wanted / 2 + 3);
    // The first entered frame from `index` outward: the part that runs
    // there, and its ebp.
    auto enteredFrom = [&](std::size_t index) -> const FrameView* {
        for (; index < frames.size(); ++index) {
            if (frames[index].entered) return &frames[index];
        }
        return nullptr;
    };
    auto partOf = [&](std::size_t index) {
        const FrameView* frame = enteredFrom(index);
        return frame ? frame->routine : mainPart;
    };
    const std::int32_t running = partOf(0);
    // Frame -1 marks these as no frame's cells; the cell number 0 alone would look like a saved
    // ebp.
    for (const Word& word : machine_->stack(wanted)) add(word, WordRole::pushed, running, -1, 0);
    for (std::size_t index = 0; index < frames.size() && words.size() < wanted; ++index) {
        const FrameView& frame = frames[index];
        if (!frame.entered) continue;
        const auto at = static_cast<std::int32_t>(index);
        // Locals go last to first because the list runs from the top of the stack down: with 3
        // locals the cells come out as 3, 2, 1, then 0 and -1, then the arguments from -2.
        for (std::size_t local = frame.locals.size(); local-- > 0;) {
            add(frame.locals[local], WordRole::local, frame.routine, at, static_cast<std::int32_t>(local + 1));
        }
        const std::int32_t outer = partOf(index + 1);
        const FrameView* caller = enteredFrom(index + 1);
        const std::uint32_t savedEbp = caller ? caller->ebp : mainEbp;
        add({frame.ebp, static_cast<std::int32_t>(savedEbp), true}, WordRole::savedEbp, frame.routine, at, 0);
        // Statements are spaced 16 apart from codeBase, so a return to statement 9 shows as
        // codeBase + 144.
        const std::uint32_t returnAddress = codeBase + 16 * static_cast<std::uint32_t>(frame.returnsTo);
        add({frame.ebp + 4, static_cast<std::int32_t>(returnAddress), true}, WordRole::returnAddress, frame.routine,
            at, -1);
        for (std::size_t argument = 0; argument < frame.arguments.size(); ++argument) {
            add(frame.arguments[argument], WordRole::argument, outer, at, -2 - static_cast<std::int32_t>(argument));
        }
    }
    // The words were gathered from the top, so those above the window are dropped here; a `first`
    // past the end leaves an empty list.
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(std::min(first, words.size())));
    return words;
}

std::size_t Debugger::globalCount() const { return static_cast<std::size_t>(program_.globals); }

std::vector<GlobalEntry> Debugger::globals(std::size_t first, std::size_t most) const {
    const std::vector<Word> all = machine_->globals();
    std::vector<GlobalEntry> shown;
    for (std::size_t index = first; index < all.size() && shown.size() < most; ++index) {
        // Values are compared, not writes: a global assigned the value it already had is not
        // marked.
        const bool changed = index >= globalsBefore_.size() || globalsBefore_[index] != all[index].value;
        shown.push_back({all[index], changed});
    }
    return shown;
}

std::size_t Debugger::frameCount() const { return machine_->callsInProgress(); }

std::vector<FrameEntry> Debugger::frames(std::size_t first, std::size_t most) const {
    const std::size_t wanted = saturatingAdd(first, most) > SIZE_MAX ? SIZE_MAX : first + most;
    std::vector<FrameEntry> shown;
    const std::vector<FrameView> views = machine_->frames(wanted);
    for (std::size_t index = first; index < views.size(); ++index) {
        const FrameView& view = views[index];
        shown.push_back({view, lineOf(view.routine), lineOf(view.callAt), lineOf(view.returnsTo)});
    }
    return shown;
}

// A call not yet entered has no ebp of its own, so the search moves on to its caller.
std::uint32_t Debugger::ebp() const {
    for (const FrameView& frame : machine_->frames(2)) {
        if (frame.entered) return frame.ebp;
    }
    return mainEbp;
}

std::uint32_t Debugger::esp() const {
    const std::vector<StackEntry> top = stack(0, 1);
    return top.empty() ? mainEbp : top.front().word.address;
}

// Both registers are taken from the whole stack, not the window, so a window further down marks no
// false esp. One word can carry both marks, as when the running routine has no locals and nothing
// pushed.
std::vector<X86Word> Debugger::x86Stack(std::size_t first, std::size_t most) const {
    const std::uint32_t espNow = esp();
    const std::uint32_t ebpNow = ebp();
    std::vector<X86Word> shown;
    for (const StackEntry& entry : stack(first, most)) {
        X86Word word{entry, entry.frame >= 0 ? cellOperand(entry.cell) : std::string(), false, false};
        word.atEsp = entry.word.address == espNow;
        word.atEbp = entry.word.address == ebpNow;
        shown.push_back(std::move(word));
    }
    return shown;
}

std::vector<X86Global> Debugger::x86Globals(std::size_t first, std::size_t most) const {
    std::vector<X86Global> shown;
    for (const GlobalEntry& global : globals(first, most)) {
        // The number comes from the address, so it stays right in a window that starts further on:
        // globalBase + 8 gives 3.
        const std::size_t number = (global.word.address - globalBase) / 4 + 1;
        shown.push_back({std::string(text::globalPrefix) + std::to_string(number), global.word});
    }
    return shown;
}

}  // namespace quelbrin::run
