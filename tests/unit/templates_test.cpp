// Each mnemonic's text for each operand form. The expected texts are the
// assembly each statement must produce, followed by the statement's line feed.

#include <gtest/gtest.h>

#include "translation.hpp"

namespace quelbrin::testing {
namespace {

struct TemplateCase {
    const char* line;
    const char* expected;
};

void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.line; }

class Template : public ::testing::TestWithParam<TemplateCase> {};

// Translated as line 5 of a routine opened on line 3.
TEST_P(Template, WritesItsText) {
    context routine;
    routine.routineLine = 3;
    Translation t = translateOne(GetParam().line, 5, routine);
    EXPECT_EQ(t.result, 0) << t.console;
    EXPECT_EQ(t.output, GetParam().expected);
    EXPECT_EQ(t.console, "");
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, Template, ::testing::Values(
    TemplateCase{"ADD;\n", "\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n"},
    TemplateCase{"ADD 1 2;\n", "\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n"},
    TemplateCase{"SUB;\n", "\tpop eax\n\tpop ebx\n\tsub ebx, eax\n\tpush ebx\n"},
    TemplateCase{"MUL;\n", "\tpop ebx\n\tpop eax\n\timul ebx\n\tpush eax\n"},
    TemplateCase{"DIV;\n", "\tpop ebx\n\tpop eax\n\tcdq\n\tidiv ebx\n\tpush eax\n"},
    TemplateCase{"MOD;\n", "\tpop ebx\n\tpop eax\n\tcdq\n\tidiv ebx\n\tpush edx\n"},
    TemplateCase{"LIT -7;\n", "\tpush dword -7\n"},
    TemplateCase{"LIT ABC;\n", "\tpush dword ABC\n"},
    TemplateCase{"LIT 5;;\n", "\tpush dword 5;\n"}));

INSTANTIATE_TEST_SUITE_P(Comparisons, Template, ::testing::Values(
    TemplateCase{"EQ;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tje ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"},
    TemplateCase{"GT;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tjg ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"},
    TemplateCase{"LT;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tjl ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"},
    TemplateCase{"GE;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tjge ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"},
    TemplateCase{"LE;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tjle ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"},
    TemplateCase{"NE;\n", "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tjne ltrue_5\n\tpush dword 1\n\tjmp lfalse_5\nltrue_5:\n\tpush dword 0\nlfalse_5:\n"}));

INSTANTIATE_TEST_SUITE_P(Routines, Template, ::testing::Values(
    TemplateCase{"PUSH;\n", "\tnop\n"},
    TemplateCase{"CALL 10;\n", "\tcall func_10\n\tadd esp, 0\n"},
    TemplateCase{"RET 2;\n", "\tmov esp, ebp\n\tpop ebp\n\tret\n"},
    TemplateCase{"RET 0;\n", "\tmov esp, ebp\n\tpop ebp\n\tret\n"},
    TemplateCase{"INIT 3;\n", "func_5:\n\tpush ebp\n\tmov ebp, esp\n\tsub dword esp, 12\n"},
    TemplateCase{"INIT -1;\n", "func_5:\n\tpush ebp\n\tmov ebp, esp\n\tsub dword esp, -4\n"},
    TemplateCase{"INIT 1073741824;\n", "func_5:\n\tpush ebp\n\tmov ebp, esp\n\tsub dword esp, 0\n"},
    TemplateCase{"INIT 536870912;\n", "func_5:\n\tpush ebp\n\tmov ebp, esp\n\tsub dword esp, -2147483648\n"}));

INSTANTIATE_TEST_SUITE_P(Variables, Template, ::testing::Values(
    TemplateCase{"LOAD(GLOBAL,3);\n", "\tpush dword [glob3]\n"},
    TemplateCase{"LOAD(GLOBAL,01);\n", "\tpush dword [glob01]\n"},
    TemplateCase{"LOAD(LOCAL,1);\n", "\tpush dword [ebp-4]\n"},
    TemplateCase{"LOAD(LOCAL,-2);\n", "\tpush dword [ebp+8]\n"},
    TemplateCase{"LOAD(LOCAL,0);\n", "\tpush dword [ebp-0]\n"},
    TemplateCase{"LOAD(X,1);\n", "\tpush dword [ebp-4]\n"},
    TemplateCase{"LOAD(LOCAL,A);\n", "\tpush dword [ebp-0]\n"},
    TemplateCase{"LOAD LOCAL 1;\n", "\tpush dword [ebp-4]\n"},
    TemplateCase{"LOAD(LOCAL,2147483647);\n", "\tpush dword [ebp-4294967292]\n"},
    TemplateCase{"LOAD(LOCAL,-2147483648);\n", "\tpush dword [ebp+0]\n"},
    TemplateCase{"STORE(GLOBAL,2);\n", "\tpop dword [glob2]\n"},
    TemplateCase{"STORE(LOCAL,2);\n", "\tpop dword [ebp-8]\n"},
    TemplateCase{"STORE(LOCAL,-3);\n", "\tpop dword [ebp+12]\n"},
    TemplateCase{"LOADA(GLOBAL,2);\n", "\tpush dword glob2\n"},
    TemplateCase{"LOADA(LOCAL,3);\n", "\tmov eax, ebp\n\tsub dword eax, 12\n\tpush eax\n"},
    TemplateCase{"LOADA(LOCAL,-3);\n", "\tmov eax, ebp\n\tsub dword eax, -12\n\tpush eax\n"},
    TemplateCase{"LOADA(LOCAL,-2147483648);\n", "\tmov eax, ebp\n\tsub dword eax, 0\n\tpush eax\n"},
    TemplateCase{"LOADA(LOCAL,1073741823);\n", "\tmov eax, ebp\n\tsub dword eax, -4\n\tpush eax\n"},
    TemplateCase{"LOADI(-2);\n", "\tmov eax, [ebp+8]\n\tpush dword [eax]\n"},
    TemplateCase{"LOADI(1);\n", "\tmov eax, [ebp-4]\n\tpush dword [eax]\n"},
    TemplateCase{"STOREI(1);\n", "\tmov eax, [ebp-4]\n\tpop dword [eax]\n"},
    TemplateCase{"STOREI(-2);\n", "\tmov eax, [ebp+8]\n\tpop dword [eax]\n"}));

INSTANTIATE_TEST_SUITE_P(Console, Template, ::testing::Values(
    TemplateCase{"READ(GLOBAL,1);\n", "\tmov eax, msg_in\n\tcall print_string\n\tcall read_int\n\tmov [glob1], eax\n"},
    TemplateCase{"READ(LOCAL,2);\n", "\tmov eax, msg_in\n\tcall print_string\n\tcall read_int\n\tmov dword [ebp-8], eax\n"},
    TemplateCase{"READ(LOCAL,-2);\n", "\tmov eax, msg_in\n\tcall print_string\n\tcall read_int\n\tmov dword [ebp+8], eax\n"},
    TemplateCase{"WRITE(GLOBAL,1);\n", "\tmov eax, msg_out\n\tcall print_string\n\tmov dword eax, [glob1]\n\tcall print_int\n\tcall print_nl\n"},
    TemplateCase{"WRITE(LOCAL,-3);\n", "\tmov eax, msg_out\n\tcall print_string\n\tmov dword eax, [ebp+12]\n\tcall print_int\n\tcall print_nl\n"},
    TemplateCase{"WRITE(LOCAL,1);\n", "\tmov eax, msg_out\n\tcall print_string\n\tmov dword eax, [ebp-4]\n\tcall print_int\n\tcall print_nl\n"},
    TemplateCase{"READI(-2);\n", "\tmov eax, msg_in\n\tcall print_string\n\tcall read_int\n\tmov ebx, [ebp+8]\n\tmov [ebx], eax\n"},
    TemplateCase{"READI(1);\n", "\tmov eax, msg_in\n\tcall print_string\n\tcall read_int\n\tmov ebx, [ebp-4]\n\tmov [ebx], eax\n"},
    TemplateCase{"WRITEI(1);\n", "\tmov eax, msg_out\n\tcall print_string\n\tmov ebx, [ebp-4]\n\tmov eax, [ebx]\n\tcall print_int\n\tcall print_nl\n"},
    TemplateCase{"WRITEI(-2);\n", "\tmov eax, msg_out\n\tcall print_string\n\tmov ebx, [ebp+8]\n\tmov eax, [ebx]\n\tcall print_int\n\tcall print_nl\n"}));

INSTANTIATE_TEST_SUITE_P(Jumps, Template, ::testing::Values(
    TemplateCase{"JMP 25;\n", "\tjmp label_25\n"},
    TemplateCase{"JMP(7);\n", "\tjmp label_7\n"},
    TemplateCase{"JMP 007;\n", "\tjmp label_007\n"},
    TemplateCase{"JMC 30;\n", "\tpop ebx\n\tmov eax, 0\n\tcmp ebx, eax\n\tje label_30\n"}));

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

const char* const header =
    "segment .text\n\tglobal main, print_int, read_int, print_string, print_nl\n\textern printf, scanf, putchar";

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
    Translation t = translateText("INIT 0;\nLIT 1;\nPUSH;\nLIT 2;\nPUSH;\nCALL 10;\nCALL 10;\n");
    ASSERT_EQ(t.result, 0);
    EXPECT_NE(t.output.find("\tpush dword 1\n\tnop\n\tpush dword 2\n\tnop\n"
                            "\tcall func_10\n\tadd esp, 8\n\tcall func_10\n\tadd esp, 0\n"),
              std::string::npos);
}

}  // namespace
}  // namespace quelbrin::testing
