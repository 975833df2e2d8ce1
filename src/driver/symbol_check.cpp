/*
 * Gathers symbol references and definitions while statements are translated, and matches them only
 * in report(), so a reference may come before its definition. translated() files each statement by
 * the kind of name its code row carries, and labelPlaced() adds the labels written. report() sorts
 * the definition lists, which isDefined() searches by bisection, so it has to run after the whole
 * translation.
 */
#include "driver/symbol_check.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "fixed_text.hpp"
#include "statements/codes.hpp"
#include "statements/operand_forms.hpp"

namespace quelbrin {

namespace {

// The output defines its labels, routines and globals with the plain decimal
// of a positive number, so only that text can name one: digits without a
// leading zero, at most 2147483647.
std::optional<std::int32_t> plainDecimal(std::string_view text) {
    // Ten characters at most keep the sum below 10^10, well inside 64 bits. 2147483648 passes this
    // test and is turned away by the range check after the loop.
    if (text.empty() || text.size() > 10 || text[0] < '1' || text[0] > '9') return std::nullopt;
    std::int64_t value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

void SymbolCheck::translated(const Statement& statement, const context& state) {
    const Code& row = rowOf(statement.code);
    const std::int32_t line = statement.lineNumber;
    switch (row.names) {
        case Names::count:
            if (line == 1) {
                hasMain_ = true;
                globalCount_ = state.globalCount;
            } else {
                routineLines_.push_back(line);
            }
            break;
        case Names::jumpTarget:
            // A JMP of the main program ends it and names no label.
            if (row.flow != Flow::toTargetInRoutine || state.inRoutine()) {
                // The operand is copied because the reference is kept until report().
                references_.push_back({Kind::label, line, std::string(statement.opcodes[1])});
            }
            break;
        case Names::routine:
            references_.push_back({Kind::routine, line, std::string(statement.opcodes[1])});
            break;
        case Names::variable:
        case Names::variableAddress:
            // Only a variable in global scope refers to a symbol; its number is the operand after
            // the scope.
            if (isGlobalScope(statement)) {
                references_.push_back({Kind::global, line, std::string(statement.opcodes[2])});
            }
            break;
        default: break;
    }
}

void SymbolCheck::labelPlaced(std::int32_t line) { labelledLines_.push_back(line); }

std::string_view SymbolCheck::prefixOf(Kind kind) {
    switch (kind) {
        case Kind::label: return text::labelPrefix;
        case Kind::routine: return text::routinePrefix;
        case Kind::global: return text::globalPrefix;
    }
    return {};
}

bool SymbolCheck::isDefined(const Reference& reference) const {
    const std::optional<std::int32_t> number = plainDecimal(reference.operand);
    // Text that is not a plain decimal, such as 007, matches no symbol of any kind.
    if (!number) return false;
    switch (reference.kind) {
        case Kind::label:
            return std::binary_search(labelledLines_.begin(), labelledLines_.end(), *number);
        case Kind::routine:
            return std::binary_search(routineLines_.begin(), routineLines_.end(), *number);
        // plainDecimal() gives at least 1, so only the upper end needs a test: with 3 globals, 3
        // is defined and 4 is not.
        case Kind::global: return *number <= globalCount_;
    }
    return false;
}

void SymbolCheck::report(Console& console) {
    // Lines arrive in increasing order; sorting keeps the search right anyway.
    std::sort(labelledLines_.begin(), labelledLines_.end());
    // Both lists must be in order before the first isDefined() call. The references stay unsorted,
    // so warnings come in the order they were collected, and a symbol used twice is reported
    // twice.
    std::sort(routineLines_.begin(), routineLines_.end());
    if (!hasMain_) console.report(Message::noMain);
    for (const Reference& reference : references_) {
        if (!isDefined(reference)) {
            console.undefinedSymbol(reference.line, prefixOf(reference.kind), reference.operand);
        }
    }
}

}  // namespace quelbrin
