/*
 * Turns statement indexes into lines and columns through the program's places and sends them to
 * the console, the fault's message before its call notes.
 */
#include "run/fault_notes.hpp"

namespace quelbrin::run {

void noteCallsInProgress(const Machine& machine, const Program& program, Console& console) {
    constexpr std::size_t shownAtEachEnd = 10;
    const std::size_t calls = machine.callsInProgress();
    for (std::size_t shown = 0; shown < calls; ++shown) {
        // With 25 calls, notes 0 to 9 are printed, 5 are counted as not shown, and the loop goes
        // on at 15.
        if (shown == shownAtEachEnd && calls > 2 * shownAtEachEnd) {
            console.callsNotShown(static_cast<std::int64_t>(calls - 2 * shownAtEachEnd));
            shown = calls - shownAtEachEnd;
        }
        const Place call = program.places[static_cast<std::size_t>(machine.callAt(shown))];
        console.calledFrom(call.line, call.column);
    }
}

void reportFault(const Machine& machine, const Program& program, Console& console) {
    const Place at = program.places[static_cast<std::size_t>(machine.fault().statement)];
    console.errorAt(at.line, at.column, machine.fault().text);
    noteCallsInProgress(machine, program, console);
}

}  // namespace quelbrin::run
