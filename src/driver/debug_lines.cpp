#include "driver/debug_lines.hpp"

#include <algorithm>
#include <vector>

#include "fixed_text.hpp"
#include "platform/platform.hpp"

namespace quelbrin {

namespace {

bool isControl(char byte) { return static_cast<unsigned char>(byte) < 0x20 && byte != '\t'; }

std::optional<std::string> named(std::string path) {
    if (std::any_of(path.begin(), path.end(), isControl)) return std::nullopt;
    return path;
}

// The absolute form of `path` without "." and with each ".." taking back
// the name before it, as text; empty when it cannot be told.
std::string normalAbsolute(std::string_view path) {
    const std::string absolute = platform::absolutePath(path);
    const std::size_t rootEnd = absolute.find_first_not_of('/');
    std::string normal = absolute.substr(0, std::min(rootEnd, absolute.size()));  // "/", "//" or none (C:)
    std::vector<std::string_view> names;
    std::string_view rest = std::string_view(absolute).substr(normal.size());
    while (!rest.empty()) {
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        const std::string_view name = rest.substr(0, slash);
        rest.remove_prefix(std::min(slash + 1, rest.size()));
        if (name == ".." && !names.empty()) {
            names.pop_back();
        } else if (!name.empty() && name != "." && name != "..") {
            names.push_back(name);
        }
    }
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0) normal += '/';
        normal += names[index];
    }
    return normal;
}

// A name in backquotes, where NASM reads a backslash as an escape: the
// backslash and the backquote are escaped, and every other byte stands for
// itself, blanks, quotes and percent signs included.
std::string quoted(std::string_view path) {
    std::string name = "`";
    for (const char byte : path) {
        if (byte == '\\' || byte == '`') name += '\\';
        name += byte;
    }
    name += '`';
    return name;
}

}  // namespace

std::optional<std::string> DebugLines::inputNameBeside(std::string_view inputPath, std::string_view outputPath) {
    if (inputPath == "-") return named(std::string(inputPath));
    const std::string input = normalAbsolute(inputPath);
    const std::string output = normalAbsolute(outputPath);
    if (input.empty() || output.empty()) return std::nullopt;
    const std::string_view folder = std::string_view(output).substr(0, output.rfind('/') + 1);
    // A path up out of the folder could lead elsewhere through a link.
    if (input.starts_with(folder)) return named(input.substr(folder.size()));
    return named(input);
}

std::optional<std::string> DebugLines::absoluteInputName(std::string_view inputPath) {
    if (inputPath == "-") return named(std::string(inputPath));
    const std::string input = normalAbsolute(inputPath);
    if (input.empty()) return std::nullopt;
    return named(input);
}

DebugLines::DebugLines(OutputWriter& out, std::string_view inputName) : out_(out), inputName_(quoted(inputName)) {}

// "+0": every line up to the next directive stands for the same line. Only
// the first directive names the file, which NASM then keeps: a name on every
// one costs the assembler as much time as the lines of a statement do.
void DebugLines::directive(std::int64_t line) {
    out_ << "%line " << line << "+0";
    if (!named_) out_ << " " << inputName_;
    named_ = true;
    out_ << "\n";
}

void DebugLines::statementAt(std::int64_t inputLine) {
    statementLine_ = inputLine;
    directive(statementLine_);
}

void DebugLines::statementResumes() { directive(statementLine_); }

void DebugLines::fixedTextFollows() { directive(0); }

void DebugLines::routineEntryFollows(std::int32_t routineLine) {
    out_ << text::routinePrefix << routineLine << text::routineEntryLabelEnd;
}

void DebugLines::writeRuntime() {
    fixedTextFollows();
    std::string_view rest = text::runtimeTail;
    for (std::size_t saved = rest.find(text::flagsSaved); saved != std::string_view::npos;
         saved = rest.find(text::flagsSaved)) {
        const std::size_t after = saved + text::flagsSaved.size();
        out_ << rest.substr(0, after) << text::trapFlagCleared;
        rest.remove_prefix(after);
    }
    out_ << rest;
}

}  // namespace quelbrin
