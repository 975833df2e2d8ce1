// The mnemonic table and its lookup.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "statements/codes.hpp"
#include "translation.hpp"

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

// What a statement's text does to the processor stack, counted from the
// assembly it writes: pushes and pops of single words (not the frame's
// pusha, pushf and the like), the "add esp" after a call, and words read or
// changed where they lie ([esp], [esp+4], ...), which must be there; along
// the path that does not jump, up to the first unconditional jump.
struct Counted {
    int needs = 0;
    int leaves = 0;
    bool operator==(const Counted&) const = default;
};

Counted countStack(const std::string& text) {
    Counted counted;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("\tjmp ")) break;
        if (line.starts_with("\tpush ")) {
            ++counted.leaves;
        } else if (line.starts_with("\tpop ")) {
            --counted.leaves;
        } else if (line.starts_with("\tadd esp, ")) {
            counted.leaves -= std::stoi(line.substr(10)) / 4;
        }
        counted.needs = std::max(counted.needs, -counted.leaves);
        // A word at [esp+4k] is the (k+1)th from the top.
        if (const std::size_t at = line.find("[esp"); at != std::string::npos) {
            const int below = line[at + 4] == '+' ? std::stoi(line.substr(at + 5)) / 4 : 0;
            counted.needs = std::max(counted.needs, below + 1 - counted.leaves);
        }
    }
    return counted;
}

TEST(Codes, StackCountReadsPushesPopsAndWordsInPlace) {
    const struct {
        const char* text;
        Counted counted;
    } cases[] = {
        {"\tpush dword 1\n\tpop eax\n\tpop ebx", {1, -1}},
        {"\tneg dword [esp]", {1, 0}},
        {"\tpop eax\n\tadd [esp+4], eax", {3, -1}},
        {"\tpush eax\n\tmov eax, [esp]", {0, 1}},
        {"\tcall func_3\n\tadd esp, 8", {2, -2}},
        {"\tpop eax\n\tjmp label_3\n\tpop ebx", {1, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(countStack(c.text), c.counted) << c.text;
}

// Each row's stack columns are what its template does, for a statement
// inside a routine with two arguments announced. INIT (whose pushes are the
// frame's) and the rows that end the path are left out.
TEST(Codes, StackColumnsAgreeWithTheTemplates) {
    std::vector<std::string_view> leftOut;
    for (const Code& row : codes) {
        if (row.part == PartStart::opensPart || row.flow == Flow::ends) {
            leftOut.push_back(row.mnemonic);
            continue;
        }
        std::string statement(row.mnemonic);
        if (row.minTokens == 2) statement += " 1";
        for (const char* scope : {"LOCAL", "GLOBAL"}) {
            const std::string line = row.minTokens == 3 ? statement + "(" + scope + ",1);\n" : statement + ";\n";
            context state;
            state.routineLine = 3;
            state.argBytes = 8;
            const testing::Translation t = testing::translateOne(line, 7, state);
            ASSERT_EQ(t.result, 0) << line;
            const Counted counted = countStack(t.output);
            const int arguments = row.stack.removesArguments ? 2 : 0;
            EXPECT_EQ(counted.needs, row.stack.needs + arguments) << line << t.output;
            EXPECT_EQ(counted.leaves, row.stack.leaves - arguments) << line << t.output;
            if (row.minTokens < 3) break;
        }
    }
    EXPECT_EQ(leftOut, (std::vector<std::string_view>{"INIT", "RET"}));
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// What each row's names column says its operand names is what the template
// addresses, for operand 7 in a routine: a frame cell is the word at
// [ebp-28], read for the address it holds when the template then goes
// through eax or ebx; a global is [glob7], its address glob7; an operand
// that names nothing leaves the text as it is for any other.
TEST(Codes, NamesColumnAgreesWithWhatTheTemplatesAddress) {
    const auto translated = [](const Code& row, std::string_view operands, std::int32_t lineNumber = 5) {
        context state;
        state.routineLine = lineNumber == 1 ? 1 : 3;
        state.globalCount = 9;
        const std::string line = std::string(row.mnemonic) + std::string(operands) + ";\n";
        const testing::Translation t = testing::translateOne(line, lineNumber, state);
        EXPECT_EQ(t.result, 0) << line;
        return t.output;
    };
    const auto throughAddress = [](const std::string& text) { return contains(text, "[eax]") || contains(text, "[ebx]"); };
    for (const Code& row : codes) {
        SCOPED_TRACE(row.mnemonic);
        const bool byScope = row.minTokens == 3;
        const std::string seven = translated(row, byScope ? "(LOCAL,7)" : " 7");
        const std::string global = byScope ? translated(row, "(GLOBAL,7)") : "";
        switch (row.names) {
            case Names::nothing:
            case Names::ignored: EXPECT_EQ(seven, translated(row, " 9")); break;
            case Names::count:
                EXPECT_TRUE(contains(seven, "esp, 28"));
                EXPECT_TRUE(contains(translated(row, " 7", 1), "glob7 dd 0"));
                break;
            case Names::jumpTarget: EXPECT_TRUE(contains(seven, "label_7")); break;
            case Names::routine: EXPECT_TRUE(contains(seven, "func_7")); break;
            case Names::literal: EXPECT_TRUE(contains(seven, "push dword 7")); break;
            case Names::variable:
                EXPECT_TRUE(contains(seven, "[ebp-28]") && !throughAddress(seven)) << seven;
                EXPECT_TRUE(contains(global, "[glob7]")) << global;
                break;
            case Names::variableAddress:
                EXPECT_TRUE(contains(seven, "28") && !contains(seven, "[ebp-28]")) << seven;
                EXPECT_TRUE(contains(global, "glob7") && !contains(global, "[glob7]")) << global;
                break;
            case Names::frameCell: EXPECT_TRUE(contains(seven, "[ebp-28]") && throughAddress(seven)) << seven; break;
        }
    }
}

// A row opens a part exactly when its template makes its own line the
// start of the current routine (line 1, the main program, included).
TEST(Codes, PartColumnAgreesWithTheTemplates) {
    for (const Code& row : codes) {
        std::string line(row.mnemonic);
        line += row.minTokens == 3 ? "(LOCAL,1);\n" : row.minTokens == 2 ? " 1;\n" : ";\n";
        for (const std::int32_t lineNumber : {1, 7}) {
            context state;
            state.routineLine = 3;
            const testing::Translation t = testing::translateOne(line, lineNumber, state);
            ASSERT_EQ(t.result, 0) << line;
            EXPECT_EQ(t.state.routineLine == lineNumber, row.part == PartStart::opensPart) << line << lineNumber;
        }
    }
}

}  // namespace
}  // namespace quelbrin
