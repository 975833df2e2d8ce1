#pragma once
// A LIT operand as the assembler reads it into `push dword`: an optional
// sign, then a number in any of NASM's forms (digits with underscores;
// 0x, 0h, $, 0o, 0q, 0b, 0y, 0d, 0t prefixes; h, x, o, q, b, y, d, t
// suffixes, a suffix read first, so that 0dh is 13 and 0b1h 177; after a
// prefix, underscores alone are 0), the value kept modulo 2^32 as the
// assembler keeps a number too wide for the word (with a warning).
// A semicolon starts the assembler's comment, and blanks and tabs around
// the number are its white space. Anything else (a symbol, an expression)
// is none.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quelbrin::run {

std::optional<std::int32_t> nasmNumber(std::string_view operand);

// The text NASM sees of an operand that ends its instruction line: up to a
// semicolon, without the blanks and tabs around it.
std::string_view assemblerWord(std::string_view operand);

}  // namespace quelbrin::run
