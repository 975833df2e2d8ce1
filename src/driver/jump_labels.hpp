#pragma once
// The lines that jumps name, collected by the pre-scan and then asked for
// line by line, in increasing order, by the translation pass.
//
// While recording, targets are bits of 64-line words in a hash table keyed by
// the word's number: a record takes constant time, and a target named many
// times costs one bit. Jumps name lines near them, so most targets share a
// word with others. Sealing sorts the words, so that the pass can walk them
// with a cursor.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace quelbrin {

class JumpLabels {
public:
    JumpLabels();

    // A target that no counted line can carry (0 or less) is not kept.
    void record(std::int32_t line);
    // Adds the targets `other` recorded; both must still be recording.
    void absorb(const JumpLabels& other);
    // Ends recording.
    void seal();
    // True when `line` is a target. Lines must come in increasing order.
    // Asked once per line, so the usual answer, not yet, is inline.
    bool isTarget(std::int32_t line) { return line >= nextTarget_ && reachTarget(line); }
    // True when `line` was recorded, asked in any order; once sealed.
    bool contains(std::int32_t line) const;

private:
    struct Word {
        std::uint64_t bits = 0;
        std::uint32_t number = noWord;
    };
    // No line at or above 1 falls in it, so it marks an empty slot.
    static constexpr std::uint32_t noWord = 0xFFFFFFFF;

    Word& slotFor(std::uint32_t number);
    // The slot of word `number`, which is added if it is not there yet.
    Word& wordFor(std::uint32_t number);
    void grow();
    bool reachTarget(std::int32_t line);

    std::unique_ptr<Word[]> slots_;
    std::size_t slotCount_;  // a power of two, at least twice the words used
    std::size_t wordsUsed_ = 0;
    Word* recordedWord_ = nullptr;  // the word the last record went to
    // Once sealed, the words used are at the front of slots_ in increasing
    // order, and the cursor is at the word of the next target.
    std::size_t cursor_ = 0;
    // No line before it is a target.
    std::int32_t nextTarget_ = std::numeric_limits<std::int32_t>::max();
};

}  // namespace quelbrin
