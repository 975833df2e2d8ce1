#include "driver/warn_check.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <limits>

#include "fixed_text.hpp"
#include "statements/codes.hpp"
#include "statements/operand.hpp"
#include "statements/operand_forms.hpp"
#include "statements/word_rules.hpp"

namespace quelbrin {

namespace {

// The row whose statement names a routine.
constexpr std::uint8_t callCode = [] {
    for (std::size_t code = 0; code < codes.size(); ++code) {
        if (codes[code].names == Names::routine) return static_cast<std::uint8_t>(code);
    }
    return std::uint8_t{0};
}();

// A JMP of the main program ends it, and names no label.
bool endsTheProgram(Flow flow, const context& state) { return flow == Flow::toTargetInRoutine && !state.inRoutine(); }

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }
bool isWordStart(char byte) { return (byte >= 'A' && byte <= 'Z') || byte == '_'; }
bool isWordByte(char byte) { return isWordStart(byte) || isDigit(byte); }

// The registers "push dword" pushes as one word: the 32-bit general
// registers. A LIT of one names no symbol. NASM takes a 16-bit or segment
// register there too, with a warning, and a 16-bit one moves two bytes,
// which no statement expects; those stay words the output never defines.
constexpr std::array<std::string_view, 8> pushableRegisters = {"EAX", "EBX", "ECX", "EDX",
                                                               "ESI", "EDI", "ESP", "EBP"};

bool isPushableRegister(std::string_view word) {
    return std::find(pushableRegisters.begin(), pushableRegisters.end(), word) != pushableRegisters.end();
}

enum class LiteralForm { taken, symbol, tooWide };

struct Literal {
    LiteralForm form = LiteralForm::taken;
    std::optional<std::int32_t> number;  // the word it pushes, for a decimal number
};

// What NASM makes of a LIT operand (upper-cased) after "push dword": a word
// other than a register is a symbol, which nothing in the output defines; a
// decimal number must fit in a 32-bit word, signed or unsigned, and is
// pushed as its lowest 32 bits. Anything else is left to NASM.
Literal literal(std::string_view token) {
    if (token.empty()) return {};
    if (isWordStart(token[0])) {
        const bool symbol = std::all_of(token.begin(), token.end(), isWordByte) && !isPushableRegister(token);
        return {symbol ? LiteralForm::symbol : LiteralForm::taken, std::nullopt};
    }
    const bool negative = token[0] == '-';
    const std::string_view digits = negative || token[0] == '+' ? token.substr(1) : token;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) return {};
    constexpr std::int64_t largest = 0xFFFFFFFF;
    constexpr std::int64_t mostNegative = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (char digit : digits) {
        magnitude = magnitude * 10 + (digit - '0');
        if (magnitude > largest) return {LiteralForm::tooWide, std::nullopt};
    }
    if (negative && magnitude > mostNegative) return {LiteralForm::tooWide, std::nullopt};
    const std::uint32_t word = static_cast<std::uint32_t>(negative ? -magnitude : magnitude);
    return {LiteralForm::taken, static_cast<std::int32_t>(word)};
}

// The value a two-value statement leaves when both are known and it does
// not stop the program.
KnownValues::Known combined(Operation operation, std::int32_t a, std::int32_t b) {
    using rules::Relation;
    const auto compared = [&](Relation relation) { return rules::comparisonResult(rules::relationHolds(relation, a, b)); };
    switch (operation) {
        case Operation::add: return rules::wrappingSum(a, b);
        case Operation::subtract: return rules::wrappingDifference(a, b);
        case Operation::multiply: return rules::wrappingProduct(a, b);
        case Operation::divide: return rules::quotient(a, b);
        case Operation::modulo: return rules::remainder(a, b);
        case Operation::equal: return compared(Relation::equal);
        case Operation::greater: return compared(Relation::greater);
        case Operation::less: return compared(Relation::less);
        case Operation::greaterOrEqual: return compared(Relation::greaterOrEqual);
        case Operation::lessOrEqual: return compared(Relation::lessOrEqual);
        case Operation::notEqual: return compared(Relation::notEqual);
        default: return std::nullopt;
    }
}

