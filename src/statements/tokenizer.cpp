#include "statements/tokenizer.hpp"

#include <array>

namespace quelbrin {

namespace {

constexpr auto separators = [] {
    std::array<bool, 256> table{};
    for (unsigned char byte : std::string_view(" .,()")) table[byte] = true;
    return table;
}();

bool isSeparator(char byte) { return separators[static_cast<unsigned char>(byte)]; }

}  // namespace

Tokens tokenize(std::string_view statement) {
    Tokens tokens;
    std::size_t at = 0;
    while (tokens.count < Tokens::countLimit) {
        while (at < statement.size() && isSeparator(statement[at])) ++at;
        if (at == statement.size()) break;
        std::size_t start = at;
        while (at < statement.size() && !isSeparator(statement[at])) ++at;
        if (tokens.count < static_cast<int>(tokens.first.size())) {
            tokens.first[static_cast<std::size_t>(tokens.count)] = statement.substr(start, at - start);
        }
        ++tokens.count;
    }
    return tokens;
}

}  // namespace quelbrin
