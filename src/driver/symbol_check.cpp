#include "driver/symbol_check.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "statements/codes.hpp"
#include "statements/operand_forms.hpp"

namespace quelbrin {

namespace {

// The output defines its labels, routines and globals with the plain decimal
// of a positive number, so only that text can name one: digits without a
// leading zero, at most 2147483647.
std::optional<std::int32_t> plainDecimal(std::string_view text) {
    if (text.empty() || text.size() > 10 || text[0] < '1' || text[0] > '9') return std::nullopt;
    std::int64_t value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The statements with a scope token: LOAD, LOADA, STORE, READ and WRITE.
bool hasScope(const Statement& statement) {
    return codes[static_cast<std::size_t>(statement.code)].numeric == NumericOperand::secondUnlessGlobal;
}

}  // namespace

void SymbolCheck::translated(const Statement& statement, const context& state) {
    const std::string_view mnemonic = statement.opcodes[0];
    const std::int32_t line = statement.lineNumber;
    if (mnemonic == "INIT") {
        if (line == 1) {
            hasMain_ = true;
            globalCount_ = state.globalCount;
        } else {
            routineLines_.push_back(line);
        }
    } else if (mnemonic == "JMC" || (mnemonic == "JMP" && state.inRoutine())) {
        // A JMP of the main program ends it and names no label.
        references_.push_back({Kind::label, line, std::string(statement.opcodes[1])});
    } else if (mnemonic == "CALL") {
        references_.push_back({Kind::routine, line, std::string(statement.opcodes[1])});
    } else if (hasScope(statement) && isGlobalScope(statement)) {
        references_.push_back({Kind::global, line, std::string(statement.opcodes[2])});
    }
}

void SymbolCheck::labelPlaced(std::int32_t line) { labelledLines_.push_back(line); }

std::string_view SymbolCheck::prefixOf(Kind kind) {
    switch (kind) {
        case Kind::label: return "label_";
        case Kind::routine: return "func_";
        case Kind::global: return "glob";
    }
    return {};
}

bool SymbolCheck::isDefined(const Reference& reference) const {
    const std::optional<std::int32_t> number = plainDecimal(reference.operand);
    if (!number) return false;
    switch (reference.kind) {
        case Kind::label:
            return std::binary_search(labelledLines_.begin(), labelledLines_.end(), *number);
        case Kind::routine:
            return std::binary_search(routineLines_.begin(), routineLines_.end(), *number);
        case Kind::global: return *number <= globalCount_;
    }
    return false;
}

void SymbolCheck::report(Console& console) {
    // Lines arrive in increasing order; sorting keeps the search right anyway.
    std::sort(labelledLines_.begin(), labelledLines_.end());
    std::sort(routineLines_.begin(), routineLines_.end());
    if (!hasMain_) console.report(Message::noMain);
    for (const Reference& reference : references_) {
        if (!isDefined(reference)) {
            console.undefinedSymbol(reference.line, prefixOf(reference.kind), reference.operand);
        }
    }
}

}  // namespace quelbrin
