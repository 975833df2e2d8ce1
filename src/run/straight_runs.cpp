#include "run/straight_runs.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "statements/word_rules.hpp"

namespace quelbrin::run {

namespace {

// Statements a run of the program can start at: the first, those a jump
// names, a routine's INIT and the statement after it, and those a call
// returns to.
std::vector<bool> entries(const std::vector<Instruction>& code) {
    std::vector<bool> entry(code.size(), false);
    if (!entry.empty()) entry[0] = true;
    for (std::size_t index = 0; index < code.size(); ++index) {
        const Instruction& statement = code[index];
        if ((statement.op == Op::jump || statement.op == Op::jumpIfZero) && statement.operand >= 1) {
            entry[static_cast<std::size_t>(statement.operand - 1)] = true;
        }
        if (statement.op == Op::call) {
            const auto routine = static_cast<std::size_t>(statement.operand - 1);
            entry[routine] = true;
            if (routine + 1 < code.size()) entry[routine + 1] = true;
            if (index + 1 < code.size()) entry[index + 1] = true;
        }
    }
    return entry;
}

// The relations a comparison tests, as bits of (a > b) - (a < b) + 1.
std::optional<std::uint8_t> relationOf(Op op) {
    constexpr std::uint8_t less = 1, equal = 2, greater = 4;
    switch (op) {
        case Op::equal: return equal;
        case Op::greater: return greater;
        case Op::less: return less;
        case Op::greaterOrEqual: return greater | equal;
        case Op::lessOrEqual: return less | equal;
        case Op::notEqual: return less | greater;
        default: return std::nullopt;
    }
}

// b op a for a op b: less and greater swap.
std::uint8_t mirrored(std::uint8_t relation) {
    return static_cast<std::uint8_t>((relation & 2) | ((relation & 1) << 2) | ((relation & 4) >> 2));
}

// The comparison whose relation is `relation`.
Op comparisonOf(std::uint8_t relation) {
    for (const Op op : {Op::equal, Op::greater, Op::less, Op::greaterOrEqual, Op::lessOrEqual, Op::notEqual}) {
        if (relationOf(op) == relation) return op;
    }
    return Op::equal;
}

std::int32_t folded(Op op, std::int32_t a, std::int32_t b) {
    switch (op) {
        case Op::add: return rules::wrappingSum(a, b);
        case Op::subtract: return rules::wrappingDifference(a, b);
        case Op::multiply: return rules::wrappingProduct(a, b);
        case Op::divide: return rules::quotient(a, b);
        case Op::modulo: return rules::remainder(a, b);
        default: {
            const std::uint8_t relation = *relationOf(op);
            return rules::comparisonResult(((relation >> ((a > b) - (a < b) + 1)) & 1) != 0);
        }
    }
}

// The first of an operation's shapes in StepKind.
StepKind firstShape(Op op) {
    switch (op) {
        case Op::add: return StepKind::add_MMA;
        case Op::subtract: return StepKind::subtract_MMA;
        case Op::multiply: return StepKind::multiply_MMA;
        case Op::equal: return StepKind::equal_MMA;
        case Op::greater: return StepKind::greater_MMA;
        case Op::less: return StepKind::less_MMA;
        case Op::greaterOrEqual: return StepKind::greaterOrEqual_MMA;
        case Op::lessOrEqual: return StepKind::lessOrEqual_MMA;
        case Op::notEqual: return StepKind::notEqual_MMA;
        case Op::divide: return StepKind::divide_MKA;
        default: return StepKind::modulo_MKA;
    }
}

StepKind shifted(StepKind kind, int by) { return static_cast<StepKind>(static_cast<int>(kind) + by); }

// The step that writes its result into a word of memory, for one that
// writes it into the accumulator.
StepKind intoMemory(StepKind kind) {
    switch (kind) {
        case StepKind::moveKA: return StepKind::moveKM;
        case StepKind::moveMA: return StepKind::moveMM;
        case StepKind::addressA: return StepKind::addressM;
        case StepKind::loadIndirectA: return StepKind::loadIndirectM;
        default: break;
    }
    for (const Op op : {Op::add, Op::subtract, Op::multiply, Op::equal, Op::greater, Op::less, Op::greaterOrEqual,
                        Op::lessOrEqual, Op::notEqual}) {
        const int offset = static_cast<int>(kind) - static_cast<int>(firstShape(op));
        if (offset >= 0 && offset < 5) return shifted(kind, 5);
    }
    // DIV and MOD: MKA AKA, then MKM AKM.
    return shifted(kind, 2);
}

bool commutes(Op op) { return op == Op::add || op == Op::multiply || op == Op::equal || op == Op::notEqual; }

bool isPure(Op op) {
    switch (op) {
        case Op::nothing:
        case Op::literal:
        case Op::loadGlobal:
        case Op::loadCell:
        case Op::addressOfGlobal:
        case Op::addressOfCell:
        case Op::storeGlobal:
        case Op::storeCell:
        case Op::writeGlobal:
        case Op::writeCell:
        case Op::add:
        case Op::subtract:
        case Op::multiply:
        case Op::divide:
        case Op::modulo:
            return true;
        default: return relationOf(op).has_value();
    }
}

// A value the run has pushed, as the decoder follows it.
struct Value {
    enum class Source : std::uint8_t { memory, constant, accumulator } source = Source::constant;
    Space space = Space::global;
    std::int32_t value = 0;  // the constant, or the offset in `space`

