#include "driver/line_memory.hpp"

#include <algorithm>
#include <bit>

#include "io/line_reader.hpp"

namespace quelbrin {

static_assert(LineReader::lineSlack >= LineMemory::lineLimit, "a line is read as two whole chunks");
static_assert(OutputWriter::room >= shortestCopy, "a text is copied a chunk at a time");

namespace {

// Chunk `index` of a line of `size` bytes, zero past its end (all zero when
// the line ends before it).
Chunk lineChunk(const char* line, std::size_t size, std::size_t index) {
    const std::size_t at = index * chunkSize;
    return firstBytes(loadChunk(line + at), size > at ? size - at : 0);
}

}  // namespace

// A slot for about every 32 bytes of input: a program's lines are about 11
// bytes long, and most of them repeat others.
LineMemory::LineMemory(std::int64_t inputSize)
    : slotBits_(inputSize < 0 ? mostSlotBits
                              : std::clamp(static_cast<int>(std::bit_width(static_cast<std::uint64_t>(inputSize) / 32)),
                                           fewestSlotBits, mostSlotBits)),
      tags_(new std::uint32_t[std::size_t{1} << slotBits_]()), slots_(new Slot[std::size_t{1} << slotBits_]) {}

// Mixes the line's size and scope with its first chunk; lines that differ only
// after it share a slot and a tag, which costs a miss, never a wrong text.
void LineMemory::place(LineKey& key) const {
    std::uint64_t hash = (lowWord(key.chunks[0]) ^ key.sizeAndScope) * 0x9E3779B97F4A7C15u ^ highWord(key.chunks[0]);
    hash = (hash ^ hash >> 29) * 0xFF51AFD7ED558CCDu;
    key.slot = static_cast<std::size_t>(hash >> (64 - slotBits_));
    key.tag = static_cast<std::uint32_t>(hash) | 1;
}

bool LineMemory::writeRemembered(std::string_view line, bool inRoutine, OutputWriter& out, LineKey& key) const {
    const std::size_t size = line.size();
    key.sizeAndScope = 0;
    if (size > lineLimit || size == 0) return false;
    // Both chunks always: a loop as long as the line would end unpredictably.
    key.chunks[0] = lineChunk(line.data(), size, 0);
    key.chunks[1] = lineChunk(line.data(), size, 1);
    key.sizeAndScope = sizeAndScopeOf(size, inRoutine);
    place(key);
    if (tags_[key.slot] != key.tag) return false;
    const Slot& slot = slots_[key.slot];
    if (slot.sizeAndScope != key.sizeAndScope || !(loadChunk(slot.line) == key.chunks[0]) ||
        !(loadChunk(slot.line + chunkSize) == key.chunks[1])) {
        return false;
    }
    out.writeChunked({slot.text, slot.textSize});
    return true;
}

void LineMemory::remember(const LineKey& key, std::string_view written) {
    if (key.sizeAndScope == 0 || written.empty() || written.size() > textLimit) return;
    tags_[key.slot] = key.tag;
    Slot& slot = slots_[key.slot];
    slot.sizeAndScope = key.sizeAndScope;
    slot.textSize = static_cast<std::uint8_t>(written.size());
    storeChunk(slot.line, key.chunks[0]);
    storeChunk(slot.line + chunkSize, key.chunks[1]);
    copyChunks(slot.text, written.data(), written.size());
}

}  // namespace quelbrin
