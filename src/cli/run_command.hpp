#pragma once
// quelbrin PROGRAM -run [options]: the program executed in quelbrin itself.
// Standard output is the program's alone; everything quelbrin says goes to
// standard error.

#include <string_view>

#include "cli/options.hpp"
#include "io/byte_stream.hpp"
#include "messages.hpp"

namespace quelbrin {

// The exit status of a program that faulted, distinct from quelbrin's own
// 0, 1 and 2 and from a signal's 128 + n; and of one stopped by -steps.
inline constexpr int exitFaulted = 3;
inline constexpr int exitStepLimit = 4;

// Runs the program at `path` and returns the exit status: the program's own,
// exitFaulted after a fault, exitStepLimit at -steps' limit, 1 when the
// program cannot run. The translator's messages and the faults go to
// `console`, in its -gnu form; the trace of -trace to `errors`, the same
// standard error. A SIGINT or SIGTERM meanwhile ends the process by that
// signal once the output and a note saying where are written.
int runProgram(const Options& options, std::string_view path, Console& console, ByteSink& errors);

}  // namespace quelbrin
