#pragma once
// Runs a decoded program: its output to `output`, its input from `input`,
// its faults to `console` (with the calls in progress), and with a trace
// writer each statement as it completes.

#include <cstdint>

#include "io/output_writer.hpp"
#include "messages.hpp"
#include "run/program.hpp"
#include "run/read_number.hpp"

namespace quelbrin::run {

// The exit status of a program that faulted, distinct from quelbrin's own
// 0, 1 and 2 and from a signal's 128 + n.
inline constexpr int exitFaulted = 3;
// What execute() returns when the step limit was reached first.
inline constexpr int stepLimitReached = -1;
// What it returns when the trace could no longer be written: the run stops.
inline constexpr int traceLost = -2;

struct ExecuteRequest {
    OutputWriter* trace = nullptr;  // -trace
    // Instructions run before stopping (a fused run counts as one); 0 for
    // none.
    std::uint64_t stepLimit = 0;
    // Each line the program writes, and each line of the trace, is sent at
    // once, as the C runtime sends a program's lines to a terminal.
    bool outputByLine = false;
    bool traceByLine = false;
};

// The program's exit status: 0 at the main program's JMP, exitFaulted after a
// fault, stepLimitReached or traceLost.
int execute(const Program& program, ProgramInput& input, OutputWriter& output, Console& console,
            const ExecuteRequest& request);

}  // namespace quelbrin::run
