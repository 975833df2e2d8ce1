#include "run/fuse.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "statements/word_rules.hpp"

namespace quelbrin::run {

namespace {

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

bool isLoad(Op op) { return op == Op::loadGlobal || op == Op::loadCell; }

bool storesBack(const Instruction& load, const Instruction& store) {
    return load.operand == store.operand &&
           ((load.op == Op::loadGlobal && store.op == Op::storeGlobal) ||
            (load.op == Op::loadCell && store.op == Op::storeCell));
}

// The fused instruction for the run starting at `run[0]`, if one fits.
std::optional<Instruction> fused(std::span<const Instruction> run) {
    auto is = [&](std::size_t at, Op op) { return at < run.size() && run[at].op == op; };
    auto opAt = [&](std::size_t at) { return at < run.size() ? run[at].op : Op::pastEnd; };
    Instruction made{};
    // A variable compared with a constant, and the jump on the outcome.
    if (isLoad(opAt(0)) && is(1, Op::literal) && relationOf(opAt(2)) && is(3, Op::jumpIfZero)) {
        made.op = run[0].op == Op::loadGlobal ? Op::branchOnGlobal : Op::branchOnCell;
        made.length = 4;
        made.relation = *relationOf(run[2].op);
        made.operand = run[1].operand;
        made.second = run[0].operand;
        made.target = run[3].operand - 1;
        return made;
    }
    // A constant added to a variable (or taken from it).
    if (isLoad(opAt(0)) && is(1, Op::literal) && (is(2, Op::add) || is(2, Op::subtract)) && run.size() > 3 &&
        storesBack(run[0], run[3])) {
        made.op = run[0].op == Op::loadGlobal ? Op::addToGlobal : Op::addToCell;
        made.length = 4;
        const auto constant = static_cast<std::uint32_t>(run[1].operand);
        made.operand = static_cast<std::int32_t>(run[2].op == Op::add ? constant : 0u - constant);
        made.second = run[0].operand;
        return made;
    }
    if (!is(0, Op::literal)) return std::nullopt;
    const std::int32_t constant = run[0].operand;
    if (relationOf(opAt(1)) && is(2, Op::jumpIfZero)) {
        made.op = Op::branchOnTop;
        made.length = 3;
        made.relation = *relationOf(run[1].op);
        made.operand = constant;
        made.target = run[2].operand - 1;
        return made;
    }
    made.length = 2;
    made.operand = constant;
    switch (opAt(1)) {
        case Op::jumpIfZero:
            if (constant != 0) return std::nullopt;
            made.op = Op::jumpAlways;
            made.target = run[1].operand - 1;
            return made;
        case Op::add: made.op = Op::addConstant; return made;
        case Op::subtract:
            made.op = Op::addConstant;
            made.operand = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(constant));
            return made;
        case Op::multiply: made.op = Op::multiplyConstant; return made;
        case Op::divide:
        case Op::modulo:
            // A divisor that can fault keeps its check.
            if (rules::divisorCanFault(constant)) return std::nullopt;
            made.op = run[1].op == Op::divide ? Op::divideConstant : Op::moduloConstant;
            return made;
        default: return std::nullopt;
    }
}

}  // namespace

std::vector<Instruction> fuseStraightRuns(const std::vector<Instruction>& code) {
    std::vector<Instruction> result(code);
    const std::vector<bool> entry = entries(code);
    constexpr std::size_t longestRun = 4;
    for (std::size_t index = 0; index < code.size();) {
        std::size_t straight = 1;
        while (straight < longestRun && index + straight < code.size() && !entry[index + straight]) ++straight;
        const std::optional<Instruction> made = fused(std::span(code).subspan(index, straight));
        if (made) result[index] = *made;
        // A PUSH does nothing when it runs: the instruction before it takes
        // it in.
        Instruction& taking = result[index];
        while (index + taking.length < code.size() && taking.length < UINT8_MAX &&
               code[index + taking.length].op == Op::nothing && !entry[index + taking.length]) {
            ++taking.length;
        }
        index += taking.length;
    }
    return result;
}

}  // namespace quelbrin::run
