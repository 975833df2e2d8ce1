/*
 * Turns a program's text into a debugging session, or words the fault a session stopped at, with a
 * Console writing into a local MemorySink whose text is read only after allSent and the end of the
 * Console's block.
 */
#include "page/debug.hpp"

#include <optional>

#include "io/byte_stream.hpp"
#include "messages.hpp"
#include "run/decode.hpp"

namespace quelbrin::page {

DebugStart startDebugging(std::string_view program, std::int32_t target) {
    DebugStart start;
    MemorySink messages;
    {
        Console console(messages);
        console.useGnuForm(programName, "");
        MemorySource source(program);
        std::optional<run::Program> decoded = run::decodeProgram(source, {target}, console);
        // With nothing decoded the session stays null, and that null is the sign that the program
        // cannot run.
        if (decoded) start.session = std::make_unique<run::Debugger>(std::move(*decoded));
        console.allSent();
    }
    start.messages = messages.text();
    start.problems = problemsOf(start.messages);
    return start;
}

std::string faultMessages(const run::Debugger& session) {
    MemorySink messages;
    {
        Console console(messages);
        console.useGnuForm(programName, "");
        session.reportFault(console);
        console.allSent();
    }
    return messages.text();
}

}  // namespace quelbrin::page