    bool is(Source other) const { return source == other; }
    bool sameWord(Space otherSpace, std::int32_t offset) const {
        return source == Source::memory && space == otherSpace && value == offset;
    }
};

using Source = Value::Source;

Value constant(std::int32_t number) { return {Source::constant, Space::global, number}; }
Value word(Space space, std::int32_t offset) { return {Source::memory, space, offset}; }
Value accumulator() { return {Source::accumulator, Space::global, 0}; }

// 0 for M, 1 for K, 2 for A: the letters of the shapes.
int letter(const Value& value) {
    return value.is(Source::memory) ? 0 : value.is(Source::constant) ? 1 : 2;
}

// Builds one run from its first statement on.
class RunBuilder {
public:
    // `leaving`: a JMC with statements of the run after it leaves the run
    // when it jumps, instead of ending it.
    RunBuilder(const std::vector<Instruction>& code, const std::vector<bool>& entry, std::size_t first, bool leaving)
        : code_(code), entry_(entry), first_(first), leaving_(leaving) {}

    // The statements taken; the steps and cells are then the run's.
    std::size_t build();
    bool leavesEarly() const { return !exits_.empty(); }
    // The run's own steps, up to its last; those after it settle the
    // stack for a LOADI or STOREI that leaves.
    std::size_t ownSteps() const { return endStep_ + 1; }
    std::vector<Step> steps;
    std::vector<CellUse> cells;
    std::int32_t lowest = 0, highest = 0;

private:
    // How many statements from `index` on were taken into the run: 0 (and
    // nothing emitted) when it cannot take them; `ends` is set when they
    // ended the run.
    std::size_t take(std::size_t index, bool& ends);
    std::size_t takeArithmetic(std::size_t index, Op op, bool& ends);
    std::size_t takeJump(std::size_t index, std::optional<std::uint8_t> relation, bool& ends);
    std::size_t takeIndirect(std::size_t index);
    void endWith(Step last);
    // Writes the words pushed so far where the stack holds them.
    void settle();
    // For the step made next, which may leave the run: settles now, or
    // keeps the words pending and settles only when it leaves, where
    // nothing pending is in the accumulator (which a LOADI writes, and the
    // run's last step may take for the stack) or, for a STOREI, in a global
    // (which it may write).
    void settleOnLeaving(bool storing);
    // The steps settle would make, leaving the words pending.
    std::vector<Step> settling() const;
    bool canKeepPending(bool storing) const;

