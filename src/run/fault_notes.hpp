#pragma once
// What the command line and the page say when a run stops inside calls:
// the calls in progress, as notes after the message, innermost first.

#include "messages.hpp"
#include "run/machine.hpp"
#include "run/program.hpp"

namespace quelbrin::run {

// A runaway recursion shows its innermost and outermost ten.
void noteCallsInProgress(const Machine& machine, const Program& program, Console& console);

// The fault at its statement, then the calls in progress.
void reportFault(const Machine& machine, const Program& program, Console& console);

}  // namespace quelbrin::run
