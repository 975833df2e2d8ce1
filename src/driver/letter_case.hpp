#pragma once
// Upper-casing of the ASCII letters a to z; every other byte stays as it is.

#include <cstddef>

namespace quelbrin {

constexpr char upperCase(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

inline void upperCaseInPlace(char* bytes, std::size_t size) {
    for (std::size_t at = 0; at < size; ++at) bytes[at] = upperCase(bytes[at]);
}

}  // namespace quelbrin
