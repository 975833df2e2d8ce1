#pragma once
// In-memory translation for the tests: one statement or one whole file.

#include <algorithm>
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
    std::string console;  // standard output's console text
    std::string errors;   // standard error's
    context state;
};

// One line as the translation pass hands it over (already upper-cased).
inline Translation translateOne(std::string_view line, std::int32_t lineNumber = 5, context start = {}) {
    MemorySink outputSink, consoleSink, errorSink;
    OutputWriter out(outputSink);
    Console console(consoleSink, errorSink);
    Translation t;
    t.state = start;
    t.result = translateLine(lineNumber, line, out, t.state, console);
    out.flush();
    t.output = outputSink.text();
    t.console = consoleSink.text();
    t.errors = errorSink.text();
    return t;
}

inline Translation translateFrom(ByteSource& source, bool listing = false,
                                 std::int32_t target = targetLinux) {
    MemorySink outputSink, consoleSink, errorSink;
    OutputWriter out(outputSink);
    Console console(consoleSink, errorSink);
    Translation t;
    t.result = translateFile(source, out, listing, target, console);
    out.flush();
    t.output = outputSink.text();
    t.console = consoleSink.text();
    t.errors = errorSink.text();
    return t;
}

inline Translation translateText(std::string_view input, bool listing = false,
                                 std::int32_t target = targetLinux) {
    MemorySource source(input);
    return translateFrom(source, listing, target);
}

// Hands out its text at most `step` bytes per read, and can fail on a given
// read, refuse to start over or report a size of its choice.
class TrickleSource final : public ByteSource {
public:
    TrickleSource(std::string text, std::size_t step, int failingRead = -1)
        : text_(std::move(text)), step_(step), failingRead_(failingRead) {}
    std::int64_t read(char* into, std::size_t size) override {
        if (reads_++ == failingRead_) return -1;
        std::size_t count = std::min({size, step_, text_.size() - position_});
        std::copy_n(text_.data() + position_, count, into);
        position_ += count;
        return static_cast<std::int64_t>(count);
    }
    bool rewind() override {
        position_ = 0;
        return rewindable_;
    }
    std::int64_t size() override { return reportedSize_; }
    bool rewindable_ = true;
    std::int64_t reportedSize_ = -1;

private:
    std::string text_;
    std::size_t step_;
    int failingRead_;
    int reads_ = 0;
    std::size_t position_ = 0;
};

}  // namespace quelbrin::testing
