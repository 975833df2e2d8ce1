#pragma once
// The mnemonic table: per mnemonic, its name, how many tokens it takes (the
// mnemonic included), which operand is read as a number, what its text
// depends on, and its template.
// A statement's code is its row's index.

#include <array>
#include <string_view>

#include "statements/templates.hpp"

namespace quelbrin {

enum class NumericOperand {
    none,
    first,               // token 1
    secondUnlessGlobal,  // token 2, unless token 1 is GLOBAL
};

// Whether a statement's text follows from the statement alone, from the
// statement and whether it stands in a routine, or also from its line number
// or the rest of the context (which it may change).
enum class Output {
    byStatement,
    byStatementAndScope,
    byContext,
};

struct Code {
    std::string_view mnemonic;
    int minTokens;
    int maxTokens;
    NumericOperand numeric;
    Output output;
    templates::Template write;
};

extern const std::array<Code, 27> codes;

// Index of the row whose mnemonic equals `token` exactly, or -1.
int lookupOpcode(std::string_view token);

}  // namespace quelbrin
