#include "page/page.hpp"

#include <optional>
#include <span>

#include "driver/debug_lines.hpp"
#include "driver/translate_file.hpp"
#include "driver/warn_check.hpp"
#include "io/byte_stream.hpp"
#include "io/line_reader.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"

namespace quelbrin::page {

namespace {

struct Translated {
    bool done = false;
    std::string assembly;
};

// One translation as the command line makes it into a file, -warn's check
// beside it: the output is kept only when the whole program translated, and
// the warnings are reported only then.
Translated translateWith(std::string_view program, const TranslateRequest& request, bool debug, Console& console) {
    MemorySource source(program);
    MemorySink sink;
    WarnCheck check;
    bool done = false;
    {
        OutputWriter out(sink);
        std::optional<DebugLines> directives;
        if (debug) directives.emplace(out, programName);
        done = translateFile(source, out, request.listing, request.target, console, &check,
                             directives ? &*directives : nullptr) == 0;
        out.flush();
    }
    if (!done) return {};
    check.report(console);
    return {true, sink.text()};
}

std::string_view nextLine(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return line;
}

// "%line N+0" and what follows: the program's line N, or none.
std::optional<std::int64_t> directiveLine(std::string_view line) {
    constexpr std::string_view start = "%line ";
    if (!line.starts_with(start)) return std::nullopt;
    std::int64_t number = 0;
    for (const char digit : line.substr(start.size())) {
        if (digit < '0' || digit > '9') break;
        number = number * 10 + (digit - '0');
    }
    return number;
}

// The lines of `assembly` by the program's lines that -g's `withDirectives`
// names for them. The directives, the labels at routine entries and the
// runtime's trap flag are lines only -g writes; every other line of the
// translation comes in the same order in both.
std::vector<std::int64_t> sourcesOf(std::string_view assembly, std::string_view withDirectives) {
    std::vector<std::int64_t> sources;
    std::int64_t current = 0;
    while (!assembly.empty()) {
        const std::string_view line = nextLine(assembly);
        while (!withDirectives.empty()) {
            const std::string_view marked = nextLine(withDirectives);
            const std::optional<std::int64_t> named = directiveLine(marked);
            if (named) current = *named;
            if (marked == line) break;
        }
        sources.push_back(current);
    }
    return sources;
}

// -i's copy of a statement (a comment, and the empty line its own line feed
// makes) comes before the directive of its line: it belongs to the code
// after it, as the line it copies does.
void listingWithItsCode(std::string_view assembly, std::vector<std::int64_t>& sources) {
    std::vector<bool> copies;
    while (!assembly.empty()) {
        const std::string_view line = nextLine(assembly);
        copies.push_back(line.starts_with("; ") || (line.empty() && !copies.empty() && copies.back()));
    }
    for (std::size_t index = copies.size(); index-- > 1;) {
        if (copies[index - 1]) sources[index - 1] = sources[index];
    }
}

// Takes the decimal number before `:` off the front of `rest`.
std::optional<std::int64_t> placeNumber(std::string_view& rest) {
    std::int64_t number = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        number = number * 10 + (rest[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits >= rest.size() || rest[digits] != ':') return std::nullopt;
    rest.remove_prefix(digits + 1);
    return number;
}

std::optional<Problem> problemOf(std::string_view line) {
    Problem problem;
    if (line.starts_with("quelbrin: ")) {
        line.remove_prefix(std::string_view("quelbrin: ").size());
    } else if (line.starts_with(programName) && line.substr(programName.size()).starts_with(":")) {
        line.remove_prefix(programName.size() + 1);
        const std::optional<std::int64_t> number = placeNumber(line);
        const std::optional<std::int64_t> column = placeNumber(line);
        if (!number || !column || !line.starts_with(" ")) return std::nullopt;
        line.remove_prefix(1);
        problem.line = *number;
        problem.column = *column;
    } else {
        return std::nullopt;
    }
    for (const std::string_view severity : {"error", "warning", "note"}) {
        if (line.starts_with(severity) && line.substr(severity.size()).starts_with(": ")) {
            problem.severity = severity;
            problem.text = line.substr(severity.size() + 2);
            return problem;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<Problem> problemsOf(std::string_view messages) {
    std::vector<Problem> problems;
    while (!messages.empty()) {
        if (std::optional<Problem> problem = problemOf(nextLine(messages))) problems.push_back(std::move(*problem));
    }
    return problems;
}

Translation translate(std::string_view program, const TranslateRequest& request) {
    MemorySink messages;
    Translation translation;
    {
        Console console(messages);
        console.useGnuForm(programName, assemblyName);
        Translated shown = translateWith(program, request, request.debug, console);
        console.allSent();
        translation.translated = shown.done;
        translation.assembly = std::move(shown.assembly);
    }
    translation.problems = problemsOf(messages.text());
    if (!translation.translated) return translation;
    if (request.debug) {
        translation.sources = sourcesOf(translation.assembly, translation.assembly);
    } else {
        MemorySink unused;
        Console quiet(unused);
        const Translated marked = translateWith(program, request, true, quiet);
        translation.sources = sourcesOf(translation.assembly, marked.assembly);
    }
    if (request.listing) listingWithItsCode(translation.assembly, translation.sources);
    return translation;
}

std::string consoleText(std::string_view program, const TranslateRequest& request) {
    MemorySink text;
    MemorySink causes;  // what the command line adds on standard error
    {
        Console console(text, causes);
        console.report(request.target == targetWin32 ? Message::targetWin32 : Message::targetLinux);
        const bool done = translateWith(program, request, request.debug, console).done;
        console.report(done ? Message::done : Message::failed);
        console.allSent();
    }
    return text.text();
}

std::vector<std::int32_t> statementNumbers(std::string_view program) {
    std::vector<std::int32_t> numbers;
    MemorySource source(program);
    LineReader reader(source);
    std::span<char> line;
    std::int32_t counted = 0;
    bool lineStarts = true;  // the next piece read starts an editor line
    while (reader.next(line)) {
        const bool starts = lineStarts;
        lineStarts = reader.lastEndedLine();
        const std::int32_t number = isBlankLine(line) ? 0 : ++counted;
        if (starts) {
            numbers.push_back(number);
        } else if (numbers.back() == 0) {
            numbers.back() = number;
        }
    }
    // The empty line after a last line feed, as an editor shows it.
    if (lineStarts) numbers.push_back(0);
    return numbers;
}

}  // namespace quelbrin::page
