#pragma once
// The options after the two paths. One table (options.cpp) says how each is
// read and how --help shows it.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fixed_text.hpp"
#include "messages.hpp"

namespace quelbrin {

struct Options {
    bool listing = false;
    std::int32_t target = targetLinux;
    bool warn = false;  // name the faults found in the program after translating it
    std::vector<std::string_view> unknown;  // ignored, but named with -warn
    bool debug = false;  // -g: map the output's code to the program's lines
    bool executable = false;  // -exe: the output is the program, assembled and linked
};

// Options are read from the third argument on; anything else is ignored (and
// kept in `unknown`), and of -elf and -win32 the later one wins.
Options readOptions(std::span<const char* const> arguments);

// How --help shows every option, in the table's order.
std::span<const OptionHelp> optionHelp();

}  // namespace quelbrin
