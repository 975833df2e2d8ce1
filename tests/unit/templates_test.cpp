// Each mnemonic's text for each operand form. The expected texts are the
// assembly each statement must produce, followed by the statement's line feed.
// The same lines then show that every row of codes keeps its replay claim.

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "statements/codes.hpp"
#include "translation.hpp"

namespace quelbrin::testing {
namespace {

// Both strings are whole: the line carries its own line feed, and the expected text is everything
// the translation writes for it. The same cases serve the text tests and, through allCases, the
// checks of the code table.
struct TemplateCase {
    const char* line;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TemplateCase. A failing case is then named by its statement rather than by the bytes of two
// pointers.
void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.line; }

class Template : public ::testing::TestWithParam<TemplateCase> {};

// Translated as line 5 of a routine opened on line 3.
TEST_P(Template, WritesItsText) {
    // A routine line other than the main program's makes JMP write a plain jump here. With a
    // default context the same line would write the exit sequence that MainProgramJump expects.
    context routine;
    routine.routineLine = 3;
    // The 5 shows up in the expected texts wherever a statement names its own line, as in ltrue_5
    // and func_5.
    Translation t = translateOne(GetParam().line, 5, routine);
    EXPECT_EQ(t.result, 0) << t.console;
    EXPECT_EQ(t.output, GetParam().expected);
    EXPECT_EQ(t.console, "");
}

// The right operand is on top of the stack. SUB pops it into eax and the left one into ebx, so ebx
// - eax is left minus right; DIV and MOD need the left one in eax, because idiv divides edx:eax,
// and cdq fills edx with its sign. The quotient comes back in eax and the remainder in edx, which
// MOD pushes. Operands after ADD are ignored, and LIT copies its operand as text, dropping only
// the last semicolon.
const TemplateCase arithmeticCases[] = {
    {"ADD;\n", "\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n"},
    {"ADD 1 2;\n", "\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n"},
    {"SUB;\n", "\tpop eax\n\tpop ebx\n\tsub ebx, eax\n\tpush ebx\n"},
    {"MUL;\n", "\tpop ebx\n\tpop eax\n\timul ebx\n\tpush eax\n"},
    {"DIV;\n", "\tpop ebx\n\tpop eax\n\tcdq\n\tidiv ebx\n\tpush eax\n"},
    {"MOD;\n", "\tpop ebx\n\tpop eax\n\tcdq\n\tidiv ebx\n\tpush edx\n"},
    {"LIT -7;\n", "\tpush dword -7\n"},
    {"LIT ABC;\n", "\tpush dword ABC\n"},
    {"LIT 5;;\n", "\tpush dword 5;\n"}};
INSTANTIATE_TEST_SUITE_P(Arithmetic, Template, ::testing::ValuesIn(arithmeticCases));

// A comparison that holds pushes 0 and one that fails pushes 1. JMC jumps on 0, so EQ followed by
// JMC jumps when the two values are equal. Changing the pushed values here means changing JMC too.
const TemplateCase comparisonCases[] = {
    {"EQ;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tje ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"},
    {"GT;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tjg ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"},
    {"LT;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tjl ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"},
    {"GE;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tjge ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"},
    {"LE;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tjle ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"},
    {"NE;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tjne ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"}};
INSTANTIATE_TEST_SUITE_P(Comparisons, Template, ::testing::ValuesIn(comparisonCases));

// The frame size is the count times 4, wrapped to 32 signed bits: 1073741824 * 4 is 2^32 and gives
// 0, 536870912 * 4 is 2^31 and gives -2147483648. RET writes the same text whatever its operand.
const TemplateCase routineCases[] = {
    {"PUSH;\n", "\tnop\n"},
    {"CALL 10;\n", "\tcall func_10\n\tadd esp, 0\n"},
    {"RET 2;\n", "\tmov esp, ebp\n\tpop ebp\n\tret\n"},
    {"RET 0;\n", "\tmov esp, ebp\n\tpop ebp\n\tret\n"},
    {"INIT 3;\n", "func_5:\n\tpush ebp\n\tmov ebp, esp\n\tsub dword esp, 12\n"},
    {"INIT -1;\n", "func_5:\n\tpush ebp\n\tmov ebp, esp\n\tsub dword esp, -4\n"},
    {"INIT 1073741824;\n", "func_5:\n\tpush ebp\n\tmov ebp, esp\n\tsub dword esp, 0\n"},
    {"INIT 536870912;\n", "func_5:\n\tpush ebp\n\tmov ebp, esp\n\tsub dword esp, -2147483648\n"}};
INSTANTIATE_TEST_SUITE_P(Routines, Template, ::testing::ValuesIn(routineCases));

// Global operands are copied as text, so 01 stays glob01. Local ones become a sign and an unsigned
// size: 1 gives ebp-4, -2 gives ebp+8, and 2147483647 * 4 wraps to 4294967292. LOADA writes its
// offset signed instead, so 1073741823 gives -4. An unknown area such as X counts as local, and an
// operand that is no number as 0.
const TemplateCase variableCases[] = {
    {"LOAD(GLOBAL,3);\n", "\tpush dword [glob3]\n"},
    {"LOAD(GLOBAL,01);\n", "\tpush dword [glob01]\n"},
    {"LOAD(LOCAL,1);\n", "\tpush dword [ebp-4]\n"},
    {"LOAD(LOCAL,-2);\n", "\tpush dword [ebp+8]\n"},
    {"LOAD(LOCAL,0);\n", "\tpush dword [ebp-0]\n"},
    {"LOAD(X,1);\n", "\tpush dword [ebp-4]\n"},
    {"LOAD(LOCAL,A);\n", "\tpush dword [ebp-0]\n"},
    {"LOAD LOCAL 1;\n", "\tpush dword [ebp-4]\n"},
    {"LOAD(LOCAL,2147483647);\n", "\tpush dword [ebp-4294967292]\n"},
    {"LOAD(LOCAL,-2147483648);\n", "\tpush dword [ebp+0]\n"},
    {"STORE(GLOBAL,2);\n", "\tpop dword [glob2]\n"},
    {"STORE(LOCAL,2);\n", "\tpop dword [ebp-8]\n"},
    {"STORE(LOCAL,-3);\n", "\tpop dword [ebp+12]\n"},
    {"LOADA(GLOBAL,2);\n", "\tpush dword glob2\n"},
    {"LOADA(LOCAL,3);\n", "\tmov eax, ebp\n\tsub dword eax, 12\n\tpush eax\n"},
    {"LOADA(LOCAL,-3);\n", "\tmov eax, ebp\n\tsub dword eax, -12\n\tpush eax\n"},
    {"LOADA(LOCAL,-2147483648);\n", "\tmov eax, ebp\n\tsub dword eax, 0\n\tpush eax\n"},
    {"LOADA(LOCAL,1073741823);\n", "\tmov eax, ebp\n\tsub dword eax, -4\n\tpush eax\n"},
    {"LOADI(-2);\n", "\tmov eax, [ebp+8]\n\tpush dword [eax]\n"},
    {"LOADI(1);\n", "\tmov eax, [ebp-4]\n\tpush dword [eax]\n"},
    {"STOREI(1);\n", "\tmov eax, [ebp-4]\n\tpop dword [eax]\n"},
    {"STOREI(-2);\n", "\tmov eax, [ebp+8]\n\tpop dword [eax]\n"}};
INSTANTIATE_TEST_SUITE_P(Variables, Template, ::testing::ValuesIn(variableCases));

// read_int returns its value in eax, so READI loads the address into ebx, and only after the call.
// WRITEI also goes through ebx, leaving the value in eax for print_int.
const TemplateCase consoleCases[] = {
    {"READ(GLOBAL,1);\n", "\tmov eax, msg_in\n\tcall print_string\n\tcall read_int\n\tmov [glob1], eax\n"},
    {"READ(LOCAL,2);\n", "\tmov eax, msg_in\n\tcall print_string\n\tcall read_int\n\tmov dword [ebp-8], eax\n"},
    {"READ(LOCAL,-2);\n", "\tmov eax, msg_in\n\tcall print_string\n\tcall read_int\n\tmov dword [ebp+8], eax\n"},
    {"WRITE(GLOBAL,1);\n", "\tmov eax, msg_out\n\tcall print_string\n\tmov dword eax, [glob1]\n\tcall print_int\n\tcall print_nl\n"},
    {"WRITE(LOCAL,-3);\n", "\tmov eax, msg_out\n\tcall print_string\n\tmov dword eax, [ebp+12]\n\tcall print_int\n\tcall print_nl\n"},
    {"WRITE(LOCAL,1);\n", "\tmov eax, msg_out\n\tcall print_string\n\tmov dword eax, [ebp-4]\n\tcall print_int\n\tcall print_nl\n"},
    {"READI(-2);\n", "\tmov eax, msg_in\n\tcall print_string\n\tcall read_int\n\tmov ebx, [ebp+8]\n\tmov [ebx], eax\n"},
    {"READI(1);\n", "\tmov eax, msg_in\n\tcall print_string\n\tcall read_int\n\tmov ebx, [ebp-4]\n\tmov [ebx], eax\n"},
    {"WRITEI(1);\n", "\tmov eax, msg_out\n\tcall print_string\n\tmov ebx, [ebp-4]\n\tmov eax, [ebx]\n\tcall print_int\n\tcall print_nl\n"},
    {"WRITEI(-2);\n", "\tmov eax, msg_out\n\tcall print_string\n\tmov ebx, [ebp+8]\n\tmov eax, [ebx]\n\tcall print_int\n\tcall print_nl\n"}};
INSTANTIATE_TEST_SUITE_P(Console, Template, ::testing::ValuesIn(consoleCases));

// The label repeats the operand's text, leading zeros included: 007 gives label_007, a different
// label from label_7.
const TemplateCase jumpCases[] = {
    {"JMP 25;\n", "\tjmp label_25\n"},
    {"JMP(7);\n", "\tjmp label_7\n"},
    {"JMP 007;\n", "\tjmp label_007\n"},
    {"JMC 30;\n", "\tpop ebx\n\tmov eax, 0\n\tcmp ebx, eax\n\tje label_30\n"}};
INSTANTIATE_TEST_SUITE_P(Jumps, Template, ::testing::ValuesIn(jumpCases));

// The direct system call ends the process without the C library's own clean-up, so fflush with a
// null stream first writes out all buffered output. Its argument is never popped; restoring esp
// from ebp discards it.
const char* const linuxExit =
    "\tpush dword 0\n\tcall fflush\n\tmov esp, ebp\n\tpop ebp\n\tmov ebx, 0\n\tmov eax, 1\n\tint 80h\n";
const char* const win32Exit = "\tmov esp, ebp\n\tpop ebp\n\tpush dword 0\n\tcall _ExitProcess@4\n";

// In the main program (and before any INIT) every JMP ends the program.
TEST(MainProgramJump, WritesTheTargetsExitSequence) {
    context onLinux, onWin32;
    onWin32.target = targetWin32;
    for (const char* line : {"JMP 0;\n", "JMP 25;\n"}) {
        EXPECT_EQ(translateOne(line, 9, onLinux).output, linuxExit) << line;
        EXPECT_EQ(translateOne(line, 9, onWin32).output, win32Exit) << line;
    }
}

TEST(MainProgramJump, JmcStaysAJump) {
    EXPECT_EQ(translateOne("JMC 30;\n", 9).output, "\tpop ebx\n\tmov eax, 0\n\tcmp ebx, eax\n\tje label_30\n");
}

// This stops without a line feed because the extern list goes on with the target's own symbol,
// fflush or _ExitProcess@4.
const char* const header =
    "segment .text\n\tglobal main, print_int, read_int, print_string, print_nl\n\textern printf, scanf, putchar";

// Variables of the main program become globN entries in the data segment, one for each count, so
// its prologue reserves no stack space, unlike a routine's.
TEST(MainInit, WritesGlobalsHeaderAndPrologueForEachTarget) {
    context win32;
    win32.target = targetWin32;
    Translation linuxInit = translateOne("INIT 2;\n", 1);
    EXPECT_EQ(linuxInit.output, std::string("segment .data\n\tglob1 dd 0\n\tglob2 dd 0\n") + header +
                                    ", fflush\nmain:\n\tpush ebp\n\tmov ebp, esp\n");
    EXPECT_EQ(linuxInit.state.globalCount, 2);
    EXPECT_EQ(linuxInit.state.routineLine, 1);
    EXPECT_EQ(translateOne("INIT 2;\n", 1, win32).output,
              std::string("segment .data\n\tglob1 dd 0\n\tglob2 dd 0\n") + header +
                  ", _ExitProcess@4\nmain:\n\tpush ebp\n\tmov ebp, esp\n");
}

TEST(MainInit, NoGlobalsForACountOfZeroOrLess) {
    for (const char* line : {"INIT 0;\n", "INIT -3;\n"}) {
        EXPECT_EQ(translateOne(line, 1).output,
                  std::string("segment .data\n") + header + ", fflush\nmain:\n\tpush ebp\n\tmov ebp, esp\n");
    }
}

TEST(RoutineInit, SetsTheContext) {
    Translation t = translateOne("INIT 3;\n", 10);
    EXPECT_EQ(t.output, "func_10:\n\tpush ebp\n\tmov ebp, esp\n\tsub dword esp, 12\n");
    EXPECT_EQ(t.state.routineLine, 10);
    EXPECT_EQ(t.state.frameBytes, 12);
    EXPECT_EQ(t.state.globalCount, 0);
}

// PUSH counts the bytes of arguments that the next CALL removes.
TEST(Calls, RemoveTheArgumentsPushedSinceThePreviousCall) {
    // Two PUSH statements count 4 bytes each, so the first CALL removes 8 and resets the count,
    // and the second removes 0. The values themselves are put on the stack by LIT.
    Translation t = translateText("INIT 0;\nLIT 1;\nPUSH;\nLIT 2;\nPUSH;\nCALL 10;\nCALL 10;\n");
    ASSERT_EQ(t.result, 0);
    EXPECT_NE(t.output.find("\tpush dword 1\n\tnop\n\tpush dword 2\n\tnop\n"
                            "\tcall func_10\n\tadd esp, 8\n\tcall func_10\n\tadd esp, 0\n"),
              std::string::npos);
}

// A new array of cases has to be listed here as well, or the Codes tests below pass over it.
const std::span<const TemplateCase> allCases[] = {arithmeticCases, comparisonCases, routineCases,
                                                  variableCases,   consoleCases,    jumpCases};

// The mnemonic ends at the first space, parenthesis or semicolon: "LOAD(GLOBAL,3);" looks up LOAD.
const Code& rowOfLine(const std::string& line) {
    return rowOf(lookupOpcode(line.substr(0, line.find_first_of(" (;"))));
}

TEST(Codes, EveryRowHasATemplateCase) {
    // Rows are told apart by address, which works because rowOfLine returns a reference to the row
    // and not a copy.
    std::set<const Code*> covered;
    for (std::span<const TemplateCase> cases : allCases) {
        for (const TemplateCase& c : cases) covered.insert(&rowOfLine(c.line));
    }
    for (const Code& row : codes) EXPECT_TRUE(covered.contains(&row)) << row.mnemonic;
}

// Two contexts in the main program and two in routines, differing in every
// field that changes during one translation.
std::vector<context> contextsOf(std::int32_t target, bool inRoutine) {
    // The values are positional. The two main contexts share their first value, which marks the
    // scope, while the routine ones differ there too, so text that depends on which routine is
    // open shows up.
    if (inRoutine) return {{7, 12, 8, 3, target}, {9, 20, 0, 2, target}};
    return {{1, 0, 0, 0, target}, {1, 0, 12, 5, target}};
}

struct Translated {
    std::string output;
    bool contextKept;
};

// The line translated at lines 5 and 9 in each context of one scope.
std::vector<Translated> translationsIn(const char* line, std::int32_t target, bool inRoutine) {
    std::vector<Translated> all;
    for (const context& start : contextsOf(target, inRoutine)) {
        // Two line numbers expose text that names its own line: EQ writes ltrue_5 and then
        // ltrue_9.
        for (std::int32_t lineNumber : {5, 9}) {
            Translation t = translateOne(line, lineNumber, start);
            // Without this check, translations that all fail with the same output could pass for
            // replayable ones.
            EXPECT_EQ(t.result, 0) << line << t.console;
            all.push_back({t.output, t.state == start});
        }
    }
    return all;
}

// Equal text is not enough. PUSH writes the same nop each time but changes the argument count, so
// replaying its text alone would leave the next CALL with a wrong size.
bool allAlike(const std::vector<Translated>& all) {
    for (const Translated& one : all) {
        if (!one.contextKept || one.output != all.front().output) return false;
    }
    return true;
}

// A line replayed must be what translating it afresh writes, and translating
// it must not have changed the context; and a row must not claim less than
// it may, so that the line memory misses nothing it could keep.
TEST(Codes, EveryRowKeepsItsReplayClaim) {
    for (std::span<const TemplateCase> cases : allCases) {
        for (const TemplateCase& c : cases) {
            // Targets are compared separately, since one translation has a single target and text
            // may differ between them, as the exit sequence of JMP does.
            for (std::int32_t target : {targetLinux, targetWin32}) {
                const std::vector<Translated> inMain = translationsIn(c.line, target, false);
                const std::vector<Translated> inRoutine = translationsIn(c.line, target, true);
                std::vector<Translated> everywhere = inMain;
                everywhere.insert(everywhere.end(), inRoutine.begin(), inRoutine.end());
                switch (rowOfLine(c.line).replay) {
                    case Replay::anywhere:
                        EXPECT_TRUE(allAlike(everywhere)) << c.line << "differs somewhere";
                        break;
                    case Replay::withinScope:
                        EXPECT_TRUE(allAlike(inMain) && allAlike(inRoutine)) << c.line << "differs within a scope";
                        // JMP is such a row: alike within the main program and within routines,
                        // but an exit sequence in one and a jump in the other. Every case of the
                        // row must show the difference, not just one.
                        EXPECT_FALSE(allAlike(everywhere)) << c.line << "could be replayed anywhere";
                        break;
                    case Replay::never:
                        // A difference in either scope is enough to justify this claim, but each
                        // case line has to show one by itself.
                        EXPECT_FALSE(allAlike(inMain) && allAlike(inRoutine)) << c.line << "could be replayed";
                        break;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quelbrin::testing
