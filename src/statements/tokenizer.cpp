/*
 * Cuts a statement at its separators into views of the caller's own text, so the tokens are valid
 * only as long as that text.
 */
#include "statements/tokenizer.hpp"

#include <array>

namespace quelbrin {

namespace {

constexpr auto separators = [] {
    std::array<bool, 256> table{};
    // A string_view leaves out the literal's closing null, so a zero byte is no separator.
    for (unsigned char byte : std::string_view(" .,()")) table[byte] = true;
    return table;
}();

bool isSeparator(char byte) { return separators[static_cast<unsigned char>(byte)]; }

}  // namespace

Tokens tokenize(std::string_view statement) {
    Tokens tokens;
    const char* at = statement.data();
    const char* const end = at + statement.size();
    for (;;) {
        while (at != end && isSeparator(*at)) ++at;
        if (at == end) break;
        const char* const start = at;
        while (at != end && !isSeparator(*at)) ++at;
        if (tokens.count < static_cast<int>(tokens.first.size())) {
            tokens.first[static_cast<std::size_t>(tokens.count)] = {start, static_cast<std::size_t>(at - start)};
        }
        // "ADD 1,2,3" stops here at 4, with "3" counted but not stored.
        if (++tokens.count == Tokens::countLimit) break;
    }
    return tokens;
}

}  // namespace quelbrin