template <class Item>
void pushHeap(std::vector<Item>& heap, const Item& item) {
    heap.push_back(item);
    std::push_heap(heap.begin(), heap.end(), std::greater<>());
}

template <class Item>
Item popHeap(std::vector<Item>& heap) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    Item item = heap.back();
    heap.pop_back();
    return item;
}

std::string symbol(std::string_view prefix, std::string_view operand) {
    std::string text(prefix);
    text += operand;
    return text;
}

std::string symbol(std::string_view prefix, std::int32_t number) { return symbol(prefix, std::to_string(number)); }

// The bytes of `line` before `token`, one of its pieces; a line holds at
// most 255 bytes.
std::uint8_t offsetIn(std::string_view line, std::string_view token) {
    return static_cast<std::uint8_t>(token.data() - line.data());
}

}  // namespace

void WarnCheck::translated(const Statement& statement, const context& state, std::string_view line) {
    LineFacts facts{.code = static_cast<std::uint8_t>(statement.code), .mnemonicAt = offsetIn(line, statement.opcodes[0])};
    judgeText(statement, state, line, facts);
    take(statement.lineNumber, facts, state);
}

// What can be judged only with the statement's own text, and the facts that
// the rest of the check needs of it.
void WarnCheck::judgeText(const Statement& statement, const context& state, std::string_view lineText,
                          LineFacts& facts) {
    const Code& row = rowOf(statement.code);
    const std::int32_t line = statement.lineNumber;
    const std::string_view operand = statement.opcodes[1];
    // Where the operand starts, in a statement that has one.
    const std::uint8_t at = row.names == Names::nothing ? 0 : offsetIn(lineText, operand);
    switch (row.names) {
        case Names::count: facts.operand = statement.value; break;
        case Names::variable:
        case Names::variableAddress: {
            facts.global = isGlobalScope(statement);
            const std::uint8_t numberAt = offsetIn(lineText, statement.opcodes[2]);
            if (facts.global) {
                const std::optional<std::int32_t> number = rules::symbolNumber(statement.opcodes[2]);
                if (!number || *number > state.globalCount) {
                    warn({.line = line,
                          .kind = Kind::undefinedSymbol,
                          .at = numberAt,
                          .text = symbol(text::globalPrefix, asWritten(lineText, statement.opcodes[2]))});
                } else {
                    facts.operand = *number;
                }
            } else {
                facts.operand = statement.value;
                facts.operandAt = numberAt;
                if (operand != "LOCAL") {
                    warn({.line = line, .kind = Kind::unknownScope, .at = at, .text = asWritten(lineText, operand)});
                }
            }
            break;
        }
        case Names::frameCell:
            facts.operand = statement.value;
            facts.operandAt = at;
            break;
        case Names::jumpTarget: {
            facts.operandAt = at;
            if (endsTheProgram(row.flow, state)) {
                const OperandValue target = operandValue(operand);
                if (target.value != 0 || !target.inRange) {
                    warn({.line = line,
                          .kind = Kind::jumpEndsProgram,
                          .code = static_cast<std::uint8_t>(statement.code),
                          .at = at,
                          .number = target.value,
                          .other = target.inRange,
                          .text = std::string(operand)});
                }
                break;
            }
            const std::optional<std::int32_t> target = rules::symbolNumber(operand);
            if (target && labels_ && labels_->isTarget(*target)) {
                facts.operand = *target;
            } else {
                warn({.line = line,
                      .kind = Kind::undefinedSymbol,
                      .at = at,
                      .text = symbol(text::labelPrefix, asWritten(lineText, operand))});
            }
            break;
        }
        case Names::routine:
            facts.operandAt = at;
            if (const std::optional<std::int32_t> routine = rules::symbolNumber(operand)) {
                facts.operand = *routine;
            } else {
                warn({.line = line,
                      .kind = Kind::undefinedSymbol,
                      .at = at,
                      .text = symbol(text::routinePrefix, asWritten(lineText, operand))});
            }
            break;
        case Names::literal: {
            const Literal taken = literal(operand);
            facts.known = taken.number.has_value();
            facts.operand = taken.number.value_or(0);
            switch (taken.form) {
                case LiteralForm::taken: break;
                case LiteralForm::symbol:
                    warn({.line = line, .kind = Kind::undefinedSymbol, .at = at, .text = asWritten(lineText, operand)});
                    break;
                case LiteralForm::tooWide:
                    warn({.line = line, .kind = Kind::numberTooWide, .at = at, .text = std::string(operand)});
                    break;
            }
            break;
        }
        case Names::nothing:
        case Names::ignored: break;
    }
}

