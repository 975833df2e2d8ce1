// The writer's numbers and short texts, and what reaches the sink.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "io/output_writer.hpp"

namespace quelbrin {
namespace {

TEST(OutputWriter, NumbersInDecimal) {
    const struct {
        std::int64_t number;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {10, "10"},
        {99, "99"},
        {100, "100"},
        {101, "101"},
        {12345, "12345"},
        {99999999, "99999999"},
        {100000000, "100000000"},
        {-100000000, "-100000000"},
        {9999999999999999, "9999999999999999"},
        {10000000000000000, "10000000000000000"},
        {-9999999999999999, "-9999999999999999"},
        {-1, "-1"},
        {-10, "-10"},
        {-305, "-305"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        DecimalText field;
        EXPECT_EQ(formatDecimal(c.number, field), c.text) << c.number;
    }
}

// Texts of every size up to past the largest inline copy, and texts larger
// than the buffer, through a buffer small enough to be handed on many times.
TEST(OutputWriter, TextsOfEverySizeArriveWholeAndInOrder) {
    MemorySink sink;
    std::string expected;
    {
        OutputWriter out(sink, 100);
        for (std::size_t size = 0; size <= 250; size += size < 90 ? 1 : 40) {
            std::string text;
            for (std::size_t at = 0; at < size; ++at) text += static_cast<char>('a' + (size + at) % 26);
            out << text;
            expected += text;
        }
        ASSERT_TRUE(out.flush());
        // What is written after a flush arrives too, by the next flush.
        out << "tail";
        expected += "tail";
        ASSERT_TRUE(out.flush());
    }
    EXPECT_EQ(sink.text(), expected);
}

// Takes the first `room` bytes, then fails every write.
class FullSink final : public ByteSink {
public:
    explicit FullSink(std::size_t room) : room_(room) {}
    bool write(const char* bytes, std::size_t size) override {
        ++writes;
        if (size > room_) return false;
        text.append(bytes, size);
        room_ -= size;
        return true;
    }
    std::string text;
    int writes = 0;

private:
    std::size_t room_;
};

// After a failed write nothing more reaches the sink, and every later flush
// reports the failure.
// An empty text may hold no pointer at all; it writes nothing, whether the
// buffer has room or is full.
TEST(OutputWriter, AnEmptyTextWithNoBytesBehindItWritesNothing) {
    MemorySink sink;
    {
        OutputWriter out(sink, 4);
        out << std::string_view() << "abcd" << std::string_view() << "ef" << std::string_view();
        ASSERT_TRUE(out.flush());
    }
    EXPECT_EQ(sink.text(), "abcdef");
}

TEST(OutputWriter, AFailedWriteIsReportedAndEndsTheOutput) {
    FullSink sink(150);
    OutputWriter out(sink, 64);
    for (int block = 0; block < 10; ++block) out << std::string(64, static_cast<char>('a' + block));
    EXPECT_FALSE(out.flush());
    out << "more";
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(sink.text, std::string(64, 'a') + std::string(64, 'b'));
    EXPECT_EQ(sink.writes, 3);
}

// A text from the input keeps no control byte but the tab once escaping is
// on: each is \x and two hex digits; every other byte passes.
TEST(OutputWriter, EchoedTextsEscapeControlBytesWhenAsked) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"LIT 1;", "LIT 1;"},
        {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
        {"a\tb", "a\tb"},
        {"\r\n", "\\x0d\\x0a"},
        {std::string("\0x", 2), "\\x00x"},
        {"\x1f\x20\x7e\x7f", "\\x1f ~\\x7f"},
        {"caf\xc3\xa9 \x80\xff", "caf\xc3\xa9 \x80\xff"},
        {"", ""},
    };
    for (const auto& c : cases) {
        for (const bool escape : {false, true}) {
            MemorySink sink;
            OutputWriter out(sink, 8);
            out.escapeControls(escape);
            out << "[" << echoed(c.text) << "]";
            out.flush();
            EXPECT_EQ(sink.text(), "[" + (escape ? c.escaped : c.text) + "]") << c.text << " escape " << escape;
        }
    }
}

}  // namespace
}  // namespace quelbrin
