#include "driver/jump_labels.hpp"

#include <algorithm>
#include <bit>

namespace quelbrin {

namespace {

constexpr std::size_t firstSlotCount = 256;
constexpr unsigned wordBits = 64;

std::uint32_t wordOf(std::int32_t line) { return static_cast<std::uint32_t>(line) / wordBits; }
unsigned bitOf(std::int32_t line) { return static_cast<std::uint32_t>(line) % wordBits; }

std::size_t hashOf(std::uint32_t number) {
    return static_cast<std::size_t>((number * 0x9E3779B97F4A7C15u) >> 32);
}

}  // namespace

JumpLabels::JumpLabels() : slots_(new Word[firstSlotCount]), slotCount_(firstSlotCount) {}

// The slot that holds word `number`, or the empty slot where it would go.
JumpLabels::Word& JumpLabels::slotFor(std::uint32_t number) {
    std::size_t at = hashOf(number) & (slotCount_ - 1);
    while (slots_[at].number != number && slots_[at].number != noWord) at = (at + 1) & (slotCount_ - 1);
    return slots_[at];
}

void JumpLabels::grow() {
    std::unique_ptr<Word[]> old = std::move(slots_);
    const std::size_t oldCount = slotCount_;
    slotCount_ *= 2;
    slots_.reset(new Word[slotCount_]);
    for (std::size_t at = 0; at < oldCount; ++at) {
        if (old[at].number != noWord) slotFor(old[at].number) = old[at];
    }
}

JumpLabels::Word& JumpLabels::wordFor(std::uint32_t number) {
    Word* word = &slotFor(number);
    if (word->number == noWord) {
        if (2 * (wordsUsed_ + 1) > slotCount_) {
            grow();
            word = &slotFor(number);
        }
        word->number = number;
        ++wordsUsed_;
    }
    return *word;
}

void JumpLabels::record(std::int32_t line) {
    if (line < 1) return;
    const std::uint32_t number = wordOf(line);
    if (recordedWord_ == nullptr || recordedWord_->number != number) recordedWord_ = &wordFor(number);
    recordedWord_->bits |= std::uint64_t{1} << bitOf(line);
}

void JumpLabels::absorb(const JumpLabels& other) {
    for (std::size_t at = 0; at < other.slotCount_; ++at) {
        const Word& word = other.slots_[at];
        if (word.number != noWord) wordFor(word.number).bits |= word.bits;
    }
    // A slot may have moved as the table grew.
    recordedWord_ = nullptr;
}

void JumpLabels::seal() {
    Word* const used = std::remove_if(slots_.get(), slots_.get() + slotCount_,
                                      [](const Word& word) { return word.number == noWord; });
    std::sort(slots_.get(), used, [](const Word& a, const Word& b) { return a.number < b.number; });
    recordedWord_ = nullptr;
    cursor_ = 0;
    nextTarget_ = std::numeric_limits<std::int32_t>::min();
}

bool JumpLabels::contains(std::int32_t line) const {
    if (line < 1 || wordsUsed_ == 0) return false;
    const std::uint32_t number = wordOf(line);
    const Word* const words = slots_.get();
    // Jumps mostly name lines near the one the pass is at, where the cursor
    // is, so the range searched grows from there, doubling, until it holds
    // the word if it is there.
    std::size_t low = std::min(cursor_, wordsUsed_ - 1);
    std::size_t high = low + 1;
    for (std::size_t step = 1; low > 0 && words[low].number > number; step *= 2) low = low > step ? low - step : 0;
    for (std::size_t step = 1; high < wordsUsed_ && words[high - 1].number < number; step *= 2) {
        high = std::min(high + step, wordsUsed_);
    }
    const Word* word = std::lower_bound(words + low, words + high, number,
                                        [](const Word& a, std::uint32_t n) { return a.number < n; });
    return word != words + high && word->number == number && (word->bits >> bitOf(line) & 1) != 0;
}

// Moves the cursor to the first target at or after `line` and says whether
// `line` is it.
bool JumpLabels::reachTarget(std::int32_t line) {
    for (; cursor_ < wordsUsed_; ++cursor_) {
        const Word& word = slots_[cursor_];
        std::uint64_t bits = word.bits;
        if (word.number < wordOf(line)) continue;
        if (word.number == wordOf(line)) bits &= ~std::uint64_t{0} << bitOf(line);
        if (bits == 0) continue;
        const auto target = static_cast<std::int32_t>(word.number * wordBits + static_cast<unsigned>(std::countr_zero(bits)));
        // The next line asked for may be the one after this target.
        if (target == line) {
            nextTarget_ = line == std::numeric_limits<std::int32_t>::max() ? line : line + 1;
            return true;
        }
        nextTarget_ = target;
        return false;
    }
    nextTarget_ = std::numeric_limits<std::int32_t>::max();
    return false;
}

}  // namespace quelbrin