std::string WarnCheck::asWritten(std::string_view line, std::string_view token) const {
    if (written_.size() != line.size()) return std::string(token);
    return written_.substr(static_cast<std::size_t>(token.data() - line.data()), token.size());
}

void WarnCheck::takeLine(std::int32_t line, const LineFacts& facts, const context& state) {
    const LineRule rule = lineRules[facts.code];
    if (rule.kind == LineKind::opensPart) {
        openPart(line, true, facts.operand);
    } else if (!partOpen_) {
        openPart(line, false, 0);  // no INIT on line 1: the main program all the same
    }
    lastLine_ = line;
    lastAt_ = facts.mnemonicAt;
    if (line >= nextStop_) reachJumps(line);

    // What a call's "add esp" removes: the PUSHes since the last CALL.
    const bool isCall = rule.kind == LineKind::call;
    const std::int64_t arguments = static_cast<std::uint32_t>(argBytes_) / 4;
    part_.add(line, facts.code, isCall ? arguments : rule.needs, isCall ? -arguments : rule.leaves,
              labelledLine_ == line, facts.mnemonicAt);
    if (lastCall_.line != 0 && std::int64_t{lastCall_.line} + 1 == line && part_.faultCanShowAt(line)) {
        afterCalls_.push_back({.line = line, .call = lastCall_});
    }
    if (isCall) {
        if (pushes_.earlyLine != 0 && pushes_.block == part_.openBlock()) {
            earlyPushes_.push_back({line, pushes_.earlyLine, pushes_.earlyCode, pushes_.earlyAt});
        }
        pushes_ = {};
        lastCall_ = {};
        if (facts.operand != 0) {
            lastCall_ = {line, facts.code, facts.operandAt, facts.operand, arguments};
            takeCall(lastCall_);
        }
        // The line after it may show a fault that the call explains.
        if (line < std::numeric_limits<std::int32_t>::max()) nextStop_ = std::min(nextStop_, line + 1);
    }
    followValues(line, rule, facts);
    if (!isCall && state.argBytes != argBytes_) pushed(line, facts.code, facts.mnemonicAt);
    argBytes_ = state.argBytes;

    touchFrame(line, rule, facts);
    if (rule.kind != LineKind::branch) return;
    const Flow flow = rowOf(facts.code).flow;
    if (flow == Flow::ends && !state.inRoutine()) {
        part_.hold(static_cast<std::uint32_t>(heldWarnings_.size()));
        heldWarnings_.push_back({.line = line, .kind = Kind::returnFromMain, .code = facts.code, .at = facts.mnemonicAt});
    }
    if (endsTheProgram(flow, state)) {
        part_.branch(Flow::ends, 0, 0);
    } else {
        part_.branch(flow, facts.operand != 0 ? jumpTarget(line, facts.operand, facts.operandAt) : 0, facts.operandAt);
    }
}

// A PUSH at the depth of the PUSH before it, in the same block, announced
// no word of its own.
void WarnCheck::pushed(std::int32_t line, std::uint8_t code, std::uint8_t at) {
    const std::size_t block = part_.openBlock();
    const std::int64_t depth = part_.openDepth();
    if (block != pushes_.block) {
        pushes_ = {};
    } else if (depth <= pushes_.depth && pushes_.earlyLine == 0) {
        pushes_.earlyLine = line;
        pushes_.earlyCode = code;
        pushes_.earlyAt = at;
    }
    pushes_.block = block;
    pushes_.depth = depth;
}

