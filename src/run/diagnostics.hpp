#pragma once
// What -run tells its user, on standard error: its own texts and the
// translator's, each at the place it concerns as FILE:LINE:COLUMN (LINE
// as an editor counts, every line of the file counted; COLUMN a byte
// column from 1).

#include <cstdint>
#include <string>
#include <string_view>

#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "run/program.hpp"

namespace quelbrin::run {

enum class Severity { error, warning, note };

class Diagnostics {
public:
    Diagnostics(ByteSink& sink, std::string_view file) : out_(sink, 4096), file_(file) {}

    // FILE:LINE:COLUMN: error: TEXT, and a line feed.
    void at(Place place, Severity severity, std::string_view text);
    // FILE: error: TEXT, for what concerns no line.
    void inFile(Severity severity, std::string_view text);
    // error: TEXT, for the command line.
    void usage(std::string_view text);
    // Text of the translator that starts with "error: " or "warning: ", each
    // message given its place; `place` finds the place of a counted line.
    template <typename PlaceOfLine>
    void translatorText(std::string_view text, Place failing, PlaceOfLine place);
    // Writes out what is buffered; false if any of it was lost.
    bool flush() { return out_.flush(); }
    OutputWriter& raw() { return out_; }

private:
    void start(Place place, Severity severity);
    void translatorMessage(std::string_view message, Place failing, Place warned);

    OutputWriter out_;
    std::string file_;
};

// "N" as text, for building messages.
std::string decimal(std::int64_t number);

// The place of the counted line named at the start of a -warn warning
// ("warning: line N: ..."), its text after that prefix; else the
// warning unchanged and line 0.
struct LinePrefixed {
    std::int32_t line = 0;
    std::string_view rest;
};
LinePrefixed splitWarning(std::string_view message);

template <typename PlaceOfLine>
void Diagnostics::translatorText(std::string_view text, Place failing, PlaceOfLine place) {
    // Messages start with a word and a colon; a line within one (a quoted
    // line feed) continues it.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        for (;;) {
            end = text.find('\n', end);
            if (end == std::string_view::npos) {
                end = text.size();
                break;
            }
            ++end;
            const std::string_view next = text.substr(end);
            if (end == text.size() || next.starts_with("error: ") || next.starts_with("warning: ")) break;
        }
        const std::string_view message = text.substr(start, end - start);
        const LinePrefixed warned = splitWarning(message);
        translatorMessage(message, failing, warned.line > 0 ? place(warned.line) : Place{});
        start = end;
    }
}

}  // namespace quelbrin::run
