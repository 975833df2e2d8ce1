#pragma once
// In-memory translation for the tests: one statement or one whole file.

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/translate_file.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"
#include "statements/statements.hpp"

namespace quelbrin::testing {

struct Translation {
    int result = 0;
    std::string output;
    std::string console;
    context state;
};

// One line as the translation pass hands it over (already upper-cased).
inline Translation translateOne(std::string_view line, std::int32_t lineNumber = 5, context start = {}) {
    MemorySink outputSink, consoleSink;
    OutputWriter out(outputSink);
    Console console(consoleSink);
    Translation t;
    t.state = start;
    t.result = translateLine(lineNumber, line, out, t.state, console);
    out.flush();
    t.output = outputSink.text();
    t.console = consoleSink.text();
    return t;
}

inline Translation translateText(std::string_view input, bool listing = false,
                                 std::int32_t target = targetLinux) {
    MemorySource source(input);
    MemorySink outputSink, consoleSink;
    OutputWriter out(outputSink);
    Console console(consoleSink);
    Translation t;
    t.result = translateFile(source, out, listing, target, console);
    out.flush();
    t.output = outputSink.text();
    t.console = consoleSink.text();
    return t;
}

}  // namespace quelbrin::testing