// Parameters -2 to -65, bit p - 2 for -p.
void WarnCheck::parameterUse(std::int32_t line, std::uint8_t at, std::int32_t cell, CellUse use) {
    const std::int64_t p = -static_cast<std::int64_t>(cell);
    if (p > 65 || use == CellUse::untouched) return;
    const std::size_t bit = static_cast<std::size_t>(p - 2);
    if (use == CellUse::readsCell) {
        parametersRead_ |= std::uint64_t{1} << bit;
        return;
    }
    if (!(parametersWritten_ >> bit & 1)) firstWrites_[bit] = {line, at};
    parametersWritten_ |= std::uint64_t{1} << bit;
}

void WarnCheck::keepResult(Routine& routine) const {
    std::uint64_t deeper = ~std::uint64_t{0};
    if (parametersRead_ != 0) {
        const int deepestRead = 63 - std::countl_zero(parametersRead_);
        deeper = ~((std::uint64_t{2} << deepestRead) - 1);
    }
    const std::uint64_t results = parametersWritten_ & ~parametersRead_ & deeper;
    if (results == 0) return;
    const int bit = std::countr_zero(results);
    routine.result = bit + 2;
    routine.resultLine = firstWrites_[static_cast<std::size_t>(bit)].first;
    routine.resultAt = firstWrites_[static_cast<std::size_t>(bit)].second;
}

// A call that removes its routine's result with its arguments, while the
// caller holds words below them, where it meant the result to be.
void WarnCheck::judgeResult(const PartWalk::ReachedCall& call) {
    const auto routine = std::lower_bound(routines_.begin(), routines_.end(), call.routine,
                                          [](const Routine& r, std::int32_t at) { return r.line < at; });
    if (routine == routines_.end() || routine->line != call.routine || routine->result == 0) return;
    if (routine->result - 1 > call.arguments || call.depth <= call.arguments) return;
    const auto early = std::lower_bound(earlyPushes_.begin(), earlyPushes_.end(), call.line,
                                        [](const EarlyPush& push, std::int32_t line) { return push.callLine < line; });
    if (early != earlyPushes_.end() && early->callLine == call.line) {
        warn({.line = early->line,
              .kind = Kind::earlyPush,
              .code = early->code,
              .at = early->at,
              .number = call.routine,
              .other = call.line,
              .first = call.arguments,
              .second = routine->result});
    } else if (!routine->resultWarned) {
        routine->resultWarned = true;
        warn({.line = routine->resultLine,
              .kind = Kind::resultRemoved,
              .code = call.code,
              .at = routine->resultAt,
              .number = call.routine,
              .other = call.line,
              .first = call.arguments,
              .second = routine->result,
              .otherAt = call.at});
    }
}

// What the statement does to the values known in its run. A run starts at a
// labelled line and after a statement that does not go on to the next line.
void WarnCheck::followValues(std::int32_t line, const LineRule& rule, const LineFacts& facts) {
    if (runEnded_ || labelledLine_ == line) values_.forgetAll();
    runEnded_ = rule.endsRun;
    const std::int32_t global = facts.global ? facts.operand : 0;
    switch (rule.operation) {
        // Only their stack effect: what they leave is not known.
        case Operation::announce:
        case Operation::jump:
        case Operation::jumpIfZero:
        case Operation::enter:
        case Operation::ret:
        case Operation::loadIndirect:
        case Operation::writeIndirect:
        case Operation::loadAddress:
        case Operation::write:
            for (int value = 0; value < rule.needs; ++value) values_.pop();
            for (int value = 0; value < rule.needs + rule.leaves; ++value) values_.push(std::nullopt);
            break;
        case Operation::pushLiteral: values_.push(facts.known ? KnownValues::Known(facts.operand) : std::nullopt); break;
        case Operation::load: values_.push(global != 0 ? values_.global(global) : std::nullopt); break;
        case Operation::store: {
            const KnownValues::Known value = values_.pop();
            if (global != 0) values_.setGlobal(global, value);
            break;
        }
        case Operation::read:
            if (global != 0) values_.setGlobal(global, std::nullopt);
            break;
        // Any word through an address, a global among them.
        case Operation::storeIndirect:
        case Operation::readIndirect:
            for (int value = 0; value < rule.needs; ++value) values_.pop();
            values_.forgetGlobals();
            break;
        case Operation::call: values_.forgetAll(); break;
        case Operation::add:
        case Operation::subtract:
        case Operation::multiply:
        case Operation::divide:
        case Operation::modulo:
        case Operation::equal:
        case Operation::greater:
        case Operation::less:
        case Operation::greaterOrEqual:
        case Operation::lessOrEqual:
        case Operation::notEqual: {
            const KnownValues::Known b = values_.pop();
            const KnownValues::Known a = values_.pop();
            values_.push(combine(line, facts, rule.operation, a, b));
            break;
        }
    }
}

