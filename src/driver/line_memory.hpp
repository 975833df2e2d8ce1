#pragma once
// Remembers the text of recently translated lines, so that a line met again
// in the same scope (the main program or a routine) is written without being
// translated again. The translation pass hands it only the lines whose row
// of codes says their text may be replayed: LOAD(LOCAL,1); is always the
// same two lines, JMP 5; the same within a scope. Programs, and the
// compilers that write them, repeat such lines all the time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "io/chunk.hpp"
#include "io/output_writer.hpp"
#include "statements/statements.hpp"

namespace quelbrin {

// Lines are remembered as read, before upper-casing, so that a line met again
// needs neither. A line is read as two whole chunks, which the line reader's
// slack allows; a text is kept and written again a chunk at a time, which
// the output writer's room allows.
class LineMemory {
public:
    static constexpr std::size_t lineLimit = 2 * chunkSize;

    // A line as read and its scope, as a lookup found them: what remember()
    // needs, kept while the line itself is upper-cased and translated.
    class LineKey {
    private:
        friend class LineMemory;
        Chunk chunks[lineLimit / chunkSize];  // zero past the line's end
        std::uint8_t sizeAndScope = 0;        // 0 when the line cannot be remembered
        std::size_t slot = 0;
        std::uint32_t tag = 0;
    };

    // The table is sized for an input of `inputSize` bytes (-1 when not
    // known): its slots are spread over pages that each cost a fault when
    // first touched, more than a small program's few repeats save.
    explicit LineMemory(std::int64_t inputSize = -1);

    // Writes what `line` (as read) was translated to in the same scope, if
    // that is remembered; or else returns false and fills `key`.
    bool writeRemembered(std::string_view line, bool inRoutine, OutputWriter& out, LineKey& key) const;
    // After the line of `key` translated to `written`, a text the writer
    // still holds: keeps it if it fits a slot.
    void remember(const LineKey& key, std::string_view written);

private:
    static constexpr int fewestSlotBits = 8;
    static constexpr int mostSlotBits = 12;
    static constexpr std::size_t textLimit = 9 * chunkSize;

    // Direct-mapped: a line has one slot, and a newer line evicts an older one.
    // Each slot has a tag, the upper bits of its line's hash, in a table small
    // enough to stay in the cache; a line whose tag differs is not remembered,
    // without a look at the slot itself. A slot is read only once its tag is
    // set, so the table starts uninitialized and costs no memory until lines
    // are remembered.
    struct alignas(4 * chunkSize) Slot {
        std::uint8_t sizeAndScope;
        std::uint8_t textSize;
        alignas(chunkSize) char line[lineLimit];  // zero past the line's end
        char text[textLimit];
    };
    // The line's size and scope in one byte, never 0 for a line remembered.
    static std::uint8_t sizeAndScopeOf(std::size_t size, bool inRoutine) {
        return static_cast<std::uint8_t>(size | (inRoutine ? 0x80 : 0));
    }
    void place(LineKey& key) const;

    int slotBits_;
    std::unique_ptr<std::uint32_t[]> tags_;
    std::unique_ptr<Slot[]> slots_;
};

}  // namespace quelbrin
