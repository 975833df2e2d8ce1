#pragma once
// Hand-written texts that tests in several places expect, one file each under
// tests/expected. A file holds its text and then one line feed that is not
// its own, so a text ending in a line feed shows an empty last line.

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace quelbrin::testing {

inline std::string expectedText(const std::string& name) {
    std::ifstream file(std::string(QUELBRIN_EXPECTED) + "/" + name, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.is_open() || text.empty() || text.back() != '\n') {
        throw std::runtime_error("tests/expected/" + name + " is missing or does not end in a line feed");
    }
    text.pop_back();
    return text;
}

// The runtime that ends every successful translation.
inline const std::string& expectedRuntime() {
    static const std::string runtime = expectedText("runtime.asm");
    return runtime;
}

// The runtime as -g writes it: the trap flag cleared in the flags it saves.
inline const std::string& expectedDebugRuntime() {
    static const std::string runtime = expectedText("runtime_debug.asm");
    return runtime;
}

// What a win32 output starts with.
inline const std::string& expectedWin32Head() {
    static const std::string head = expectedText("win32_head.asm");
    return head;
}

}  // namespace quelbrin::testing
