// The line reader on its own: passing over lines that cannot hold a letter
// must hand out exactly the lines that reading every line would.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "io/line_reader.hpp"
#include "translation.hpp"

using namespace std::string_literals;

namespace quelbrin {
namespace {

std::vector<std::string> everyLineWithLetter(ByteSource& source) {
    LineReader reader(source);
    std::vector<std::string> lines;
    std::span<char> line;
    while (reader.next(line)) {
        std::string text(line.data(), line.size());
        if (text.find_first_of("Jj") != std::string::npos) lines.push_back(text);
    }
    return lines;
}

std::vector<std::string> linesPassedOverTo(ByteSource& source) {
    LineReader reader(source);
    std::vector<std::string> lines;
    std::span<char> line;
    while (reader.nextWithLetter('J', line)) {
        std::string text(line.data(), line.size());
        if (text.find_first_of("Jj") != std::string::npos) lines.push_back(text);
    }
    return lines;
}

// Random texts of short and very long lines, NUL bytes, carriage returns and
// the letter in both cases, read whole and in small chunks.
TEST(LineReader, PassingOverLinesKeepsEveryLineWithTheLetter) {
    std::mt19937 random(7);
    const std::string alphabet = "JjJMP ;\n\n\n\r\0abc"s;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int pieces = std::uniform_int_distribution<int>(0, 40)(random);
        for (int piece = 0; piece < pieces; ++piece) {
            if (random() % 8 == 0) {
                text += std::string(std::uniform_int_distribution<std::size_t>(200, 1200)(random), 'x');
            }
            text += alphabet[random() % alphabet.size()];
        }
        for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{300}, text.size() + 1}) {
            testing::TrickleSource all(text, step), skipping(text, step);
            EXPECT_EQ(linesPassedOverTo(skipping), everyLineWithLetter(all)) << round << " " << step;
        }
    }
}

// Pieces of a long line start every 255 bytes, wherever the letter stands.
TEST(LineReader, LetterInALongLineGivesItsPiece) {
    const std::string text = std::string(600, 'x') + "J" + std::string(10, 'x') + "\nJMP 1;\n";
    testing::TrickleSource source(text, text.size());
    EXPECT_EQ(linesPassedOverTo(source),
              (std::vector<std::string>{std::string(90, 'x') + "J" + std::string(10, 'x') + "\n", "JMP 1;\n"}));
}

}  // namespace
}  // namespace quelbrin
