#include "driver/pre_scan.hpp"

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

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

// False when reading the input failed.
bool preScanLines(LineReader& reader, JumpLabels& jumpLabels) {
    std::span<char> line;
    // Only a line with a J in it can name JMP or JMC.
    while (reader.nextWithLetter('J', line)) recordJumpTarget({line.data(), line.size()}, jumpLabels);
    return !reader.failed();
}

// A large input is pre-scanned in parts side by side. The parts start at
// line starts and each line is scanned on its own, so the parts find what
// one scan of the whole would.
constexpr std::int64_t smallestPart = 1 << 18;
constexpr unsigned mostParts = 4;

// The offsets where the parts begin, and the end of the input; none for an
// input too small to split or of unknown size.
std::vector<std::uint64_t> partBounds(ByteSource& input) {
    const std::int64_t size = input.size();
    if (size < 2 * smallestPart) return {};
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const auto count = static_cast<unsigned>(
        std::min<std::int64_t>({size / smallestPart, mostParts, processors}));
    std::vector<std::uint64_t> bounds{0};
    const auto end = static_cast<std::uint64_t>(size);
    for (unsigned part = 1; part < count; ++part) {
        const std::uint64_t start = LineReader::lineStartAfter(input, end / count * part, end);
        if (start > bounds.back() && start < end) bounds.push_back(start);
    }
    bounds.push_back(end);
    return bounds;
}

}  // namespace

bool preScan(ByteSource& input, LineReader& reader, JumpLabels& jumpLabels) {
    const std::vector<std::uint64_t> bounds = partBounds(input);
    if (bounds.size() < 3) return preScanLines(reader, jumpLabels);

    struct Part {
        std::unique_ptr<ByteSource> source;
        JumpLabels labels;
        bool read = true;
    };
    std::vector<Part> parts;
    for (std::size_t index = 0; index + 1 < bounds.size(); ++index) parts.push_back({nullptr, JumpLabels(jumpLabels.lastLine())});
    auto scan = [](Part& part) {
        LineReader partReader(*part.source);
        part.read = preScanLines(partReader, part.labels);
    };
    for (std::size_t index = 0; index < parts.size(); ++index) {
        parts[index].source = input.part(bounds[index], bounds[index + 1]);
        if (!parts[index].source) return preScanLines(reader, jumpLabels);
    }
    std::vector<std::thread> threads;
    for (std::size_t index = 1; index < parts.size(); ++index) {
        try {
            threads.emplace_back(scan, std::ref(parts[index]));
        } catch (const std::system_error&) {
            scan(parts[index]);  // no thread to be had: this one scans it
        }
    }
    scan(parts[0]);
    for (std::thread& thread : threads) thread.join();

    for (const Part& part : parts) {
        if (!part.read) return false;
    }
    // The first part's table takes the others' targets, so that no table
    // larger than all of them is built beside them.
    jumpLabels = std::move(parts[0].labels);
    for (std::size_t index = 1; index < parts.size(); ++index) {
        jumpLabels.absorb(parts[index].labels);
        parts[index].labels = JumpLabels(0);
    }
    return true;
}

}  // namespace quelbrin
