#pragma once
// quelbrin PROGRAM -run [options]: the program executed in quelbrin itself.
// Standard output is the program's alone; everything quelbrin says goes to
// standard error.

#include <span>
#include <string_view>

namespace quelbrin::run {

// Whether the command line asks for -run.
bool asksToRun(std::span<const char* const> arguments);

// Runs the command line (the program name first) and returns the exit
// status: the program's own, exitFaulted after a fault, 1 when the program
// cannot run, 2 for a command line -run cannot take.
int runCommand(std::span<const char* const> arguments);

}  // namespace quelbrin::run
