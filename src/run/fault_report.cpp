/*
 * Prints a message at one statement and then the notes for the calls, reading both from the
 * stopped machine. Both public functions end in the same helper, so their notes agree.
 */
#include "run/fault_report.hpp"

namespace quelbrin::run {

namespace {

// A runaway recursion shows its innermost and outermost ten calls.
constexpr std::size_t shownAtEachEnd = 10;

void callsInProgress(const Machine& machine, const Program& program, Console& console) {
    const std::size_t calls = machine.callsInProgress();
    for (std::size_t shown = 0; shown < calls; ++shown) {
        // Exactly 20 calls are all listed; with 21, one is counted as not shown and the loop goes
        // on at 11.
        if (shown == shownAtEachEnd && calls > 2 * shownAtEachEnd) {
            console.callsNotShown(static_cast<std::int64_t>(calls - 2 * shownAtEachEnd));
            shown = calls - shownAtEachEnd;
        }
        const Place call = program.places[static_cast<std::size_t>(machine.callAt(shown))];
        console.calledFrom(call.line, call.column);
    }
}

}  // namespace

void reportAt(const Machine& machine, const Program& program, std::string_view text, Console& console, bool note) {
    const Place place = machine.place();
    if (note) {
        console.noteAt(place.line, place.column, text);
    } else {
        console.errorAt(place.line, place.column, text);
    }
    callsInProgress(machine, program, console);
}

// The place comes from the fault's own statement, which is also where the machine left its program
// counter when it faulted.
void reportFault(const Machine& machine, const Program& program, Console& console) {
    const Place place = program.places[static_cast<std::size_t>(machine.fault().statement)];
    console.errorAt(place.line, place.column, machine.fault().text);
    callsInProgress(machine, program, console);
}

}  // namespace quelbrin::run
