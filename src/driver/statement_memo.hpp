#pragma once
// Remembers the text of recently translated statements whose text follows
// from the statement alone (LOAD(LOCAL,1); is always the same two lines) or
// from the statement and its scope (JMP 5; in a routine), so that a line met
// again in the same scope is written without being translated again.
// Programs, and the compilers that write them, repeat such lines all the time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "io/chunk.hpp"
#include "io/output_writer.hpp"
#include "statements/statements.hpp"

namespace quelbrin {

// Lines are remembered as read, before upper-casing, so that a line met again
// needs neither. They are handled a chunk at a time: a line given to the
// memory must be readable up to chunkedSize(size) from its start, as the line
// reader's lines are.
class StatementMemo final : public StatementObserver {
public:
    static constexpr std::size_t lineLimit = 2 * chunkSize;

    // A copy of a line as read, and its scope, kept while the line itself is
    // upper-cased and translated.
    class LineAsRead {
    public:
        LineAsRead(std::string_view line, bool inRoutine);
        std::size_t size() const { return size_; }
        const char* bytes() const { return bytes_; }
        bool inRoutine() const { return inRoutine_; }

    private:
        alignas(chunkSize) char bytes_[lineLimit];  // zero from size_ to the chunk end
        std::size_t size_;  // 0 when the line is too long to remember
        bool inRoutine_;
    };

    StatementMemo();

    // Writes what `line` (as read) was translated to in the same scope, if
    // that is remembered; false if not.
    bool writeRemembered(std::string_view line, bool inRoutine, OutputWriter& out) const;
    // After a line translated to `written`: keeps it if its text follows from
    // the statement alone and fits a slot. `written` must be readable up to
    // chunkedSize(size) from its start, as the output writer's text is.
    void remember(const LineAsRead& line, std::string_view written);

    void translated(const Statement& statement, const context& state) override;

private:
    static constexpr int slotBits = 12;
    static constexpr std::size_t textLimit = 9 * chunkSize;

    // Direct-mapped: a line has one slot, and a newer line evicts an older one.
    // Each slot has a tag, the upper bits of its line's hash, in a table small
    // enough to stay in the cache; a line whose tag differs is not remembered,
    // without a look at the slot itself.
    // A slot is read only once its tag is set, so the table starts
    // uninitialized and costs no memory until lines are remembered.
    struct alignas(4 * chunkSize) Slot {
        std::uint8_t lineKey;  // the size and the scope
        std::uint8_t textSize;
        alignas(chunkSize) char line[lineLimit];  // zero past lineSize
        char text[textLimit];
    };
    struct Place {
        std::size_t slot;
        std::uint32_t tag;  // never 0, the tag of an empty slot
    };

    // The line's size and scope in one byte, never 0 for a line remembered.
    static std::uint8_t keyOf(std::size_t size, bool inRoutine) {
        return static_cast<std::uint8_t>(size | (inRoutine ? 0x80 : 0));
    }
    static Place placeOf(const Chunk& start, std::uint8_t lineKey);

    std::unique_ptr<std::uint32_t[]> tags_;
    std::unique_ptr<Slot[]> slots_;
    bool lastMayBeRemembered_ = false;
};

}  // namespace quelbrin
