#include "driver/debug_lines.hpp"

#include <algorithm>

namespace quelbrin {

namespace {

bool isControl(char byte) { return static_cast<unsigned char>(byte) < 0x20 && byte != '\t'; }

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

bool DebugLines::canName(std::string_view path) { return std::none_of(path.begin(), path.end(), isControl); }

DebugLines::DebugLines(OutputWriter& out, std::string_view inputPath, std::string_view outputPath)
    : out_(out), inputName_(quoted(inputPath)), outputName_(quoted(outputPath)) {
    out_.countLineFeeds();
}

// "+0": every line up to the next directive stands for the same line.
void DebugLines::statementAt(std::int64_t inputLine) {
    statementLine_ = inputLine;
    out_ << "%line " << statementLine_ << "+0 " << inputName_ << "\n";
}

void DebugLines::statementResumes() { statementAt(statementLine_); }

// "+1": each line stands for itself. The directive is on the line after
// those written so far, and the line after it is the first it names.
void DebugLines::fixedTextFollows() {
    const auto nextLine = static_cast<std::int64_t>(out_.lineFeeds()) + 2;
    out_ << "%line " << nextLine << "+1 " << outputName_ << "\n";
}

}  // namespace quelbrin
