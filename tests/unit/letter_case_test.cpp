// Upper-casing a line changes the ASCII letters a to z and nothing else, for
// every byte value at every place in lines of every short length, and
// leaves the bytes after the line alone.

#include <gtest/gtest.h>

#include <string>

#include "driver/letter_case.hpp"

namespace quelbrin {
namespace {

TEST(LetterCase, OnlyAsciiLettersChange) {
    for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        const char expected = value >= 'a' && value <= 'z' ? static_cast<char>(value - 32) : byte;
        EXPECT_EQ(upperCase(byte), expected) << value;
        for (std::size_t length = 1; length <= 40; ++length) {
            for (std::size_t place = 0; place < length; ++place) {
                // The bytes after the line are lower-case letters that must stay.
                std::string text(length, 'q');
                text[place] = byte;
                std::string wanted(length, 'Q');
                wanted[place] = expected;
                text += "zzzzzzzzzzzzzzzz";
                wanted += "zzzzzzzzzzzzzzzz";
                upperCaseInPlace(text.data(), length);
                ASSERT_EQ(text, wanted) << value << " at " << place << " of " << length;
            }
        }
    }
}

TEST(LetterCase, LeavesBytesBeyondTheLineAlone) {
    std::string text = "abcdefghijklmnopqrstuvwxyz";
    upperCaseInPlace(text.data(), 11);
    EXPECT_EQ(text, "ABCDEFGHIJKlmnopqrstuvwxyz");
    upperCaseInPlace(text.data(), 0);
    EXPECT_EQ(text, "ABCDEFGHIJKlmnopqrstuvwxyz");
}

}  // namespace
}  // namespace quelbrin
