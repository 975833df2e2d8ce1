// Upper-casing a line eight bytes at a time gives what upper-casing each
// byte gives, for every byte value at every place in a word.

#include <gtest/gtest.h>

#include <string>

#include "driver/letter_case.hpp"

namespace quelbrin {
namespace {

// The two ways of upper-casing a line, and the longest line each takes.
struct Way {
    const char* name;
    void (*upperCase)(char*, std::size_t);
    std::size_t longest;
};
constexpr Way ways[] = {{"in place", upperCaseInPlace, 40}, {"in a chunk", upperCaseInChunk, chunkSize}};

TEST(LetterCase, OnlyAsciiLettersChange) {
    for (const Way& way : ways) {
        for (int value = 0; value < 256; ++value) {
            const char byte = static_cast<char>(value);
            const char expected = value >= 'a' && value <= 'z' ? static_cast<char>(value - 32) : byte;
            EXPECT_EQ(upperCase(byte), expected) << value;
            for (std::size_t length = 1; length <= way.longest; ++length) {
                for (std::size_t place = 0; place < length; ++place) {
                    // The bytes after the line are lower-case letters that must stay.
                    std::string text(length, 'q');
                    text[place] = byte;
                    std::string wanted(length, 'Q');
                    wanted[place] = expected;
                    text += std::string(chunkSize, 'z');
                    wanted += std::string(chunkSize, 'z');
                    way.upperCase(text.data(), length);
                    ASSERT_EQ(text, wanted) << way.name << ": " << value << " at " << place << " of " << length;
                }
            }
        }
    }
}

TEST(LetterCase, LeavesBytesBeyondTheLineAlone) {
    for (const Way& way : ways) {
        std::string text = "abcdefghijklmnopqrstuvwxyz";
        way.upperCase(text.data(), 11);
        EXPECT_EQ(text, "ABCDEFGHIJKlmnopqrstuvwxyz") << way.name;
        way.upperCase(text.data(), 0);
        EXPECT_EQ(text, "ABCDEFGHIJKlmnopqrstuvwxyz") << way.name;
    }
}

}  // namespace
}  // namespace quelbrin