// Combines two values, and holds the warning of a division that stops the
// program until a path is known to reach it.
KnownValues::Known WarnCheck::combine(std::int32_t line, const LineFacts& facts, Operation operation,
                                      KnownValues::Known a, KnownValues::Known b) {
    const bool division = operation == Operation::divide || operation == Operation::modulo;
    // An unknown dividend faults only with a divisor of 0, as 0 does.
    if (division && b && rules::divisionFaults(a.value_or(0), *b)) {
        part_.hold(static_cast<std::uint32_t>(heldWarnings_.size()));
        heldWarnings_.push_back({.line = line,
                                 .kind = Kind::divisionStops,
                                 .code = facts.code,
                                 .at = facts.mnemonicAt,
                                 .number = a.value_or(0),
                                 .other = *b});
        return std::nullopt;
    }
    if (!a || !b) return std::nullopt;
    return combined(operation, *a, *b);
}

// A jump in the part: to a line above the part it leaves it, and so it does
// to the part's INIT, whose entry code would run again; to a line further
// down it is judged once the part ends.
std::int32_t WarnCheck::jumpTarget(std::int32_t line, std::int32_t target, std::uint8_t at) {
    if (target < partLine_ || (target == partLine_ && partOpenedByInit_)) {
        warn({.line = line, .kind = Kind::jumpLeaves, .at = at, .number = target, .other = partLine_});
        return 0;
    }
    return target;
}

// The pass has got to `line`: the jumps to it from the parts above leave them.
void WarnCheck::reachJumps(std::int32_t line) {
    while (!forwardJumps_.empty() && forwardJumps_.front().target <= line) {
        const ForwardJump jump = popHeap(forwardJumps_);
        warn({.line = jump.line, .kind = Kind::jumpLeaves, .at = jump.at, .number = jump.target, .other = jump.partLine});
    }
    updateNextStop();
}

void WarnCheck::updateNextStop() {
    nextStop_ = forwardJumps_.empty() ? std::numeric_limits<std::int32_t>::max() : forwardJumps_.front().target;
}

void WarnCheck::openPart(std::int32_t line, bool init, std::int32_t frameCells) {
    if (partOpen_) closePart(line);
    partOpen_ = true;
    partOpenedByInit_ = init;
    partLine_ = line;
    frameCells_ = line == 1 ? 0 : frameCells;
    part_.open(line);
    values_.forgetAll();
    heldWarnings_.clear();
    lastCall_ = {};
    afterCalls_.clear();
    pushes_ = {};
    parametersWritten_ = 0;
    parametersRead_ = 0;
    updateNextStop();
    if (!init) return;
    if (line == 1) {
        hasMain_ = true;
        return;
    }
    routines_.push_back({line, std::nullopt});
    // The calls of lines up to this one are settled: only this one is a routine.
    while (!forwardCalls_.empty() && forwardCalls_.front().routine <= line) {
        const ForwardCall call = popHeap(forwardCalls_);
        if (call.routine != line) undefinedRoutine(call.line, call.routine, call.at);
    }
}