    Value pop();
    void push(const Value& value);
    std::int32_t top() const { return base_ + static_cast<std::int32_t>(stack_.size()); }
    // Temporaries the next statement may need for what it moves aside.
    bool hasTemporaries(int count) const { return temporaries_ + count <= mostTemporaries; }
    // Moves what the stack holds in the accumulator, or in the word given,
    // to temporaries, before the accumulator or that word is written.
    void setAside(std::optional<std::pair<Space, std::int32_t>> written);
    int toSetAside(std::optional<std::pair<Space, std::int32_t>> written) const;
    void move(const Value& from, Space space, std::int32_t offset);
    void useCell(std::int32_t cell, bool writing);
    // A cell the statement at `index` reads: a local read first once the
    // run may have left is checked written by a step there.
    void readCell(std::int32_t cell, std::size_t index);
    std::optional<std::pair<Space, std::int32_t>> storedWord(std::size_t index) const;
    bool inRun(std::size_t index) const {
        return index < code_.size() && index - first_ < 255 && (index == first_ || !entry_[index]);
    }

    const std::vector<Instruction>& code_;
    const std::vector<bool>& entry_;
    std::size_t first_;
    bool leaving_;
    // The steps that leave the run, and the statement after each.
    std::vector<std::pair<std::size_t, std::size_t>> exits_;
    // A step that may leave and the steps that settle the stack when it
    // does, placed after the run's last step.
    std::vector<std::pair<std::size_t, std::vector<Step>>> settlings_;
    std::size_t endStep_ = 0;
    std::vector<Value> stack_;  // from position base_ up, relative to the entry's top
    std::int32_t base_ = 0;
    int temporaries_ = 0;
    std::size_t accumulatorStep_ = 0;  // the step that wrote the accumulator last
};

Value RunBuilder::pop() {
    if (stack_.empty()) {
        lowest = std::min(lowest, --base_);
        return word(Space::stack, base_);
    }
    const Value value = stack_.back();
    stack_.pop_back();
    return value;
}

void RunBuilder::push(const Value& value) {
    stack_.push_back(value);
    highest = std::max(highest, top());
}

int RunBuilder::toSetAside(std::optional<std::pair<Space, std::int32_t>> written) const {
    return static_cast<int>(std::count_if(stack_.begin(), stack_.end(), [&](const Value& value) {
        return value.is(Source::accumulator) || (written && value.sameWord(written->first, written->second));
    }));
}

void RunBuilder::setAside(std::optional<std::pair<Space, std::int32_t>> written) {
    for (Value& value : stack_) {
        if (value.is(Source::accumulator) || (written && value.sameWord(written->first, written->second))) {
            const std::int32_t temporary = temporaries_++;
            move(value, Space::temporary, temporary);
            value = word(Space::temporary, temporary);
        }
    }
}

void RunBuilder::move(const Value& from, Space space, std::int32_t offset) {
    Step step;
    step.kind = from.is(Source::memory) ? StepKind::moveMM : from.is(Source::constant) ? StepKind::moveKM : StepKind::moveAM;
    step.aSpace = from.space;
    step.a = from.value;
    step.dSpace = space;
    step.d = offset;
    steps.push_back(step);
}

void RunBuilder::useCell(std::int32_t cell, bool writing) {
    auto use = std::find_if(cells.begin(), cells.end(), [&](const CellUse& known) { return known.cell == cell; });
    if (use == cells.end()) {
        cells.push_back({cell, false, false});
        use = cells.end() - 1;
    }
    if (writing && cell >= 1 && !use->written) {
        if (exits_.empty()) {
            use->markedAtEntry = true;
        } else {
            Step mark;
            mark.kind = StepKind::mark;
            mark.a = cell;
            steps.push_back(mark);
        }
    }
    if (writing) use->written = true;
    else if (!use->written) use->readFirst = true;
}

void RunBuilder::readCell(std::int32_t cell, std::size_t index) {
    const auto known = std::find_if(cells.begin(), cells.end(), [&](const CellUse& use) { return use.cell == cell; });
    if (cell >= 1 && !exits_.empty() && known == cells.end()) {
        // Leaving here, the statement finds the stack as it would have.
        settleOnLeaving(false);
        Step check;
        check.kind = StepKind::checkWritten;
        check.a = cell;
        check.target = static_cast<std::int32_t>(index);
        check.moves = top();
        exits_.emplace_back(steps.size(), index);
        steps.push_back(check);
        cells.push_back({cell, false, true, false, true});
        return;
    }
    useCell(cell, false);
}

// The word a STORE at `index` writes, if it is one the run can take.
std::optional<std::pair<Space, std::int32_t>> RunBuilder::storedWord(std::size_t index) const {
    if (!inRun(index)) return std::nullopt;
    const Instruction& statement = code_[index];
    if (statement.op == Op::storeGlobal) return std::pair{Space::global, statement.operand};
    if (statement.op == Op::storeCell) return std::pair{Space::frame, statement.operand};
    return std::nullopt;
}

std::size_t RunBuilder::takeArithmetic(std::size_t index, Op op, bool& ends) {
    if (relationOf(op) && inRun(index + 1) && code_[index + 1].op == Op::jumpIfZero) {
        return takeJump(index, relationOf(op), ends);
    }
    const bool division = op == Op::divide || op == Op::modulo;
    if (division) {
        // Only a constant divisor that cannot fault: the others keep their check.
        if (stack_.empty() || !stack_.back().is(Source::constant) || rules::divisorCanFault(stack_.back().value)) {
            return 0;
        }
    }
    std::optional<std::pair<Space, std::int32_t>> into = storedWord(index + 1);
    if (!hasTemporaries(toSetAside(into) + 1)) return 0;
    Value b = pop();
    Value a = pop();
    if (a.is(Source::constant) && b.is(Source::constant)) {
        push(constant(folded(op, a.value, b.value)));
        return 1;
    }
    if (a.is(Source::constant)) {
        if (commutes(op)) {
            std::swap(a, b);
        } else if (relationOf(op)) {
            std::swap(a, b);
            op = comparisonOf(mirrored(*relationOf(op)));
        } else {
            // K - x: the constant goes to the accumulator first.
            if (b.is(Source::accumulator)) {
                const std::int32_t temporary = temporaries_++;
                move(b, Space::temporary, temporary);
                b = word(Space::temporary, temporary);
            }
            setAside(std::nullopt);
            Step load;
            load.kind = StepKind::moveKA;
            load.a = a.value;
            steps.push_back(load);
            a = accumulator();
        }
    }
    setAside(into);
    Step step;
    step.aSpace = a.space;
    step.a = a.value;
    step.bSpace = b.space;
    step.b = b.value;
    if (into) {
        step.dSpace = into->first;
        step.d = into->second;
        if (into->first == Space::frame) useCell(into->second, true);
    }
    if (division) {
        step.kind = shifted(firstShape(op), (a.is(Source::accumulator) ? 1 : 0) + (into ? 2 : 0));
    } else {
        // MM MK MA AM AK, then the same into memory.
        const int pair = a.is(Source::memory) ? letter(b) : 3 + (b.is(Source::memory) ? 0 : 1);
        step.kind = shifted(firstShape(op), pair + (into ? 5 : 0));
    }
    steps.push_back(step);
    if (into) return 2;  // the STORE after it too
    accumulatorStep_ = steps.size() - 1;
    push(accumulator());
    return 1;
}

std::size_t RunBuilder::takeJump(std::size_t index, std::optional<std::uint8_t> relation, bool& ends) {
    const std::size_t jump = relation ? index + 1 : index;
    Step last;
    last.target = code_[jump].operand - 1;
    last.otherwise = static_cast<std::int32_t>(jump + 1);
    const bool leaves = leaving_ && inRun(jump + 1);
    if (relation) {
        Value b = pop();
        Value a = pop();
        if (a.is(Source::constant) && !b.is(Source::constant)) {
            std::swap(a, b);
            relation = mirrored(*relation);
        }
        if (a.is(Source::constant)) {
            last.kind = StepKind::go;
            if (folded(comparisonOf(*relation), a.value, b.value) != 0) last.target = last.otherwise;
        } else {
            const int pair = a.is(Source::memory) ? letter(b) : 3 + (b.is(Source::memory) ? 0 : 1);
            last.kind = shifted(StepKind::branchMM, pair);
            last.relation = *relation;
            last.aSpace = a.space;
            last.a = a.value;
            last.bSpace = b.space;
            last.b = b.value;
        }
    } else {
        const Value value = pop();
        if (value.is(Source::constant)) {
            last.kind = StepKind::go;
            if (value.value != 0) last.target = last.otherwise;
        } else {
            last.kind = value.is(Source::memory) ? StepKind::jumpIfZeroM : StepKind::jumpIfZeroA;
            last.aSpace = value.space;
            last.a = value.value;
        }
    }
    if (leaves && !(last.kind == StepKind::go && last.target != last.otherwise)) {
        // Not decided to jump: the run goes on after the JMC.
        if (last.kind == StepKind::go) return jump + 1 - index;
        settle();
        last.kind = last.kind == StepKind::jumpIfZeroM   ? StepKind::exitIfZeroM
                    : last.kind == StepKind::jumpIfZeroA ? StepKind::exitIfZeroA
                                                         : shifted(StepKind::exitMM, static_cast<int>(last.kind) -
                                                                                         static_cast<int>(StepKind::branchMM));
        last.moves = top();
        exits_.emplace_back(steps.size(), jump + 1);
        steps.push_back(last);
        return jump + 1 - index;
    }
    endWith(last);
    ends = true;
    return jump + 1 - index;
}

std::size_t RunBuilder::takeIndirect(std::size_t index) {
    const Instruction& statement = code_[index];
    readCell(statement.operand, index);
    const bool storing = statement.op == Op::storeIndirect;
    // Leaving here, the statement finds the stack as it would have.
    settleOnLeaving(storing);
    Step step;
    step.aSpace = Space::frame;
    step.a = statement.operand;
    step.target = static_cast<std::int32_t>(index);
    step.moves = top();
    exits_.emplace_back(steps.size(), index);
    if (storing) {
        const Value value = pop();
        step.kind = shifted(StepKind::storeIndirectM, letter(value));
        step.bSpace = value.space;
        step.b = value.value;
        steps.push_back(step);
        return 1;
    }
    step.kind = StepKind::loadIndirectA;
    steps.push_back(step);
    accumulatorStep_ = steps.size() - 1;
    push(accumulator());
    return 1;
}

std::vector<Step> RunBuilder::settling() const {
    std::vector<Step> made;
    for (std::size_t at = 0; at < stack_.size(); ++at) {
        const std::int32_t position = base_ + static_cast<std::int32_t>(at);
        if (stack_[at].sameWord(Space::stack, position)) continue;
        Step step;
        step.kind = shifted(StepKind::moveMM, letter(stack_[at]));  // MM KM AM
        step.aSpace = stack_[at].space;
        step.a = stack_[at].value;
        step.dSpace = Space::stack;
        step.d = position;
        made.push_back(step);
    }
    return made;
}

void RunBuilder::settleOnLeaving(bool storing) {
    if (!canKeepPending(storing)) {
        settle();
        return;
    }
    std::vector<Step> settles = settling();
    if (!settles.empty()) settlings_.emplace_back(steps.size(), std::move(settles));
}

bool RunBuilder::canKeepPending(bool storing) const {
    // A STOREI's value is read before the step writes.
    const std::size_t kept = storing && !stack_.empty() ? stack_.size() - 1 : stack_.size();
    return std::none_of(stack_.begin(), stack_.begin() + static_cast<std::ptrdiff_t>(kept), [&](const Value& value) {
        return value.is(Source::accumulator) || (storing && value.is(Source::memory) && value.space == Space::global);
    });
}

void RunBuilder::settle() {
    for (std::size_t at = 0; at < stack_.size(); ++at) {
        const std::int32_t position = base_ + static_cast<std::int32_t>(at);
        if (!stack_[at].sameWord(Space::stack, position)) {
            move(stack_[at], Space::stack, position);
            stack_[at] = word(Space::stack, position);
        }
    }
}

// The words the run leaves are written where the stack holds them, and the
// last step goes on.
void RunBuilder::endWith(Step last) {
    for (std::size_t at = 0; at < stack_.size(); ++at) {
        const std::int32_t position = base_ + static_cast<std::int32_t>(at);
        if (stack_[at].is(Source::accumulator)) {
            // Nothing has read the accumulator since the step that wrote it:
            // that step writes the word where the stack keeps it instead.
            Step& made = steps[accumulatorStep_];
            made.kind = intoMemory(made.kind);
            made.dSpace = Space::stack;
            made.d = position;
        } else if (!stack_[at].sameWord(Space::stack, position)) {
            move(stack_[at], Space::stack, position);
        }
    }
    last.moves = top();
    endStep_ = steps.size();
    steps.push_back(last);
}

std::size_t RunBuilder::take(std::size_t index, bool& ends) {
    const Instruction& statement = code_[index];
    switch (statement.op) {
        case Op::nothing: return 1;
        case Op::literal: push(constant(statement.operand)); return 1;
        case Op::addressOfGlobal:
            push(constant(static_cast<std::int32_t>(globalBase + 4 * static_cast<std::uint32_t>(statement.operand))));
            return 1;
        case Op::loadGlobal: push(word(Space::global, statement.operand)); return 1;
        case Op::loadCell:
            readCell(statement.operand, index);
            push(word(Space::frame, statement.operand));
            return 1;
        case Op::addressOfCell: {
            if (!hasTemporaries(toSetAside(std::nullopt))) return 0;
            setAside(std::nullopt);
            Step step;
            step.kind = StepKind::addressA;
            step.a = statement.operand;
            steps.push_back(step);
            accumulatorStep_ = steps.size() - 1;
            push(accumulator());
            return 1;
        }
        case Op::storeGlobal:
        case Op::storeCell: {
            const std::pair<Space, std::int32_t> into = *storedWord(index);
            if (!hasTemporaries(toSetAside(into))) return 0;
            const Value value = pop();
            if (into.first == Space::frame) useCell(into.second, true);
            if (value.sameWord(into.first, into.second)) return 1;  // LOAD x; STORE x
            // What the stack still holds of the word is read before it changes.
            for (Value& held : stack_) {
                if (held.sameWord(into.first, into.second)) {
                    const std::int32_t temporary = temporaries_++;
                    move(held, Space::temporary, temporary);
                    held = word(Space::temporary, temporary);
                }
            }
            move(value, into.first, into.second);
            return 1;
        }
        case Op::writeGlobal:
        case Op::writeCell: {
            Step step;
            step.kind = StepKind::writeM;
            step.aSpace = statement.op == Op::writeGlobal ? Space::global : Space::frame;
            step.a = statement.operand;
            if (statement.op == Op::writeCell) readCell(statement.operand, index);
            steps.push_back(step);
            return 1;
        }
        case Op::jumpIfZero: return takeJump(index, std::nullopt, ends);
        case Op::loadIndirect:
        // Not a run's first: leaving for it would enter the run again.
        case Op::storeIndirect: return leaving_ && index != first_ ? takeIndirect(index) : 0;
        case Op::jump: {
            Step last;
            last.kind = StepKind::go;
            last.target = statement.operand - 1;
            endWith(last);
            ends = true;
            return 1;
        }
        default: return isPure(statement.op) ? takeArithmetic(index, statement.op, ends) : 0;
    }
}

std::size_t RunBuilder::build() {
    std::size_t index = first_;
    bool ends = false;
    while (!ends && inRun(index)) {
        const std::size_t taken = take(index, ends);
        if (taken == 0) break;
        index += taken;
    }
    if (!ends) {
        Step last;
        last.kind = StepKind::go;
        last.target = static_cast<std::int32_t>(index);
        endWith(last);
    }
    for (const auto& [step, after] : exits_) steps[step].uncounted = static_cast<std::int32_t>(index - after);
    for (auto& [at, settles] : settlings_) {
        Step& leaving = steps[at];
        leaving.settling = static_cast<std::int32_t>(steps.size() - at);
        Step leave = leaving;
        leave.kind = StepKind::leave;
        steps.insert(steps.end(), settles.begin(), settles.end());
        steps.push_back(leave);
    }
    return index - first_;
}

// Whether the statement after it runs next, whatever it does.
bool goesOnToTheNext(Op op) {
    switch (op) {
        case Op::jump:
        case Op::jumpIfZero:
        case Op::call:
        case Op::ret:
        case Op::endProgram:
        case Op::enterRoutine:
        case Op::pastEnd: return false;
        default: return true;
    }
}

// A PUSH does nothing when it runs: the statement before it takes it in.
// Returns the statements the statement at `index` now stands for.
std::size_t withPushesAfter(std::vector<Instruction>& code, const std::vector<bool>& entry, std::size_t index) {
    Instruction& taking = code[index];
    if (!goesOnToTheNext(taking.op)) return 1;
    while (index + taking.length < code.size() && taking.length < UINT8_MAX &&
           code[index + taking.length].op == Op::nothing && !entry[index + taking.length]) {
        ++taking.length;
    }
    return taking.length;
}

// Whether `from`'s entry checks, passed, make `to`'s pass when `from` goes
// on to it: a frame and a stack that do not change inside a run.
bool checksImply(const StraightRuns& found, const StraightRun& from, std::int64_t moves, bool leavingEarly,
                 const StraightRun& to) {
    if (std::int64_t{from.needs} + moves < to.needs || moves + to.reach > from.reach) return false;
    if (!to.usesCells) return true;
    if (!from.usesCells || to.highestLocal > from.highestLocal || to.arguments > from.arguments) return false;
    // A local `to` reads first was checked written by `from`, or written by it
    // (before it can leave, when it leaves early).
    const CellUse* const fromCells = found.cellUses.data() + from.firstCell;
    const CellUse* const toCells = found.cellUses.data() + to.firstCell;
    return std::all_of(toCells, toCells + to.cells, [&](const CellUse& use) {
        return !use.readFirst || use.cell < 1 || std::any_of(fromCells, fromCells + from.cells, [&](const CellUse& known) {
                   return known.cell == use.cell &&
                          ((known.readFirst && !known.checkedByStep) || known.markedAtEntry || !leavingEarly);
               });
    });
}

// The run at statement `at` if `from`'s checks imply its own when `from`
// leaves for it, having moved the stack by `moves`; else -1.
std::int32_t chainedRun(const StraightRuns& found, const StraightRun& from, const Step& leaving, std::int32_t at) {
    if (at < 0 || static_cast<std::size_t>(at) >= found.code.size()) return -1;
    const Instruction& next = found.code[static_cast<std::size_t>(at)];
    if (next.op != Op::straightRun) return -1;
    const bool early = leaving.uncounted != 0;
    return checksImply(found, from, leaving.moves, early, found.runs[static_cast<std::size_t>(next.operand)])
               ? next.operand
               : -1;
}

// A step that leaves the run before its end.
bool leavesEarly(StepKind kind) { return kind >= StepKind::exitMM && kind <= StepKind::exitIfZeroA; }

void chainRuns(StraightRuns& found) {
    for (const StraightRun& run : found.runs) {
        for (std::uint32_t index = run.firstStep; index < run.lastStep; ++index) {
            Step& exit = found.steps[index];
            if (leavesEarly(exit.kind)) exit.targetRun = chainedRun(found, run, exit, exit.target);
        }
        Step& last = found.steps[run.lastStep];
        last.targetRun = chainedRun(found, run, last, last.target);
        if (last.kind != StepKind::go) last.otherwiseRun = chainedRun(found, run, last, last.otherwise);
    }
    for (std::size_t index = 0; index + 1 < found.code.size(); ++index) {
        Instruction& init = found.code[index];
        const Instruction& next = found.code[index + 1];
        if (init.op != Op::enterRoutine || init.length != 1 || next.op != Op::straightRun) continue;
        const StraightRun& first = found.runs[static_cast<std::size_t>(next.operand)];
        if (first.needs == 0 && !first.readsLocalsFirst && init.operand >= 0 &&
            first.highestLocal <= static_cast<std::uint32_t>(init.operand)) {
            init.second = next.operand + 1;
        }
    }
}

// Whether a run that goes on past its JMCs asks its entry what a run ending
// at its first JMC would not: a deeper pop (cells that may not be live are
// the frame's, and fault wherever they are used; a local read first past a
// JMC is checked where it is read).
bool asksMore(const RunBuilder& longer, const RunBuilder& shorter) { return longer.lowest < shorter.lowest; }

}  // namespace

StraightRuns findStraightRuns(const std::vector<Instruction>& code) {
    StraightRuns found;
    found.code = code;
    const std::vector<bool> entry = entries(code);
    for (std::size_t index = 0; index < code.size();) {
        // Past its JMCs where that asks no more of its entry.
        RunBuilder longer(code, entry, index, true);
        std::size_t statements = longer.build();
        RunBuilder shorter(code, entry, index, false);
        bool leaving = true;
        if (longer.leavesEarly()) {
            const std::size_t shorterStatements = shorter.build();
            if (asksMore(longer, shorter)) {
                leaving = false;
                statements = shorterStatements;
            }
        }
        const RunBuilder& builder = leaving ? longer : shorter;
        // Worth it when its entry and steps cost less than dispatching its
        // statements (a PUSH costs none: the statement before takes it in),
        // an entry costing about one. The saved ebp and the
        // return address are never written: the statements that would
        // write them are left to fault one by one.
        const auto pushes = static_cast<std::size_t>(std::count_if(
            code.begin() + static_cast<std::ptrdiff_t>(index),
            code.begin() + static_cast<std::ptrdiff_t>(index + statements),
            [](const Instruction& statement) { return statement.op == Op::nothing; }));
        const bool writesLink = std::any_of(builder.cells.begin(), builder.cells.end(), [](const CellUse& use) {
            return use.written && (use.cell == 0 || use.cell == -1);
        });
        if (builder.ownSteps() + 1 >= statements - pushes || writesLink) {
            index += withPushesAfter(found.code, entry, index);
            continue;
        }
        StraightRun run;
        run.firstStep = static_cast<std::uint32_t>(found.steps.size());
        run.lastStep = run.firstStep + static_cast<std::uint32_t>(builder.ownSteps()) - 1;
        run.statements = static_cast<std::uint32_t>(statements);
        run.needs = static_cast<std::uint32_t>(-builder.lowest);
        run.reach = static_cast<std::uint32_t>(builder.highest);
        for (const CellUse& use : builder.cells) {
            run.usesCells = true;
            if (use.cell >= 1) {
                run.highestLocal = std::max(run.highestLocal, static_cast<std::uint32_t>(use.cell));
                run.readsLocalsFirst = run.readsLocalsFirst || (use.readFirst && !use.checkedByStep);
                run.writesLocals = run.writesLocals || use.markedAtEntry;
            }
            if (use.cell <= -2) run.arguments = std::max(run.arguments, static_cast<std::uint32_t>(-1 - use.cell));
        }
        run.firstCell = static_cast<std::uint32_t>(found.cellUses.size());
        run.cells = static_cast<std::uint32_t>(builder.cells.size());
        found.steps.insert(found.steps.end(), builder.steps.begin(), builder.steps.end());
        found.cellUses.insert(found.cellUses.end(), builder.cells.begin(), builder.cells.end());
        Instruction& start = found.code[index];
        start.op = Op::straightRun;
        start.length = static_cast<std::uint8_t>(statements);
        start.operand = static_cast<std::int32_t>(found.runs.size());
        found.runs.push_back(run);
        index += statements;
    }
    chainRuns(found);
    return found;
}

}  // namespace quelbrin::run
