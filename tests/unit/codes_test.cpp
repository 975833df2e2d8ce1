// The mnemonic table and its lookup, and what its rows claim.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "statements/codes.hpp"
#include "translation.hpp"

namespace quelbrin {
namespace {

using testing::Translation;
using testing::translateOne;

TEST(LookupOpcode, FindsEveryMnemonicAtItsIndex) {
    const char* const inOrder[] = {"PUSH", "ADD", "SUB", "MUL", "DIV", "MOD", "EQ", "GT", "LT",
                                   "GE", "LE", "NE", "CALL", "JMP", "JMC", "INIT", "LIT", "RET",
                                   "LOADI", "STOREI", "READI", "WRITEI", "LOAD", "LOADA", "STORE",
                                   "READ", "WRITE"};
    ASSERT_EQ(std::size(inOrder), codes.size());
    for (int index = 0; index < static_cast<int>(codes.size()); ++index) {
        EXPECT_EQ(lookupOpcode(inOrder[index]), index) << inOrder[index];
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

// Accepted statements, at least one for every row, each operand form of a
// variable statement included.
const char* const sampleLines[] = {
    "PUSH;\n",       "ADD;\n",          "SUB;\n",           "MUL;\n",            "DIV;\n",
    "MOD;\n",        "EQ;\n",           "GT;\n",            "LT;\n",             "GE;\n",
    "LE;\n",         "NE;\n",           "CALL 10;\n",       "JMP 4;\n",          "JMC 4;\n",
    "INIT 2;\n",     "LIT 7;\n",        "RET 0;\n",         "LOADI(-2);\n",      "STOREI(3);\n",
    "READI(-3);\n",  "WRITEI(2);\n",    "LOAD(LOCAL,1);\n", "LOAD(GLOBAL,2);\n", "LOADA(LOCAL,-2);\n",
    "LOADA(GLOBAL,1);\n", "STORE(LOCAL,2);\n", "STORE(GLOBAL,3);\n", "READ(LOCAL,-2);\n",
    "READ(GLOBAL,1);\n",  "WRITE(LOCAL,1);\n", "WRITE(GLOBAL,2);\n",
};

// Two contexts in the main program and two in routines, differing in every
// field that changes during one translation.
std::vector<context> contextsOf(std::int32_t target, bool inRoutine) {
    if (inRoutine) return {{7, 12, 8, 3, target}, {9, 20, 0, 2, target}};
    return {{1, 0, 0, 0, target}, {1, 0, 12, 5, target}};
}

struct Translated {
    std::string output;
    bool contextKept;
};

// The line translated at lines 5 and 9 in each context of a scope.
std::vector<Translated> translationsIn(const char* line, std::int32_t target, bool inRoutine) {
    std::vector<Translated> runs;
    for (const context& start : contextsOf(target, inRoutine)) {
        for (std::int32_t lineNumber : {5, 9}) {
            Translation t = translateOne(line, lineNumber, start);
            EXPECT_EQ(t.result, 0) << line << t.console;
            runs.push_back({t.output, t.state == start});
        }
    }
    return runs;
}

bool allAlike(const std::vector<Translated>& runs) {
    for (const Translated& run : runs) {
        if (!run.contextKept || run.output != runs.front().output) return false;
    }
    return true;
}

TEST(Codes, EveryRowHasASampleLine) {
    std::set<int> covered;
    for (const char* line : sampleLines) {
        const std::string text = line;
        covered.insert(lookupOpcode(text.substr(0, text.find_first_of(" (;"))));
    }
    for (int code = 0; code < static_cast<int>(codes.size()); ++code) {
        EXPECT_TRUE(covered.contains(code)) << codes[static_cast<std::size_t>(code)].mnemonic;
    }
}

// A line replayed must be what translating it afresh writes, and translating
// it must not have changed the context; a row that could claim more than it
// does says so too, so the memory never misses what it may keep.
TEST(Codes, EveryRowKeepsItsReplayClaim) {
    for (const char* line : sampleLines) {
        const std::string text = line;
        const Code& row = rowOf(lookupOpcode(text.substr(0, text.find_first_of(" (;"))));
        for (std::int32_t target : {targetLinux, targetWin32}) {
            const std::vector<Translated> inMain = translationsIn(line, target, false);
            const std::vector<Translated> inRoutine = translationsIn(line, target, true);
            std::vector<Translated> everywhere = inMain;
            everywhere.insert(everywhere.end(), inRoutine.begin(), inRoutine.end());
            switch (row.replay) {
                case Replay::anywhere:
                    EXPECT_TRUE(allAlike(everywhere)) << line << "differs somewhere";
                    break;
                case Replay::withinScope:
                    EXPECT_TRUE(allAlike(inMain) && allAlike(inRoutine)) << line << "differs within a scope";
                    EXPECT_FALSE(allAlike(everywhere)) << line << "could be replayed anywhere";
                    break;
                case Replay::never:
                    EXPECT_FALSE(allAlike(inMain) && allAlike(inRoutine)) << line << "could be replayed";
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace quelbrin