// Walks the part that ends before the routine of `nextRoutine`, or at the end
// of the program when that is 0.
void WarnCheck::closePart(std::int32_t nextRoutine) {
    const PartWalk::Findings found = part_.walk(lastLine_);
    if (found.fault) {
        const PartWalk::StackFault& fault = *found.fault;
        if (fault.underflow) {
            warn({.line = fault.line, .kind = Kind::stackUnderflow, .code = fault.code, .at = fault.at});
        } else {
            warn({.line = fault.line,
                  .kind = Kind::stackMismatch,
                  .at = fault.at,
                  .first = fault.had,
                  .second = fault.arriving});
            notePaths(fault);
        }
        const auto after = std::lower_bound(afterCalls_.begin(), afterCalls_.end(), fault.line,
                                            [](const AfterCall& a, std::int32_t line) { return a.line < line; });
        if (after != afterCalls_.end() && after->line == fault.line) {
            callNotes_.push_back({.line = fault.line, .call = after->call, .underflow = fault.underflow});
        }
    }
    part_.forEachReachedItem([&](std::uint32_t item) { warn(heldWarnings_[item]); });
    if (partLine_ != 1) {
        part_.forEachUnwrittenRead(lastLine_, [&](std::int32_t line, std::uint8_t at, std::int32_t cell) {
            warn({.line = line, .kind = Kind::localUnwritten, .at = at, .number = cell});
        });
    }
    if (found.lastLineFallsThrough) {
        warn({.line = lastLine_, .kind = Kind::runsOn, .at = lastAt_, .number = partLine_, .other = nextRoutine});
    }
    // A jump past the part leaves it, if the pass gets to the line it names.
    part_.forEachJumpPast(lastLine_, [&](std::int32_t line, std::int32_t target, std::uint8_t at) {
        pushHeap(forwardJumps_, {target, line, partLine_, at});
    });
    if (partLine_ != 1) {
        routines_.back().deepestParameter = found.deepestParameter;
        keepResult(routines_.back());
        // The calls of this routine from the parts above.
        while (!waitingCalls_.empty() && waitingCalls_.front().call.routine <= partLine_) {
            const WaitingCall waiting = popHeap(waitingCalls_);
            if (waiting.call.routine == partLine_) judgeCall(waiting.call, found.deepestParameter);
        }
    }
    // Without one depth per line, there is no telling what a caller holds.
    if (found.fault) return;
    part_.forEachReachedCall([&](const PartWalk::ReachedCall& call) {
        if (call.routine > partLine_) {
            pushHeap(waitingCalls_, {call});
        } else if (const Routine* routine = routineAt(call.routine)) {
            judgeCall(call, *routine->deepestParameter);
        }
    });
}

// Each path's jump and last change of the depth, in line order, a line once.
void WarnCheck::notePaths(const PartWalk::StackFault& fault) {
    const std::size_t start = pathNotes_.size();
    const auto add = [&](const PartWalk::PathEnd& path, std::int64_t depth) {
        if (path.jumpLine != 0) pathNotes_.push_back({fault.line, path.jumpLine, path.jumpAt, true, depth});
        if (path.changeLine != 0 && path.changeLine != path.jumpLine) {
            pathNotes_.push_back({fault.line, path.changeLine, path.changeAt, false, depth});
        }
    };
    add(fault.first, fault.had);
    add(fault.other, fault.arriving);
    const auto byLine = [](const PathNote& a, const PathNote& b) { return a.line < b.line; };
    std::stable_sort(pathNotes_.begin() + static_cast<std::ptrdiff_t>(start), pathNotes_.end(), byLine);
    const auto sameLine = [](const PathNote& a, const PathNote& b) { return a.line == b.line; };
    pathNotes_.erase(std::unique(pathNotes_.begin() + static_cast<std::ptrdiff_t>(start), pathNotes_.end(), sameLine),
                     pathNotes_.end());
}

