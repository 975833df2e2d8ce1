#pragma once
// quelbrin PROGRAM -run [options]: the program executed in quelbrin itself.
// Standard output is the program's alone; everything quelbrin says goes to
// standard error.

#include <string_view>

#include "cli/options.hpp"
#include "io/byte_stream.hpp"
#include "messages.hpp"

namespace quelbrin::run {

// Runs the program at `path` and returns the exit status: the program's own,
// exitFaulted after a fault, 1 when the program cannot run. The translator's
// messages and the faults go to `console`, in its -gnu form; the trace of
// -trace to `errors`, the same standard error.
int runProgram(const Options& options, std::string_view path, Console& console, ByteSink& errors);

}  // namespace quelbrin::run
