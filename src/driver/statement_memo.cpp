/*
 * Keeps translated text in a direct-mapped table keyed by the line's bytes, size and scope. On a
 * lookup, writeRemembered() goes from tag to slot to a full comparison before it writes anything.
 * On a miss the caller translates the line, translated() notes whether its text may be kept, and
 * remember() then stores it.
 */
#include "driver/statement_memo.hpp"

#include "statements/codes.hpp"

namespace quelbrin {

namespace {

// Chunk `index` of a line of `size` bytes, zero past its end.
Chunk lineChunk(const char* line, std::size_t size, std::size_t index) {
    // The index must lie within the line, since size - at is unsigned and would wrap.
    const std::size_t at = index * chunkSize;
    return firstBytes(loadChunk(line + at), size - at);
}

}  // namespace

StatementMemo::LineAsRead::LineAsRead(std::string_view line, bool inRoutine)
    : size_(line.size() <= lineLimit ? line.size() : 0), inRoutine_(inRoutine) {
    // A line that is too long has size 0, so nothing is copied and remember() turns it away.
    for (std::size_t at = 0; at < size_; at += chunkSize) {
        storeChunk(bytes_ + at, lineChunk(line.data(), size_, at / chunkSize));
    }
}

// The tags are zeroed while the slots are left uninitialized. placeOf() never yields tag 0, so an
// unwritten slot is never read.
StatementMemo::StatementMemo()
    : tags_(new std::uint32_t[std::size_t{1} << slotBits]()), slots_(new Slot[std::size_t{1} << slotBits]) {}

// Mixes the line's size and scope with its first chunk; lines that differ only
// after it share a slot and a tag, which costs a miss, never a wrong text.
StatementMemo::Place StatementMemo::placeOf(const Chunk& start, std::uint8_t lineKey) {
    std::uint64_t hash = (start.first ^ lineKey) * 0x9E3779B97F4A7C15u ^ start.second;
    hash = (hash ^ hash >> 29) * 0xFF51AFD7ED558CCDu;
    // The top slotBits bits choose the slot and the low 32 bits make the tag, whose lowest bit is
    // forced to 1.
    return {static_cast<std::size_t>(hash >> (64 - slotBits)), static_cast<std::uint32_t>(hash) | 1};
}

bool StatementMemo::writeRemembered(std::string_view line, bool inRoutine, OutputWriter& out) const {
    const std::size_t size = line.size();
    if (size > lineLimit || size == 0) return false;
    const Chunk start = lineChunk(line.data(), size, 0);
    const std::uint8_t lineKey = keyOf(size, inRoutine);
    const Place place = placeOf(start, lineKey);
    if (tags_[place.slot] != place.tag) return false;
    const Slot& slot = slots_[place.slot];
    // Different lines can share a tag, so the key and every chunk must match too.
    if (slot.lineKey != lineKey || loadChunk(slot.line) != start) return false;
    for (std::size_t at = chunkSize; at < size; at += chunkSize) {
        if (loadChunk(slot.line + at) != lineChunk(line.data(), size, at / chunkSize)) return false;
    }
    out.writeChunked({slot.text, slot.textSize});
    return true;
}

void StatementMemo::translated(const Statement& statement, const context&) {
    lastMayBeRemembered_ = codes[static_cast<std::size_t>(statement.code)].output != Output::byContext;
}

void StatementMemo::remember(const LineAsRead& line, std::string_view written) {
    const bool keep = lastMayBeRemembered_ && line.size() > 0 && !written.empty() &&
                      written.size() <= textLimit;
    // The permission is used up by one call, so a later remember() without a new translated()
    // stores nothing.
    lastMayBeRemembered_ = false;
    if (!keep) return;
    const std::uint8_t lineKey = keyOf(line.size(), line.inRoutine());
    const Place place = placeOf(loadChunk(line.bytes()), lineKey);
    tags_[place.slot] = place.tag;
    Slot& slot = slots_[place.slot];
    slot.lineKey = lineKey;
    slot.textSize = static_cast<std::uint8_t>(written.size());
    // The copied bytes are zero from the line's end to the end of its chunk, which is the form
    // lineChunk() gives a line on lookup.
    copyChunks(slot.line, line.bytes(), line.size());
    copyChunks(slot.text, written.data(), written.size());
}

}  // namespace quelbrin