// A call of a routine above is defined or not now; of a line further down,
// once the pass gets there. Its parameters are judged once the part is walked,
// and for a routine further down once that routine is walked too.
void WarnCheck::takeCall(const CallSite& call) {
    if (call.routine > call.line) {
        pushHeap(forwardCalls_, {call.routine, call.line, call.at});
        part_.call(call.line, call.code, call.at, call.routine, call.arguments);
        return;
    }
    const Routine* called = routineAt(call.routine);
    if (!called) {
        undefinedRoutine(call.line, call.routine, call.at);
    } else if (!called->deepestParameter || *called->deepestParameter >= 2) {
        part_.call(call.line, call.code, call.at, call.routine, call.arguments);
    }
}

// Parameter -2 is the last value the caller pushed, so a caller that holds
// d values has them down to -(d + 1).
void WarnCheck::judgeCall(const PartWalk::ReachedCall& call, std::int64_t deepestParameter) {
    if (deepestParameter - 1 > call.depth) {
        warn({.line = call.line,
              .kind = Kind::parameterBeyond,
              .code = call.code,
              .at = call.at,
              .number = call.routine,
              .first = deepestParameter,
              .second = call.depth});
    }
    judgeResult(call);
}

void WarnCheck::undefinedRoutine(std::int32_t line, std::int32_t routine, std::uint8_t at) {
    warn({.line = line,
          .kind = Kind::undefinedSymbol,
          .code = callCode,
          .at = at,
          .number = routine,
          .text = symbol(text::routinePrefix, routine)});
}

const WarnCheck::Routine* WarnCheck::routineAt(std::int32_t line) const {
    const auto found = std::lower_bound(routines_.begin(), routines_.end(), line,
                                        [](const Routine& routine, std::int32_t at) { return routine.line < at; });
    return found != routines_.end() && found->line == line ? &*found : nullptr;
}

void WarnCheck::settle() {
    if (partOpen_) {
        closePart(0);
        partOpen_ = false;
    }
    // What is still waiting names lines past the end of the program.
    while (!forwardJumps_.empty()) {
        const ForwardJump jump = popHeap(forwardJumps_);
        warn({.line = jump.line, .kind = Kind::undefinedSymbol, .at = jump.at, .text = symbol(text::labelPrefix, jump.target)});
    }
    while (!forwardCalls_.empty()) {
        const ForwardCall call = popHeap(forwardCalls_);
        undefinedRoutine(call.line, call.routine, call.at);
    }
    waitingCalls_.clear();

    // Most come in line order already; sorting would cost a copy of them all.
    const auto inOrder = [](const Warning& a, const Warning& b) {
        return a.line != b.line ? a.line < b.line : a.kind < b.kind;
    };
    if (!std::is_sorted(warnings_.begin(), warnings_.end(), inOrder)) {
        std::stable_sort(warnings_.begin(), warnings_.end(), inOrder);
    }
}

void WarnCheck::report(Console& console) {
    settle();
    if (!hasMain_) console.report(Message::noMain);
    auto note = callNotes_.begin();
    auto pathNote = pathNotes_.begin();
    for (const Warning& warning : warnings_) {
        print(warning, console);
        if (warning.kind != Kind::stackUnderflow && warning.kind != Kind::stackMismatch) continue;
        while (note != callNotes_.end() && note->line < warning.line) ++note;
        if (note != callNotes_.end() && note->line == warning.line) printNote(*note, console);
        if (warning.kind != Kind::stackMismatch) continue;
        while (pathNote != pathNotes_.end() && pathNote->warningLine < warning.line) ++pathNote;
        for (; pathNote != pathNotes_.end() && pathNote->warningLine == warning.line; ++pathNote) {
            const TokenPlace at{pathNote->line, pathNote->at};
            if (pathNote->jump) {
                console.jumpBringsDepth(at, warning.line, pathNote->depth);
            } else {
                console.depthLastChanged(at, warning.line, pathNote->depth);
            }
        }
    }
    console.endWarnings();
}

bool WarnCheck::reportUnassemblable(Console& console) {
    settle();
    bool any = !hasMain_;
    if (!hasMain_) console.report(Message::noMainToBuild);
    for (const Warning& warning : warnings_) {
        if (warning.kind != Kind::undefinedSymbol) continue;
        console.symbolNotDefined({warning.line, warning.at}, warning.text);
        any = true;
    }
    console.endWarnings();
    return any;
}

