#include "driver/pre_scan.hpp"

#include <span>
#include <string_view>

#include "statements/operand.hpp"

namespace quelbrin {

namespace {

bool isPreScanSeparator(char byte) { return byte == ' ' || byte == ';'; }

// Whether the line, upper-cased but for its last byte, holds "JMP" or "JMC".
// The line itself is left as it is: nothing else the pre-scan reads depends
// on the case of letters.
bool namesJump(std::string_view text) {
    const auto isLetter = [](char byte, char lowerCase) { return (byte | 0x20) == lowerCase; };
    const std::size_t last = text.size() - 1;
    for (std::size_t at = 0; at + 2 < text.size(); ++at) {
        if (!isLetter(text[at], 'j') || !isLetter(text[at + 1], 'm')) continue;
        const char third = text[at + 2];
        if (at + 2 == last ? third == 'P' || third == 'C' : isLetter(third, 'p') || isLetter(third, 'c')) return true;
    }
    return false;
}

// A line of six bytes or more that names JMP or JMC records the operand value
// of its second blank- or semicolon-separated piece. A line without a second
// piece names no target; the translation pass judges it like any other.
void recordJumpTarget(std::string_view text, JumpLabels& jumpLabels) {
    if (text.size() < 6 || !namesJump(text)) return;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end && isPreScanSeparator(*at)) ++at;
    while (at != end && !isPreScanSeparator(*at)) ++at;  // the first piece is not used
    while (at != end && isPreScanSeparator(*at)) ++at;
    const char* const start = at;
    while (at != end && !isPreScanSeparator(*at)) ++at;
    if (at == start) return;
    OperandValue target = operandValue({start, static_cast<std::size_t>(at - start)});
    if (target.inRange) jumpLabels.record(target.value);
}

}  // namespace

bool preScan(LineReader& reader, JumpLabels& jumpLabels) {
    std::span<char> line;
    // Only a line with a J in it can name JMP or JMC.
    while (reader.nextWithLetter('J', line)) recordJumpTarget({line.data(), line.size()}, jumpLabels);
    return !reader.failed();
}

}  // namespace quelbrin
