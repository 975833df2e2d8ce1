// The statement front end: terminator, separators, token counts and the
// diagnostics of a rejected statement.

#include <gtest/gtest.h>

#include "translation.hpp"

namespace quelbrin::testing {
namespace {

// Feeds single statements to translateOne and compares the return code, the emitted assembly and
// the console text with values written out by hand. Each case is one raw source line, and all the
// case tables run through the same parameterized test, so a new case needs only a row. A line with
// no terminator in place writes nothing, while one rejected after that point still writes an empty
// line. Two separate tests cover what a row cannot show: which check comes first, and the state
// left behind.
struct FrontEndCase {
    const char* line;
    int result;
    const char* output;   // what reaches the output file
    const char* console;  // the statement's own diagnostics
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FrontEndCase. Wrapping the line in a std::string prints it quoted, with its line feed escaped,
// and without a pointer value.
void PrintTo(const FrontEndCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.line)); }

class FrontEnd : public ::testing::TestWithParam<FrontEndCase> {};

// The three checks are EXPECT, not ASSERT, so one run shows every part of a case that differs.
TEST_P(FrontEnd, AcceptsOrRejects) {
    context routine;
    routine.routineLine = 3;
    Translation t = translateOne(GetParam().line, 5, routine);
    EXPECT_EQ(t.result, GetParam().result);
    EXPECT_EQ(t.output, GetParam().output);
    EXPECT_EQ(t.console, GetParam().console);
}

// The top of the stack goes to eax and the value below it to ebx, which takes the sum. Every
// accepted spelling of ADD must give exactly this text.
const char* const add = "\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n";

// The ';' counts only as the last or second to last character: "ADD;X" passes, but in "ADD; \n" it
// is third from the end. The message then quotes the whole line, line feed included. A terminated
// line holding only separators is rejected without a message.
INSTANTIATE_TEST_SUITE_P(Terminator, FrontEnd, ::testing::Values(
    FrontEndCase{"ADD;\n", 0, add, ""},
    FrontEndCase{"ADD;", 0, add, ""},  // the last line of a file
    FrontEndCase{"ADD;X", 0, add, ""},
    FrontEndCase{"ADD\n", -1, "", "error: invalid opcode 'ADD\n' (missing ';' ?)\n"},
    FrontEndCase{"ADD; \n", -1, "", "error: invalid opcode 'ADD; \n' (missing ';' ?)\n"},
    FrontEndCase{"X", -1, "", "error: invalid opcode 'X' (missing ';' ?)\n"},
    FrontEndCase{"   \n", -1, "", "error: invalid opcode '   \n' (missing ';' ?)\n"},
    FrontEndCase{";\n", -1, "\n", ""},
    FrontEndCase{"();\n", -1, "\n", ""},
    FrontEndCase{" .,();", -1, "\n", ""}));

// Space, dot, comma and parentheses all separate, in runs too, but a minus sign stays with its
// number. ADD accepts two operands and ignores them. LOCAL 1 becomes ebp-4, four bytes per slot.
INSTANTIATE_TEST_SUITE_P(Separators, FrontEnd, ::testing::Values(
    FrontEndCase{"ADD(1,2);\n", 0, add, ""},
    FrontEndCase{"..ADD..;\n", 0, add, ""},
    FrontEndCase{"LOAD LOCAL 1;\n", 0, "\tpush dword [ebp-4]\n", ""},
    FrontEndCase{"LOAD.LOCAL.1;\n", 0, "\tpush dword [ebp-4]\n", ""},
    FrontEndCase{"LIT -5;\n", 0, "\tpush dword -5\n", ""},
    FrontEndCase{"\tADD;\n", -1, "\n", ""},  // a tab is part of the mnemonic
    FrontEndCase{"LIT\t5;\n", -1, "\n", ""}));

// The message quotes from the start of the line to the end of the first token, so leading
// separators show. "LIT 3.5" fails because the dot splits it into three tokens. An unknown
// mnemonic is rejected silently with up to two operands, and with a message at three.
INSTANTIATE_TEST_SUITE_P(Counts, FrontEnd, ::testing::Values(
    FrontEndCase{"ADD 1 2 3;\n", -1, "\n", "error: invalid opcode 'ADD'\n"},
    FrontEndCase{"  (ADD 1 2 3;\n", -1, "\n", "error: invalid opcode '  (ADD'\n"},
    FrontEndCase{"RET;\n", -1, "\n", "error: invalid opcode 'RET'\n"},
    FrontEndCase{"RET 1 2;\n", -1, "\n", "error: invalid opcode 'RET'\n"},
    FrontEndCase{"LIT 3.5;\n", -1, "\n", "error: invalid opcode 'LIT'\n"},
    FrontEndCase{"LOAD 1;\n", -1, "\n", "error: invalid opcode 'LOAD'\n"},
    FrontEndCase{"LOAD(GLOBAL,1,2);\n", -1, "\n", "error: invalid opcode 'LOAD'\n"},
    FrontEndCase{"INIT;\n", -1, "\n", "error: invalid opcode 'INIT'\n"},
    FrontEndCase{"FOO;\n", -1, "\n", ""},
    FrontEndCase{"FOO 1 2;\n", -1, "\n", ""},
    FrontEndCase{"FOO 1 2 3;\n", -1, "\n", "error: invalid opcode 'FOO'\n"},
    FrontEndCase{"add;\n", -1, "\n", ""}));  // lookup is exact; the pass upper-cases first

// Operands read as numbers must fit in 32 bits; others are copied as written.
INSTANTIATE_TEST_SUITE_P(NumberRange, FrontEnd, ::testing::Values(
    FrontEndCase{"INIT 2147483648;\n", -1, "\n", "error: number out of range '2147483648'\n"},
    FrontEndCase{"LOADI(-2147483649);\n", -1, "\n", "error: number out of range '-2147483649'\n"},
    FrontEndCase{"STOREI(99999999999999999999);\n", -1, "\n", "error: number out of range '99999999999999999999'\n"},
    FrontEndCase{"READI(4294967296);\n", -1, "\n", "error: number out of range '4294967296'\n"},
    FrontEndCase{"WRITEI(123456789012345678901234567890);\n", -1, "\n",
                 "error: number out of range '123456789012345678901234567890'\n"},
    FrontEndCase{"LOAD(LOCAL,2147483648);\n", -1, "\n", "error: number out of range '2147483648'\n"},
    FrontEndCase{"LOADA(LOCAL,-2147483649X);\n", -1, "\n", "error: number out of range '-2147483649X'\n"},
    FrontEndCase{"STORE(LOCAL,2147483648);\n", -1, "\n", "error: number out of range '2147483648'\n"},
    FrontEndCase{"READ(LOCAL,2147483648);\n", -1, "\n", "error: number out of range '2147483648'\n"},
    FrontEndCase{"WRITE(LOCAL,2147483648);\n", -1, "\n", "error: number out of range '2147483648'\n"},
    FrontEndCase{"LOAD(LOCAL,-00000000000000000001);\n", 0, "\tpush dword [ebp+4]\n", ""},
    FrontEndCase{"LOAD(GLOBAL,99999999999);\n", 0, "\tpush dword [glob99999999999]\n", ""},
    FrontEndCase{"LIT 99999999999;\n", 0, "\tpush dword 99999999999\n", ""},
    FrontEndCase{"CALL 99999999999;\n", 0, "\tcall func_99999999999\n\tadd esp, 0\n", ""},
    FrontEndCase{"JMC 99999999999;\n", 0, "\tpop ebx\n\tmov eax, 0\n\tcmp ebx, eax\n\tje label_99999999999\n", ""}));

// The count check comes before the range check.
TEST(FrontEndOrder, CountIsCheckedBeforeRange) {
    // This operand is both too large and followed by one too many, so the single message shows
    // which check ran first.
    Translation t = translateOne("INIT 99999999999 1;\n");
    EXPECT_EQ(t.console, "error: invalid opcode 'INIT'\n");
}

// A rejected statement leaves the context as it was.
TEST(FrontEndOrder, RejectedStatementsLeaveNoState) {
    Translation t = translateOne("INIT 2147483648;\n", 7);
    EXPECT_EQ(t.state.routineLine, 1);
    EXPECT_EQ(t.state.frameBytes, 0);
}

}  // namespace
}  // namespace quelbrin::testing