void WarnCheck::print(const Warning& w, Console& console) const {
    const TokenPlace at{w.line, w.at};
    switch (w.kind) {
        case Kind::stackUnderflow: console.stackUnderflow(at, rowOf(w.code).mnemonic); break;
        case Kind::stackMismatch: console.stackMismatch(at, w.first, w.second); break;
        case Kind::jumpLeaves: console.jumpLeavesPart(at, w.number, w.other == 1); break;
        case Kind::runsOn: console.runsOn(at, w.number, w.other); break;
        case Kind::cellOutside: console.cellOutsideFrame(at, w.number); break;
        case Kind::parameterBeyond:
            console.parameterBeyondStack(at, rowOf(w.code).mnemonic, w.number, w.first, w.second);
            break;
        case Kind::unknownScope: console.unknownScope(at, w.text); break;
        case Kind::undefinedSymbol:
            console.undefinedSymbol(at, w.text);
            if (w.number != 0) console.notARoutine(at, rowOf(w.code).mnemonic, w.number);
            break;
        case Kind::numberTooWide: console.numberTooWide(at, w.text); break;
        case Kind::jumpEndsProgram: {
            const std::string target = w.other != 0 ? std::to_string(w.number) : w.text;
            console.jumpEndsProgram(at, rowOf(w.code).mnemonic, w.text, target);
            break;
        }
        case Kind::divisionStops: console.divisionStops(at, rowOf(w.code).mnemonic, w.number, w.other); break;
        case Kind::returnFromMain: console.returnFromMain(at, rowOf(w.code).mnemonic); break;
        case Kind::localUnwritten: console.localReadBeforeWritten(at, w.number); break;
        case Kind::resultRemoved: {
            const std::string_view call = rowOf(w.code).mnemonic;
            console.resultRemoved(at, static_cast<std::int32_t>(w.second), w.other, call, w.number);
            console.callRemovesResult({w.other, w.otherAt}, call, w.number, w.first, static_cast<std::int32_t>(w.second));
            break;
        }
        case Kind::earlyPush:
            console.earlyPush(at, rowOf(w.code).mnemonic, rowOf(callCode).mnemonic, w.number, w.other, w.first,
                              static_cast<std::int32_t>(w.second));
            break;
    }
}

// Parameter -2 is the last argument pushed, so the routine's words below
// the arguments start at -(arguments + 2).
void WarnCheck::printNote(const AfterCall& note, Console& console) const {
    const Routine* routine = routineAt(note.call.routine);
    if (!routine || !routine->deepestParameter) return;
    const std::int64_t resultWords = std::max<std::int64_t>(0, *routine->deepestParameter - 1 - note.call.arguments);
    const std::string_view mnemonic = rowOf(note.call.code).mnemonic;
    if (note.underflow && resultWords > 0) {
        console.missingResultWords({note.call.line, note.call.at}, mnemonic, note.call.routine, resultWords);
    } else {
        console.callTakesAndLeaves({note.call.line, note.call.at}, mnemonic, note.call.routine, note.call.arguments, resultWords);
    }
}

std::size_t WarnCheck::keptBytes() const {
    std::size_t texts = 0;
    for (const Warning& warning : warnings_) texts += warning.text.capacity();
    return part_.keptBytes() + routines_.capacity() * sizeof(Routine) +
           forwardJumps_.capacity() * sizeof(ForwardJump) + forwardCalls_.capacity() * sizeof(ForwardCall) +
           waitingCalls_.capacity() * sizeof(WaitingCall) +
           (warnings_.capacity() + heldWarnings_.capacity()) * sizeof(Warning) +
           (afterCalls_.capacity() + callNotes_.capacity()) * sizeof(AfterCall) +
           pathNotes_.capacity() * sizeof(PathNote) + earlyPushes_.capacity() * sizeof(EarlyPush) + texts;
}

}  // namespace quelbrin
