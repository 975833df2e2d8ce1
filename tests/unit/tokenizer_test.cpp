// Statements split into tokens at blanks, full stops, commas and parentheses,
// checked against a plain splitter on many generated statements, short ones
// and ones longer than 32 bytes alike.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "statements/tokenizer.hpp"

namespace quelbrin {
namespace {

std::vector<std::string> plainSplit(const std::string& statement) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char byte : statement) {
        if (std::string_view(" .,()").find(byte) != std::string_view::npos) {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += byte;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

void expectTokens(const std::string& statement) {
    const std::vector<std::string> pieces = plainSplit(statement);
    const Tokens tokens = tokenize(statement);
    const int counted = pieces.size() < 4 ? static_cast<int>(pieces.size()) : 4;
    ASSERT_EQ(tokens.count, counted) << '"' << statement << '"';
    for (int index = 0; index < counted && index < 3; ++index) {
        const std::string_view token = tokens.first[static_cast<std::size_t>(index)];
        EXPECT_EQ(token, pieces[static_cast<std::size_t>(index)]) << '"' << statement << '"';
        // Tokens are views of the statement itself, as templates and messages need.
        EXPECT_GE(token.data(), statement.data());
        EXPECT_LE(token.data() + token.size(), statement.data() + statement.size());
    }
}

TEST(Tokenizer, UsualStatements) {
    for (const char* statement : {"", "ADD", "LOAD(LOCAL,1)", "LOAD GLOBAL 5", "  JMC   12  ", "(((", "LIT(-9)",
                                  "A.B,C(D)E", "x\ty\tz", "A B C D E", "LOADA(GLOBAL,1234567890123456789012345)",
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 6"}) {
        expectTokens(statement);
    }
}

TEST(Tokenizer, GeneratedStatements) {
    std::mt19937 random(7);
    const std::string alphabet = "AL1 .,()\t;\x80\0";
    for (int round = 0; round < 20000; ++round) {
        std::string statement(random() % 70, ' ');
        for (char& byte : statement) byte = alphabet[random() % (alphabet.size() + 1)];
        expectTokens(statement);
    }
}

}  // namespace
}  // namespace quelbrin
