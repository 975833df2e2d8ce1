#pragma once
// Remembers the text of recently translated statements whose text follows
// from the statement alone (LOAD(LOCAL,1); is always the same two lines), so
// that a line met again is written without being translated again. Programs,
// and the compilers that write them, repeat such lines all the time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "io/output_writer.hpp"
#include "statements/statements.hpp"

namespace quelbrin {

// Lines are remembered as read, before upper-casing, so that a line met again
// needs neither.
class StatementMemo final : public StatementObserver {
public:
    static constexpr std::size_t lineLimit = 40;

    // A copy of a line as read, kept while the line itself is upper-cased.
    class LineAsRead {
    public:
        explicit LineAsRead(std::string_view line);
        std::string_view text() const { return {bytes_, size_}; }

    private:
        char bytes_[lineLimit];
        std::size_t size_;  // 0 when the line is too long to remember
    };

    StatementMemo();

    // Writes what `line` (as read) was translated to, if that is remembered;
    // false if not.
    bool writeRemembered(std::string_view line, OutputWriter& out) const;
    // After a line translated to `written`: keeps it if its text follows from
    // the statement alone and fits a slot.
    void remember(const LineAsRead& line, std::string_view written);

    void translated(const Statement& statement, const context& state) override;

private:
    static constexpr int slotBits = 12;
    static constexpr std::size_t textLimit = 200;

    // Direct-mapped: a line has one slot, and a newer line evicts an older one.
    struct Slot {
        std::uint8_t lineSize = 0;  // 0: empty, as no translated line is
        std::uint8_t textSize = 0;
        char line[lineLimit];
        char text[textLimit];
    };

    static std::size_t slotOf(std::string_view line);

    std::unique_ptr<Slot[]> slots_;
    bool lastFollowsFromStatement_ = false;
};

}  // namespace quelbrin
