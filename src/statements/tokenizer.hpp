#pragma once
// Splits a statement (the line without its terminator) into tokens at blanks,
// full stops, commas and parentheses. Empty pieces are dropped.

#include <array>
#include <string_view>

namespace quelbrin {

struct Tokens {
    // Counting stops at 4: no statement takes more than 3 tokens.
    static constexpr int countLimit = 4;
    std::array<std::string_view, 3> first;
    int count = 0;
};

Tokens tokenize(std::string_view statement);

}  // namespace quelbrin
