#pragma once
// The command line: quelbrin [options] (input) (output) [options], the
// output also as -o OUT; or --help, -h or --version anywhere

#include <span>

#include "cli/options.hpp"
#include "messages.hpp"

namespace quelbrin {

enum ExitStatus : int {
    exitDone = 0,
    exitFailed = 1,  // a failed translation, a file that could not be used, or console text lost
    exitUsage = 2,   // too few paths, or a command line that cannot be run
};

// Sets the process up before anything else runs: closed standard
// descriptors, signals, interrupts, and running out of memory.
void prepareProcess();

// Runs one invocation (the program name first in `arguments`) and returns
// its exit status.
int runQuelbrin(std::span<const char* const> arguments, Console& console);

// A run whose console text could not all be written fails, even when its
// translation was done.
int withConsoleChecked(int status, Console& console);

}  // namespace quelbrin
