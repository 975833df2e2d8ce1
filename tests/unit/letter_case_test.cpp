// Upper-casing a line eight bytes at a time gives what upper-casing each
// byte gives, for every byte value at every place in a word.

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
        for (std::size_t length = 1; length <= 19; ++length) {
            for (std::size_t place = 0; place < length; ++place) {
                std::string text(length, 'q');
                text[place] = byte;
                std::string wanted(length, 'Q');
                wanted[place] = expected;
                upperCaseInPlace(text.data(), text.size());
                ASSERT_EQ(text, wanted) << value << " at " << place << " of " << length;
            }
        }
    }
}

TEST(LetterCase, LeavesBytesBeyondTheLineAlone) {
    std::string text = "abcdefghijklmnop";
    upperCaseInPlace(text.data(), 11);
    EXPECT_EQ(text, "ABCDEFGHIJKlmnop");
}

}  // namespace
}  // namespace quelbrin
