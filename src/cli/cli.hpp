#pragma once
// The command line: quelbrin (input) (output) [options], or one of --help,
// -h and --version alone

#include <span>

#include "cli/options.hpp"
#include "messages.hpp"

namespace quelbrin {

enum ExitStatus : int {
    exitDone = 0,
    exitFailed = 1,  // a failed translation, or a file that could not be used
    exitUsage = 2,   // too few arguments
};

// Runs one invocation (the program name first in `arguments`) and returns
// its exit status.
int runQuelbrin(std::span<const char* const> arguments, Console& console);

}  // namespace quelbrin
