// A large input is pre-scanned in parts side by side. Whatever falls at or
// near the places where it is split, the translation must be the one a
// single scan of the whole input gives, failures included.

#include <gtest/gtest.h>

#include <string>

#include "translation.hpp"

namespace quelbrin::testing {
namespace {

// Bytes `begin` to `end` of a text. Split, it hands out parts; whole, it
// cannot be read at positions, so the pre-scan reads it in one go. Reads of
// bytes from `failAt` on fail.
class TextSource final : public ByteSource {
public:
    TextSource(const std::string& text, bool splittable, std::size_t failAt = std::string::npos,
               std::size_t begin = 0, std::size_t end = std::string::npos)
        : text_(text), splittable_(splittable), failAt_(failAt), begin_(begin),
          end_(std::min(end, text.size())), at_(begin) {}
    ssize_t read(char* into, std::size_t size) override {
        if (at_ >= failAt_) return -1;
        std::size_t count = std::min({size, end_ - at_, failAt_ - at_});
        std::copy_n(text_.data() + at_, count, into);
        at_ += count;
        return static_cast<ssize_t>(count);
    }
    bool rewind() override {
        at_ = begin_;
        return true;
    }
    std::int64_t size() override { return splittable_ ? static_cast<std::int64_t>(end_ - begin_) : -1; }
    std::unique_ptr<ByteSource> part(std::uint64_t begin, std::uint64_t end) override {
        if (!splittable_) return nullptr;
        ++parts;
        return std::make_unique<TextSource>(text_, false, failAt_, begin_ + begin, begin_ + end);
    }
    int parts = 0;

private:
    const std::string& text_;
    bool splittable_;
    std::size_t failAt_;
    std::size_t begin_;
    std::size_t end_;
    std::size_t at_;
};

struct Both {
    Translation split;
    Translation whole;
    int parts = 0;
};

Both translateBothWays(const std::string& text, std::size_t failAt = std::string::npos) {
    TextSource split(text, true, failAt);
    TextSource whole(text, false, failAt);
    Both both{translateFrom(split, true), translateFrom(whole, true), 0};
    both.parts = split.parts;
    return both;
}

void expectSame(const Both& both) {
    EXPECT_EQ(both.split.result, both.whole.result);
    EXPECT_EQ(both.split.console, both.whole.console);
    EXPECT_TRUE(both.split.output == both.whole.output) << "outputs differ";
}

// About 4 MB of jumps to lines all over the program, the last line's among
// them, so that every part finds targets in the others.
std::string jumpsEverywhere(int lines) {
    std::string text = "INIT 2;\n";
    for (int line = 2; line <= lines; ++line) {
        const std::int64_t target = line % 7 == 0 ? lines : std::int64_t{line} * 7919 % lines + 1;
        text += line % 3 == 0 ? "JMC " + std::to_string(target) + ";\n" : "LOAD(GLOBAL,1);\n";
    }
    return text;
}

TEST(PreScanParts, SameLabelsAsOneScan) {
    const std::string text = jumpsEverywhere(300000);
    const Both both = translateBothWays(text);
    EXPECT_GE(both.parts, 2);
    EXPECT_EQ(both.split.result, 0) << both.split.console;
    expectSame(both);
}

// A line longer than the look-ahead where the input would be split: the
// parts begin elsewhere. Its 255-byte pieces are statements of their own,
// jumps among them.
TEST(PreScanParts, LongLinesWhereTheInputIsSplit) {
    std::string longLine;
    for (int piece = 0; longLine.size() < 2'500'000; ++piece) {
        std::string statement = piece % 2 == 0 ? "ADD" : "JMC " + std::to_string(piece % 1000 + 2);
        statement.resize(254, ' ');
        longLine += statement + ";";
    }
    const std::string text = jumpsEverywhere(120000) + longLine + "\n" + jumpsEverywhere(120000);
    const Both both = translateBothWays(text);
    EXPECT_GE(both.parts, 2);
    EXPECT_EQ(both.split.result, 0) << both.split.console;
    expectSame(both);
}

// A jump line without an operand names no target, wherever it is, and the
// translation stops at it; a read error in any part fails the pre-scan.
TEST(PreScanParts, JumpWithoutOperandAndReadErrors) {
    const std::string good = jumpsEverywhere(300000);
    const Both badLast = translateBothWays(good + "  JMP\n");
    EXPECT_GE(badLast.parts, 2);
    EXPECT_EQ(badLast.split.result, -1);
    EXPECT_EQ(badLast.split.console,
              "error: invalid opcode '  JMP\n' (missing ';' ?)\nerror: unable to translate line 300001:   JMP\n");
    expectSame(badLast);

    const std::string badFirst = "  JMP\n" + good;
    const Both badFirstThenReadError = translateBothWays(badFirst, badFirst.size() - 1000);
    EXPECT_EQ(badFirstThenReadError.split.console, "error: could not read input file\n");
    EXPECT_EQ(badFirstThenReadError.split.output, "");
    expectSame(badFirstThenReadError);

    const Both readErrorEarly = translateBothWays(good, good.size() / 3);
    EXPECT_EQ(readErrorEarly.split.console, "error: could not read input file\n");
    expectSame(readErrorEarly);
}

}  // namespace
}  // namespace quelbrin::testing
