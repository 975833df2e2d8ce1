#pragma once
// How a run's end is said, for the command line and the page alike: a
// message at the statement, then a note for each call in progress,
// innermost first, in the -gnu form of `console`.

#include <string_view>

#include "messages.hpp"
#include "run/machine.hpp"

namespace quelbrin::run {

// `text` at the statement the machine runs next (or faulted at), with the
// calls in progress; as an error, or with `note` as a note.
void reportAt(const Machine& machine, const Program& program, std::string_view text, Console& console,
              bool note = false);
// The fault the machine stopped at.
void reportFault(const Machine& machine, const Program& program, Console& console);

}  // namespace quelbrin::run
