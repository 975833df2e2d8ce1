#pragma once
// Whether a word a user typed is nearly a name the program knows, for the
// "did you mean" of an unknown option or mnemonic.

#include <string_view>
#include <utility>

namespace quelbrin {

// One edit apart: one byte put in, taken out or changed, or two neighbouring
// bytes swapped, as a fast typist's fingers do.
constexpr bool oneEditApart(std::string_view a, std::string_view b) {
    if (a == b) return false;
    if (a.size() > b.size()) std::swap(a, b);
    if (b.size() - a.size() > 1) return false;
    std::size_t start = 0;
    while (start < a.size() && a[start] == b[start]) ++start;
    std::size_t end = 0;
    while (end < a.size() - start && a[a.size() - 1 - end] == b[b.size() - 1 - end]) ++end;
    if (start + end + 1 >= b.size()) return true;
    // The same size, and differing in exactly two neighbouring bytes that trade places.
    return a.size() == b.size() && start + end + 2 == a.size() && a[start] == b[start + 1] &&
           a[start + 1] == b[start];
}

}  // namespace quelbrin
