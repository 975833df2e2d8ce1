#pragma once
// The command line: quelbrin (input) (output) [-i] [-elf/-win32], and -warn

#include <cstdint>
#include <span>

#include "fixed_text.hpp"
#include "messages.hpp"

namespace quelbrin {

enum ExitStatus : int {
    exitDone = 0,
    exitFailed = 1,  // a failed translation, or a file that could not be used
    exitUsage = 2,   // too few arguments
};

struct Options {
    bool listing = false;
    std::int32_t target = targetLinux;
    bool warn = false;  // name the symbols the output refers to and never defines
};

// Options are read from the third argument on; anything else is ignored, and
// of -elf and -win32 the later one wins.
Options readOptions(std::span<const char* const> arguments);

// Runs one invocation (the program name first in `arguments`) and returns
// its exit status.
int runQuelbrin(std::span<const char* const> arguments, Console& console);

}  // namespace quelbrin
