#include "driver/statement_memo.hpp"

#include <cstring>

#include "statements/codes.hpp"

namespace quelbrin {

StatementMemo::LineAsRead::LineAsRead(std::string_view line) : size_(line.size() <= lineLimit ? line.size() : 0) {
    if (size_ > 0) std::memcpy(bytes_, line.data(), size_);
}

StatementMemo::StatementMemo() : slots_(new Slot[std::size_t{1} << slotBits]) {}

namespace {

std::uint64_t word(const char* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Compares a word at a time, the last word overlapping the one before it.
bool sameBytes(const char* a, const char* b, std::size_t size) {
    if (size < 8) return std::memcmp(a, b, size) == 0;
    for (std::size_t at = 0; at + 8 < size; at += 8) {
        if (word(a + at) != word(b + at)) return false;
    }
    return word(a + size - 8) == word(b + size - 8);
}

}  // namespace

// Mixes the line's size with its first and last eight bytes (fewer for a
// short line); lines that differ only in between share a slot, which costs a
// miss, never a wrong text.
std::size_t StatementMemo::slotOf(std::string_view line) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (line.size() >= 8) {
        head = word(line.data());
        tail = word(line.data() + line.size() - 8);
    } else {
        for (char byte : line) head = head << 8 | static_cast<unsigned char>(byte);
    }
    const std::uint64_t hash = (head ^ (tail * 0x9E3779B97F4A7C15u) ^ line.size()) * 0xFF51AFD7ED558CCDu;
    return static_cast<std::size_t>(hash >> (64 - slotBits));
}

bool StatementMemo::writeRemembered(std::string_view line, OutputWriter& out) const {
    if (line.size() > lineLimit) return false;
    const Slot& slot = slots_[slotOf(line)];
    if (slot.lineSize != line.size() || !sameBytes(slot.line, line.data(), line.size())) return false;
    out << std::string_view(slot.text, slot.textSize);
    return true;
}

void StatementMemo::translated(const Statement& statement, const context&) {
    lastFollowsFromStatement_ = codes[static_cast<std::size_t>(statement.code)].output == Output::byStatement;
}

void StatementMemo::remember(const LineAsRead& line, std::string_view written) {
    const bool keep = lastFollowsFromStatement_ && !line.text().empty() && !written.empty() &&
                      written.size() <= textLimit;
    lastFollowsFromStatement_ = false;
    if (!keep) return;
    Slot& slot = slots_[slotOf(line.text())];
    slot.lineSize = static_cast<std::uint8_t>(line.text().size());
    slot.textSize = static_cast<std::uint8_t>(written.size());
    std::memcpy(slot.line, line.text().data(), slot.lineSize);
    std::memcpy(slot.text, written.data(), written.size());
}

}  // namespace quelbrin
