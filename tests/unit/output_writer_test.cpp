// The writer's numbers and short texts, and what reaches the sink.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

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

// Texts of every size up to past the largest inline copy, through a buffer
// small enough to be handed on many times.
TEST(OutputWriter, TextsOfEverySizeArriveWhole) {
    MemorySink sink;
    OutputWriter out(sink, 100);
    std::string expected;
    for (std::size_t size = 0; size <= 90; ++size) {
        std::string text;
        for (std::size_t at = 0; at < size; ++at) text += static_cast<char>('a' + (size + at) % 26);
        out << text;
        expected += text;
    }
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(sink.text(), expected);
}

}  // namespace
}  // namespace quelbrin
