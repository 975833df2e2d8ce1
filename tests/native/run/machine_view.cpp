// What the machine holds at a stop, for machine_gdb_test.py to compare with
// the native program under gdb.
//
// usage: machine_view PROGRAM LINE HIT < INPUT
// Runs PROGRAM to the HIT-th stop before the statement at editor LINE and
// prints, one item a line:
//   stack V...         the running part's words, top first
//   globals V...       glob1 up
//   frame F cell N V   frame cell N of call F (0 the innermost), for every
//                      local written in that call and every argument
//   ebp A              the innermost frame's ebp, in the machine's layout
// Exit status 0 at the stop, 1 when the run ended first, 2 on a usage error.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "io/byte_stream.hpp"
#include "io/file_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"
#include "platform/platform.hpp"
#include "run/decode.hpp"
#include "run/machine.hpp"

int main(int count, char** arguments) {
    if (count != 4) return 2;
    std::ifstream file(arguments[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    quelbrin::MemorySource source(text);
    quelbrin::MemorySink refusals;
    quelbrin::Console console(refusals);
    console.useGnuForm(arguments[1], "");
    const std::optional<quelbrin::run::Program> program = quelbrin::run::decodeProgram(source, {}, console);
    if (!program) return 2;
    quelbrin::MemorySink outputSink;
    quelbrin::OutputWriter output(outputSink, 4096);
    quelbrin::FileSource standardInput(quelbrin::platform::standardStream(quelbrin::platform::StandardStream::input));
    quelbrin::run::MachineInput input(standardInput);
    quelbrin::run::Machine machine(*program, input, output);
    const std::optional<std::int32_t> statement = machine.statementAtLine(std::atoi(arguments[2]));
    if (!statement) return 2;
    machine.setBreakpoint(*statement, true);
    for (int hit = std::atoi(arguments[3]); hit > 0; --hit) {
        if (machine.run() != quelbrin::run::Stop::breakpoint) return 1;
    }
    std::cout << "stack";
    for (const quelbrin::run::Word& word : machine.stack()) std::cout << " " << word.value;
    std::cout << "\nglobals";
    for (const quelbrin::run::Word& word : machine.globals()) std::cout << " " << word.value;
    std::cout << "\n";
    int frame = 0;
    for (const quelbrin::run::FrameView& view : machine.frames()) {
        if (!view.entered) break;
        for (std::size_t local = 0; local < view.locals.size(); ++local) {
            if (view.locals[local].written) {
                std::cout << "frame " << frame << " cell " << local + 1 << " " << view.locals[local].value << "\n";
            }
        }
        for (std::size_t argument = 0; argument < view.arguments.size(); ++argument) {
            std::cout << "frame " << frame << " cell " << -2 - static_cast<int>(argument) << " "
                      << view.arguments[argument].value << "\n";
        }
        if (frame == 0) std::cout << "ebp " << view.ebp << "\n";
        ++frame;
    }
    return 0;
}
