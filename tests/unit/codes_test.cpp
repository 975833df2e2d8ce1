// The mnemonic table and its lookup.

#include <gtest/gtest.h>

#include <string>

#include "statements/codes.hpp"

namespace quelbrin {
namespace {

// The language's mnemonics keep their codes in this order; a new one
// follows them.
TEST(LookupOpcode, FindsEveryMnemonicAtItsIndex) {
    const char* const inOrder[] = {"PUSH", "ADD", "SUB", "MUL", "DIV", "MOD", "EQ", "GT", "LT",
                                   "GE", "LE", "NE", "CALL", "JMP", "JMC", "INIT", "LIT", "RET",
                                   "LOADI", "STOREI", "READI", "WRITEI", "LOAD", "LOADA", "STORE",
                                   "READ", "WRITE"};
    ASSERT_GE(codes.size(), std::size(inOrder));
    for (int index = 0; index < static_cast<int>(std::size(inOrder)); ++index) {
        EXPECT_EQ(lookupOpcode(inOrder[index]), index) << inOrder[index];
    }
    for (int index = 0; index < static_cast<int>(codes.size()); ++index) {
        EXPECT_EQ(lookupOpcode(codes[static_cast<std::size_t>(index)].mnemonic), index);
    }
}

TEST(LookupOpcode, MatchesOnlyWholeUpperCaseMnemonics) {
    for (const char* token : {"", "A", "AD", "ADDD", "add", "Add", "LOADAX", "WRITEIX", "STOREII",
                              "PUSHPUSH", "LOADLOADA", "\tADD", "ADD;", "J", "JM", "JMPS", "EQEQ"}) {
        EXPECT_EQ(lookupOpcode(token), -1) << token;
    }
}

// Every token up to three letters long: only the table's own are found.
TEST(LookupOpcode, NoShortTokenIsMistakenForAMnemonic) {
    std::string token;
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b) {
            for (char c = 'A' - 1; c <= 'Z'; ++c) {
                token = {a, b};
                if (c >= 'A') token += c;
                int code = lookupOpcode(token);
                if (code >= 0) {
                    EXPECT_EQ(codes[static_cast<std::size_t>(code)].mnemonic, token);
                }
            }
        }
    }
}

}  // namespace
}  // namespace quelbrin
