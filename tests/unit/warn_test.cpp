// The -warn check: small programs with one kind of fault each (and the
// boundary it must not cross), with the exact warnings they get, and the
// output the same as without -warn.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/translate_file.hpp"
#include "driver/warn_check.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"
#include "statements/statements.hpp"
#include "statements/tokenizer.hpp"

namespace quelbrin::testing {
namespace {

struct Checked {
    int result = -1;
    std::string output;
    std::string console;  // the translation's diagnostics, then the warnings
};

Checked translateChecked(const std::string& input, WarnCheck* check, std::int32_t target = targetLinux) {
    MemorySource source(input);
    MemorySink outputSink, consoleSink;
    OutputWriter out(outputSink);
    Console console(consoleSink);
    Checked c;
    if (check) check->nameAsWritten();  // as -warn has it
    c.result = translateFile(source, out, false, target, console, check);
    out.flush();
    if (c.result == 0 && check) check->report(console);
    c.output = outputSink.text();
    c.console = consoleSink.text();
    return c;
}

struct WarnCase {
    const char* name;
    std::string program;
    std::string warnings;
};

void PrintTo(const WarnCase& c, std::ostream* os) { *os << c.name; }

class Warnings : public ::testing::TestWithParam<WarnCase> {};

TEST_P(Warnings, AreExactlyTheseAndLeaveTheOutputAlone) {
    const WarnCase& c = GetParam();
    for (std::int32_t target : {targetLinux, targetWin32}) {
        WarnCheck check;
        Checked warned = translateChecked(c.program, &check, target);
        Checked plain = translateChecked(c.program, nullptr, target);
        ASSERT_EQ(warned.result, 0) << warned.console;
        EXPECT_EQ(warned.console, c.warnings) << "target " << target;
        EXPECT_EQ(plain.console, "");
        EXPECT_EQ(warned.output, plain.output) << "target " << target;
    }
}

// Lines 1 and 2 open and end the main program, line 3 opens a routine.
const std::string routineHead = "INIT 0;\nJMP 0;\nINIT 0;\n";

INSTANTIATE_TEST_SUITE_P(
    Symbols, Warnings,
    ::testing::Values(
        // The pre-scan records 0 for a jump written without a blank, so line 7
        // gets no label.
        WarnCase{"JumpWithoutBlankInRoutine", routineHead + "JMP(7);\nLIT 1;\nRET 0;\nRET 0;\n",
                 "warning: line 4: label_7 is not defined\n"},
        WarnCase{"JumpWithBlankInRoutine", routineHead + "JMP 7;\nLIT 1;\nRET 0;\nRET 0;\n", ""},
        // Line 7 is labelled label_7, which is not the label_007 referred to.
        WarnCase{"JumpWithLeadingZeros", routineHead + "JMP 007;\nLIT 1;\nRET 0;\nRET 0;\n",
                 "warning: line 4: label_007 is not defined\n"},
        // "7A" records 7 in the pre-scan, and line 7 is labelled, but the jump
        // names label_7A, upper-cased like the rest of the line.
        WarnCase{"JumpWithLetters", routineHead + "jmp 7a;\nLIT 1;\nRET 0;\nRET 0;\n",
                 "warning: line 4: label_7a is not defined\n"},
        // The pre-scan records 9, but there is no line 9 to carry the label.
        WarnCase{"JumpPastTheLastLine", routineHead + "JMP 9;\nRET 0;\n",
                 "warning: line 4: label_9 is not defined\n"},
        // Every JMP of the main program ends it and names no label; one whose
        // operand is not 0 is warned of for that.
        WarnCase{"MainProgramJumpNamesNothing", "INIT 0;\nJMP(9);\nJMP 007;\nJMP abc;\n",
                 "warning: line 2: JMP 9 ends the program, as every JMP of the main program does; "
                 "to go to line 9, write LIT 0; JMC 9;\n"
                 "warning: line 3: JMP 007 ends the program, as every JMP of the main program does; "
                 "to go to line 7, write LIT 0; JMC 7;\n"},
        WarnCase{"ConditionalJumpInMainToUnlabelledLine", "INIT 0;\nLIT 0;\nJMC(4);\nJMP 0;\n",
                 "warning: line 3: label_4 is not defined\n"},
        WarnCase{"ConditionalJumpInMainToLabelledLine", "INIT 0;\nLIT 0;\nJMC 4;\nJMP 0;\n", ""},
        // Line 12 is RET 0; func_5 exists; the main INIT on line 1 is main,
        // not func_1; func_05 is not func_5.
        WarnCase{"CallOfLinesWithoutRoutine",
                 "INIT 0;\nCALL 12;\nCALL 5;\nJMP 0;\nINIT 0;\nCALL 1;\nCALL 05;\nCALL 5;\nCALL 9;\n"
                 "RET 0;\nRET 0;\nRET 0;\n",
                 "warning: line 2: func_12 is not defined\n"
                 "warning: line 6: func_1 is not defined\n"
                 "warning: line 7: func_05 is not defined\n"
                 "warning: line 9: func_9 is not defined\n"},
        WarnCase{"GlobalsPastTheCount",
                 "INIT 2;\nLOAD(GLOBAL,1);\nLOAD(GLOBAL,5);\nLOADA(GLOBAL,2);\nSTORE(GLOBAL,3);\n"
                 "READ(GLOBAL,0);\nWRITE GLOBAL 2;\nJMP 0;\n",
                 "warning: line 3: glob5 is not defined\n"
                 "warning: line 5: glob3 is not defined\n"
                 "warning: line 6: glob0 is not defined\n"},
        WarnCase{"GlobalWithLeadingZero", "INIT 2;\nLOAD(GLOBAL,01);\nJMP 0;\n",
                 "warning: line 2: glob01 is not defined\n"},
        WarnCase{"NegativeCountDeclaresNoGlobals", "INIT -3;\nLOAD(GLOBAL,1);\nJMP 0;\n",
                 "warning: line 2: glob1 is not defined\n"},
        // An INIT on line 2 opens a routine, so there are no globals at all;
        // what comes before it is the main program, and runs on into it.
        WarnCase{"NoInitOnLineOne", "LIT 1;\nINIT 2;\nLOAD(GLOBAL,1);\nCALL 2;\nRET 0;\n",
                 "warning: the program has no main\n"
                 "warning: line 1: the main program runs on into the routine of line 2\n"
                 "warning: line 3: glob1 is not defined\n"},
        // Before any INIT a JMP counts as main program and ends it; JMC still jumps.
        WarnCase{"JumpsBeforeAnyInit", "LIT 0;\nJMC(3);\nJMP(3);\n",
                 "warning: the program has no main\n"
                 "warning: line 2: label_3 is not defined\n"
                 "warning: line 3: JMP 3 ends the program, as every JMP of the main program does; "
                 "to go to line 3, write LIT 0; JMC 3;\n"},
        // Blank lines are not counted, so the INIT is still line 1.
        WarnCase{"InitAfterBlankLines", "\n\nINIT 1;\nLOAD(GLOBAL,1);\nSTORE(GLOBAL,1);\nJMP 0;\n", ""},
        WarnCase{"EmptyInput", "", "warning: the program has no main\n"},
        WarnCase{"OnlyBlankLines", "\n\n", "warning: the program has no main\n"},
        // A 32-bit register is pushed as one word; a word one letter longer
        // is a symbol, and so are the registers that are no word: a 16-bit
        // one (two bytes pushed), a segment register, an 8-bit one.
        WarnCase{"RegistersAreNoSymbols",
                 "INIT 0;\nLIT eax;\nLIT ebp;\nLIT sp;\nLIT gs;\nLIT eaxx;\nLIT al;\nJMP 0;\n",
                 "warning: line 4: sp is not defined\n"
                 "warning: line 5: gs is not defined\n"
                 "warning: line 6: eaxx is not defined\n"
                 "warning: line 7: al is not defined\n"},
        WarnCase{"LiteralOperands",
                 "INIT 0;\nLIT abc;\nLIT 4294967295;\nLIT 4294967296;\nLIT -2147483648;\nLIT -2147483649;\n"
                 "LIT _x1;\nLIT 10h;\nLIT 99999999999999999999;\nLIT +5;\nLIT 5;;\nJMP 0;\n",
                 "warning: line 2: abc is not defined\n"
                 "warning: line 4: 4294967296 does not fit in 32 bits\n"
                 "warning: line 6: -2147483649 does not fit in 32 bits\n"
                 "warning: line 7: _x1 is not defined\n"
                 "warning: line 9: 99999999999999999999 does not fit in 32 bits\n"}),
    [](const ::testing::TestParamInfo<WarnCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Stack, Warnings,
    ::testing::Values(
        // A countdown loop: every path agrees on every line.
        WarnCase{"SoundLoop",
                 "INIT 1;\nLIT 3;\nSTORE(GLOBAL,1);\nLOAD(GLOBAL,1);\nLIT 0;\nGT;\nJMC 14;\n"
                 "LOAD(GLOBAL,1);\nLIT 1;\nSUB;\nSTORE(GLOBAL,1);\nLIT 0;\nJMC 4;\nJMP 0;\n",
                 ""},
        // The same loop with LOAD for STORE on line 11: each round leaves one
        // more value. Line 13 jumps back to 4 (the smaller line, so met
        // first) and falls through to 14.
        WarnCase{"LoopThatLeaksAValue",
                 "INIT 1;\nLIT 3;\nSTORE(GLOBAL,1);\nLOAD(GLOBAL,1);\nLIT 0;\nGT;\nJMC 14;\n"
                 "LOAD(GLOBAL,1);\nLIT 1;\nSUB;\nLOAD(GLOBAL,1);\nLIT 0;\nJMC 4;\nJMP 0;\n",
                 "warning: line 4: the stack holds 0 values on one path here and 2 on another\n"
                 "note: line 3: the path that brings 0 values to line 4 last changed the depth here\n"
                 "note: line 13: this jump brings 2 values to line 4\n"},
        // A routine's loop by JMP whose body pops one value too many.
        WarnCase{"LoopThatPopsAValue",
                 "INIT 0;\nCALL 4;\nJMP 0;\nINIT 1;\nLIT 1;\nLIT 1;\nADD;\nSTORE(LOCAL,1);\n"
                 "LOAD(LOCAL,1);\nJMC 12;\nJMP 6;\nRET 0;\n",
                 "warning: line 6: the stack holds 1 value on one path here and 0 on another\n"
                 "note: line 5: the path that brings 1 value to line 6 last changed the depth here\n"
                 "note: line 10: the path that brings 0 values to line 6 last changed the depth here\n"
                 "note: line 11: this jump brings 0 values to line 6\n"},
        // JMC takes the comparison's result; the STORE after it finds nothing.
        WarnCase{"UnderflowAfterABranch",
                 "INIT 1;\nLOAD(GLOBAL,1);\nLIT 0;\nEQ;\nJMC 8;\nSTORE(GLOBAL,1);\nJMP 0;\nJMP 0;\n",
                 "warning: line 6: STORE takes more values than the stack holds\n"},
        // One stack warning per part: the first fault met. In the routine,
        // line 8 is walked before 9, and arrives there with one value more
        // than the jump did; the SUB that would find too few is not reported.
        WarnCase{"OnlyTheFirstFaultOfAPart",
                 "INIT 0;\nADD;\nADD;\nJMP 0;\nINIT 0;\nLIT 1;\nJMC 9;\nLIT 2;\nSUB;\nRET 0;\n",
                 "warning: line 2: ADD takes more values than the stack holds\n"
                 "warning: line 9: the stack holds 0 values on one path here and 1 on another\n"
                 "note: line 7: this jump brings 0 values to line 9\n"
                 "note: line 8: the path that brings 1 value to line 9 last changed the depth here\n"},
        // A value left at RET with no join after it, and lines no path reaches.
        WarnCase{"LeftoverAtReturnAndUnreachableLines",
                 "INIT 0;\nCALL 4;\nJMP 0;\nINIT 0;\nLIT 1;\nRET 0;\nADD;\nSTORE(GLOBAL,1);\n",
                 "warning: line 8: glob1 is not defined\n"},
        // CALL takes what the PUSHes since the last CALL announced, even none.
        WarnCase{"CallsTakeTheirArguments",
                 "INIT 0;\nLIT 1;\nPUSH;\nLIT 2;\nPUSH;\nCALL 11;\nCALL 11;\nADD;\nCALL 11;\nJMP 0;\n"
                 "INIT 0;\nRET 0;\n",
                 "warning: line 8: ADD takes more values than the stack holds\n"
                 "note: line 7: CALL 11 takes 0 arguments and leaves no result word\n"},
        WarnCase{"CallWithoutArgumentsOnAnEmptyStack", "INIT 0;\nCALL 4;\nJMP 0;\nINIT 0;\nRET 0;\n", ""}),
    [](const ::testing::TestParamInfo<WarnCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Parts, Warnings,
    ::testing::Values(
        WarnCase{"MainWithoutJmp", "INIT 1;\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nINIT 0;\nRET 0;\n",
                 "warning: line 3: the main program runs on into the routine of line 4\n"},
        WarnCase{"MainRunsPastTheEnd", "INIT 0;\nLIT 1;\n",
                 "warning: line 2: the main program runs past the end of the program\n"},
        WarnCase{"RoutinesWithoutRet",
                 "INIT 0;\nCALL 4;\nJMP 0;\nINIT 1;\nLIT 1;\nSTORE(LOCAL,1);\nINIT 0;\nLIT 2;\n",
                 "warning: line 6: the routine of line 4 runs on into the routine of line 7\n"
                 "warning: line 8: the routine of line 7 runs past the end of the program\n"},
        // A JMC falls through too; an INIT alone falls through.
        WarnCase{"ConditionalJumpAtTheEnd", "INIT 0;\nJMP 0;\nINIT 0;\nLIT 0;\nJMC 4;\nINIT 0;\n",
                 "warning: line 5: the routine of line 3 runs on into the routine of line 6\n"
                 "warning: line 6: the routine of line 6 runs past the end of the program\n"},
        WarnCase{"UnreachableLastLine", "INIT 0;\nJMP 0;\nINIT 0;\nRET 0;\nLIT 1;\n", ""},
        // Jumps to the first line of the next part, and back into main.
        WarnCase{"JumpsThatLeaveTheirPart",
                 "INIT 0;\nLIT 0;\nJMC 5;\nJMP 0;\nINIT 0;\nLIT 0;\nJMC 9;\nJMP 2;\nINIT 0;\nRET 0;\n",
                 "warning: line 3: the jump to line 5 leaves the main program\n"
                 "warning: line 7: the jump to line 9 leaves the routine\n"
                 "warning: line 8: the jump to line 2 leaves the routine\n"},
        // A jump to the INIT line runs the part's entry code again, as a jump
        // into another part would; without an INIT, line 1 is a statement.
        WarnCase{"JumpToTheRoutinesOwnInitLine", "INIT 0;\nJMP 0;\nINIT 0;\nJMP 3;\n",
                 "warning: line 4: the jump to line 3 leaves the routine\n"},
        WarnCase{"JumpToTheMainInitLine", "INIT 0;\nLIT 0;\nJMC 1;\nJMP 0;\n",
                 "warning: line 3: the jump to line 1 leaves the main program\n"},
        WarnCase{"JumpToLineOneWithoutInit", "LIT 0;\nLIT 0;\nJMC 1;\nJMP 0;\n",
                 "warning: the program has no main\n"
                 "warning: line 1: the stack holds 0 values on one path here and 1 on another\n"
                 "note: line 3: this jump brings 1 value to line 1\n"},
        // Cells 0 and -1 hold the saved frame pointer and the return address;
        // locals run from 1 to the INIT's count; main has no frame cells.
        // LOADA only takes an address. Line 15 is line 8 again, in a routine
        // with fewer locals.
        WarnCase{"FrameCells",
                 "INIT 0;\nLOAD(LOCAL,1);\nSTORE(LOCAL,1);\nJMP 0;\nINIT 2;\nLOAD(LOCAL,0);\nSTORE(LOCAL,-1);\n"
                 "LOAD(LOCAL,2);\nSTORE(LOCAL,3);\nLOADA(LOCAL,0);\nSTOREI(1);\nREADI(3);\nRET 0;\nINIT 1;\n"
                 "LOAD(LOCAL,2);\nSTORE(LOCAL,1);\nRET 0;\n",
                 "warning: line 2: cell 1 is outside the frame\n"
                 "warning: line 3: cell 1 is outside the frame\n"
                 "warning: line 6: cell 0 is outside the frame\n"
                 "warning: line 7: cell -1 is outside the frame\n"
                 "warning: line 8: local 2 can be read before it is written; the built program would read "
                 "whatever the stack held there\n"
                 "warning: line 9: cell 3 is outside the frame\n"
                 "warning: line 11: local 1 can be read before it is written; the built program would read "
                 "whatever the stack held there\n"
                 "warning: line 12: cell 3 is outside the frame\n"
                 "warning: line 15: cell 2 is outside the frame\n"},
        // A local is named at its first read that some path from the
        // routine's INIT reaches with nothing written to it: line 8 after a
        // JMC that skips the write, line 21 on a loop's first round; once
        // per local (not line 15), never for a local whose address is taken
        // (line 13), nor where every path wrote it first (10, 14, 25).
        WarnCase{"LocalsReadBeforeWritten",
                 "INIT 0;\nJMP 0;\nINIT 4;\nLIT 1;\nJMC 8;\nLIT 5;\nSTORE(LOCAL,1);\nWRITE(LOCAL,1);\n"
                 "READ(LOCAL,2);\nWRITE(LOCAL,2);\nLOADA(LOCAL,3);\nSTORE(LOCAL,4);\nWRITE(LOCAL,3);\n"
                 "WRITE(LOCAL,4);\nLOAD(LOCAL,1);\nSTORE(LOCAL,1);\nRET 0;\n"
                 "INIT 2;\nLIT 0;\nSTORE(LOCAL,2);\nLOAD(LOCAL,1);\nLIT 1;\nADD;\nSTORE(LOCAL,1);\n"
                 "LOAD(LOCAL,2);\nJMC 21;\nRET 0;\n",
                 "warning: line 8: local 1 can be read before it is written; the built program would read "
                 "whatever the stack held there\n"
                 "warning: line 21: local 1 can be read before it is written; the built program would read "
                 "whatever the stack held there\n"},
        // A RET that a path of the main program reaches (line 4), not one
        // after its JMP 0 (line 6).
        WarnCase{"ReturnInTheMainProgram", "INIT 0;\nLIT 1;\nJMC 5;\nRET 0;\nJMP 0;\nRET 0;\n",
                 "warning: line 4: RET in the main program returns to the C runtime with no status; end the "
                 "main program with JMP 0;\n"},
        // A routine that takes one argument and writes its result to cell -3,
        // called with two: the CALL removes the result with the arguments,
        // and the caller's word below them (line 2) stays as it was.
        WarnCase{"ResultRemovedWithTheArguments",
                 "INIT 2;\nLIT 0;\nLIT 5;\nPUSH;\nLIT 6;\nPUSH;\nCALL 11;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\n"
                 "JMP 0;\nINIT 0;\nLOAD(LOCAL,-2);\nLOAD(LOCAL,-2);\nMUL;\nSTORE(LOCAL,-3);\nRET 0;\n",
                 "warning: line 15: the routine's result in cell -3 is never read: CALL 11 on line 7 removes that "
                 "cell as an argument\n"
                 "note: line 7: CALL 11 removes the 2 arguments pushed since the last CALL, cell -3 among them\n"},
        // The same write with nothing below the arguments is only a write
        // that nobody reads.
        WarnCase{"ResultIntoAnArgumentWithNothingBelow",
                 "INIT 1;\nLIT 5;\nPUSH;\nLIT 6;\nPUSH;\nCALL 8;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-2);\n"
                 "STORE(LOCAL,-3);\nRET 0;\n",
                 ""},
        // 100 + sub(9, sq(3)) with the PUSH of sub's second argument written
        // before it is worked out (line 6): sq's CALL removes three words,
        // sq's result among them.
        WarnCase{"EarlyPushBeforeAnInnerCall",
                 "INIT 1;\nLIT 100;\nLIT 0;\nLIT 9;\nPUSH;\nPUSH;\nLIT 0;\nLIT 3;\nPUSH;\nCALL 15;\nCALL 21;\n"
                 "ADD;\nSTORE(GLOBAL,1);\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-2);\nLOAD(LOCAL,-2);\nMUL;\nSTORE(LOCAL,-3);\n"
                 "RET 0;\nINIT 0;\nLOAD(LOCAL,-3);\nLOAD(LOCAL,-2);\nSUB;\nSTORE(LOCAL,-4);\nRET 0;\n",
                 "warning: line 6: PUSH announces no word since the PUSH before it, so CALL 15 on line 10 removes 3 "
                 "words, its routine's result in cell -3 among them\n"
                 "warning: line 11: CALL 21 reaches parameter -4, but the stack holds only 2 values here\n"},
        // Two warnings on one line come in the order of their kinds: the
        // scope word first, then the frame cell it made of the operand.
        // LOCALS is not LOCAL.
        WarnCase{"ScopeWords",
                 "INIT 1;\nLIT 7;\nSTORE(GLOBL,1);\nJMP 0;\nINIT 1;\nLOAD(GLOBL,1);\nSTORE(local,1);\n"
                 "LOADA(X,1);\nSTORE(GLOBAL,1);\nLOAD(LOCALS,1);\nRET 0;\n",
                 "warning: line 3: scope GLOBL is neither GLOBAL nor LOCAL; it is taken as a frame cell\n"
                 "warning: line 3: cell 1 is outside the frame\n"
                 "warning: line 6: scope GLOBL is neither GLOBAL nor LOCAL; it is taken as a frame cell\n"
                 "warning: line 8: scope X is neither GLOBAL nor LOCAL; it is taken as a frame cell\n"
                 "warning: line 10: scope LOCALS is neither GLOBAL nor LOCAL; it is taken as a frame cell\n"}),
    [](const ::testing::TestParamInfo<WarnCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Parameters, Warnings,
    ::testing::Values(
        // A result slot pushed before the argument, written at -(2 + 1).
        WarnCase{"ResultSlotBelowTheArguments",
                 "INIT 1;\nLIT 0;\nLIT 5;\nPUSH;\nCALL 9;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n"
                 "INIT 0;\nLOAD(LOCAL,-2);\nSTORE(LOCAL,-3);\nRET 0;\n",
                 ""},
        // Routine 6 reaches -3, one beyond what the call on line 4 holds
        // (a routine further down) and two beyond the one on line 11 (above).
        WarnCase{"ParameterBeyondTheCallersStack",
                 "INIT 0;\nLIT 5;\nPUSH;\nCALL 6;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-2);\nSTORE(LOCAL,-3);\nRET 0;\n"
                 "INIT 0;\nCALL 6;\nRET 0;\n",
                 "warning: line 4: CALL 6 reaches parameter -3, but the stack holds only 1 value here\n"
                 "warning: line 11: CALL 6 reaches parameter -3, but the stack holds only 0 values here\n"},
        // Parameters by reference, and a recursive call of the routine itself;
        // a read no path reaches does not count.
        WarnCase{"ReachableParametersOnly",
                 "INIT 0;\nLIT 1;\nPUSH;\nCALL 6;\nJMP 0;\nINIT 0;\nLOADI(-2);\nJMC 11;\nCALL 6;\nRET 0;\n"
                 "RET 0;\nWRITEI(-4);\n",
                 "warning: line 9: CALL 6 reaches parameter -2, but the stack holds only 0 values here\n"},
        // A call in a part with a stack fault is not judged.
        WarnCase{"NoParameterCheckWithoutOneDepth",
                 "INIT 0;\nADD;\nCALL 4;\nINIT 0;\nLOAD(LOCAL,-2);\nRET 0;\n",
                 "warning: line 2: ADD takes more values than the stack holds\n"
                 "warning: line 3: the main program runs on into the routine of line 4\n"}),
    [](const ::testing::TestParamInfo<WarnCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    MainProgramJumps, Warnings,
    ::testing::Values(
        // A countdown whose loop is a JMP: it prints 3 and ends.
        WarnCase{"CountdownLoopByJmp",
                 "INIT 1;\nLIT 3;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nLOAD(GLOBAL,1);\nLIT 1;\nSUB;\n"
                 "STORE(GLOBAL,1);\nJMP 4;\n",
                 "warning: line 9: JMP 4 ends the program, as every JMP of the main program does; "
                 "to go to line 4, write LIT 0; JMC 4;\n"},
        // 0 in any form is the usual end; a number too wide for 32 bits is
        // not 0, and is named as written.
        WarnCase{"OperandsThatAreZero", "INIT 0;\nLIT 0;\nJMC 5;\nJMP 00;\nJMP 0;\nJMP abc;\nJMP -0;\n", ""},
        WarnCase{"OperandTooWide", "INIT 0;\nJMP 99999999999;\n",
                 "warning: line 2: JMP 99999999999 ends the program, as every JMP of the main program does; "
                 "to go to line 99999999999, write LIT 0; JMC 99999999999;\n"}),
    [](const ::testing::TestParamInfo<WarnCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Divisions, Warnings,
    ::testing::Values(
        WarnCase{"ByALiteralZero", "INIT 0;\nLIT 7;\nLIT 0;\nDIV;\nJMP 0;\n",
                 "warning: line 4: DIV divides by 0, which stops the program\n"},
        WarnCase{"LowestByMinusOne", "INIT 0;\nLIT -2147483648;\nLIT -1;\nMOD;\nJMP 0;\n",
                 "warning: line 4: MOD divides -2147483648 by -1, which stops the program\n"},
        // Only the lowest number's quotient by -1 is too wide.
        WarnCase{"AnyOtherByMinusOne", "INIT 0;\nLIT 7;\nLIT -1;\nDIV;\nJMP 0;\n", ""},
        // 4294967295 is pushed as -1; 65536 * 65536 wraps to 0; 4 EQ 4 is 0
        // (the relation holds); 7 MOD 7 is 0; 1 GT 2 is 1.
        WarnCase{"WrappingArithmeticAndComparisons",
                 "INIT 0;\nLIT -2147483648;\nLIT 4294967295;\nDIV;\nLIT 1;\nLIT 65536;\nLIT 65536;\nMUL;\nMOD;\n"
                 "LIT 9;\nLIT 4;\nLIT 4;\nEQ;\nDIV;\nLIT 8;\nLIT 7;\nLIT 7;\nMOD;\nDIV;\nLIT 1;\nLIT 1;\nLIT 2;\n"
                 "GT;\nDIV;\nJMP 0;\n",
                 "warning: line 4: DIV divides -2147483648 by -1, which stops the program\n"
                 "warning: line 9: MOD divides by 0, which stops the program\n"
                 "warning: line 14: DIV divides by 0, which stops the program\n"
                 "warning: line 19: DIV divides by 0, which stops the program\n"},
        // 3 - 3 stored in glob2 and loaded again in the same run; a JMC
        // that falls through keeps what is known.
        WarnCase{"ThroughAGlobalOfTheSameRun",
                 "INIT 2;\nLIT 3;\nLIT 3;\nSUB;\nSTORE(GLOBAL,2);\nLIT 1;\nJMC 12;\nLIT 10;\nLOAD(GLOBAL,2);\n"
                 "MOD;\nSTORE(GLOBAL,1);\nJMP 0;\n",
                 "warning: line 10: MOD divides by 0, which stops the program\n"},
        // No path reaches the lines after RET.
        WarnCase{"WhereNoPathGoes", "INIT 0;\nCALL 4;\nJMP 0;\nINIT 0;\nRET 0;\nLIT 1;\nLIT 0;\nDIV;\n", ""},
        // What is not known: a number read, a global stored in another run
        // (line 6 is labelled), or changed through an address or by a
        // call, a value below a call's arguments, parameters, and what a
        // LIT pushes that is no decimal number.
        WarnCase{"DivisorFromRead", "INIT 1;\nLIT 0;\nSTORE(GLOBAL,1);\nREAD(GLOBAL,1);\nLIT 5;\nLOAD(GLOBAL,1);\n"
                 "DIV;\nJMP 0;\n", ""},
        WarnCase{"DivisorStoredInAnotherRun",
                 "INIT 1;\nLIT 0;\nSTORE(GLOBAL,1);\nLIT 0;\nJMC 6;\nLIT 5;\nLOAD(GLOBAL,1);\nDIV;\nJMP 0;\n", ""},
        WarnCase{"DivisorChangedThroughItsAddress",
                 "INIT 1;\nCALL 4;\nJMP 0;\nINIT 1;\nLIT 0;\nSTORE(GLOBAL,1);\nLOADA(GLOBAL,1);\nSTORE(LOCAL,1);\n"
                 "LIT 3;\nSTOREI(1);\nLIT 5;\nLOAD(GLOBAL,1);\nDIV;\nLIT 0;\nSTORE(GLOBAL,1);\nREADI(1);\nLIT 5;\n"
                 "LOAD(GLOBAL,1);\nMOD;\nRET 0;\n",
                 ""},
        WarnCase{"DivisorAcrossACall",
                 "INIT 1;\nLIT 0;\nSTORE(GLOBAL,1);\nLIT 5;\nLIT 0;\nCALL 12;\nDIV;\nLIT 5;\nLOAD(GLOBAL,1);\n"
                 "DIV;\nJMP 0;\nINIT 0;\nLIT 1;\nSTORE(LOCAL,-2);\nLIT 1;\nSTORE(GLOBAL,1);\nRET 0;\n",
                 ""},
        WarnCase{"RoutineWithUnknownOperands",
                 "INIT 0;\nLIT 6;\nLIT 0;\nPUSH;\nPUSH;\nCALL 8;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-2);\n"
                 "LOAD(LOCAL,-3);\nDIV;\nSTORE(LOCAL,-2);\nRET 0;\n",
                 ""},
        WarnCase{"LiteralsThatAreNoDecimalNumber", "INIT 0;\nLIT 5;\nLIT 0h;\nDIV;\nLIT 5;\nLIT 0x0;\nMOD;\nJMP 0;\n",
                 ""}),
    [](const ::testing::TestParamInfo<WarnCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CallNotes, Warnings,
    ::testing::Values(
        // The caller forgot the result word before the argument.
        WarnCase{"ForgottenResultWord",
                 "INIT 1;\nLIT 5;\nPUSH;\nCALL 8;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\nINIT 0;\n"
                 "LOAD(LOCAL,-2);\nSTORE(LOCAL,-3);\nRET 0;\n",
                 "warning: line 5: STORE takes more values than the stack holds\n"
                 "note: line 4: CALL 8 leaves no result word: push one (LIT 0;) before the arguments\n"},
        WarnCase{"TwoForgottenResultWords",
                 "INIT 0;\nLIT 5;\nPUSH;\nCALL 7;\nADD;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-2);\nSTORE(LOCAL,-4);\nRET 0;\n",
                 "warning: line 5: ADD takes more values than the stack holds\n"
                 "note: line 4: CALL 7 leaves no result words: push 2 (LIT 0; each) before the arguments\n"},
        // A routine above that has no result word, called from a routine.
        WarnCase{"RoutineWithoutResultWord",
                 "INIT 1;\nCALL 7;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-2);\nRET 0;\nINIT 0;\nLIT 3;\nPUSH;\nCALL 4;\n"
                 "STORE(GLOBAL,1);\nRET 0;\n",
                 "warning: line 11: STORE takes more values than the stack holds\n"
                 "note: line 10: CALL 4 takes 1 argument and leaves no result word\n"},
        // The JMC arrives at line 7 with the value the call's argument was.
        WarnCase{"DepthsThatDifferAfterACall",
                 "INIT 0;\nLIT 1;\nLIT 0;\nJMC 7;\nPUSH;\nCALL 8;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-2);\n"
                 "STORE(LOCAL,-2);\nRET 0;\n",
                 "warning: line 7: the stack holds 1 value on one path here and 0 on another\n"
                 "note: line 6: CALL 8 takes 1 argument and leaves no result word\n"
                 "note: line 4: this jump brings 1 value to line 7\n"
                 "note: line 6: the path that brings 0 values to line 7 last changed the depth here\n"},
        // No note for a call of no routine, or a fault a line further on.
        WarnCase{"NoNoteWithoutARoutineOrFurtherOn",
                 "INIT 0;\nCALL 9;\nADD;\nJMP 0;\nINIT 0;\nCALL 5;\nLIT 1;\nSTORE(GLOBAL,1);\nSTORE(GLOBAL,1);\n"
                 "RET 0;\n",
                 "warning: line 2: func_9 is not defined\n"
                 "warning: line 3: ADD takes more values than the stack holds\n"
                 "warning: line 8: glob1 is not defined\n"
                 "warning: line 9: STORE takes more values than the stack holds\n"
                 "warning: line 9: glob1 is not defined\n"}),
    [](const ::testing::TestParamInfo<WarnCase>& info) { return std::string(info.param.name); });

// The main INIT declares glob1 to globN without the check listing them, so a
// count near the 32-bit limit is told to the check directly.
TEST(WarnCheck, GlobalsUpToTheLargestCount) {
    WarnCheck check;
    context state;
    state.globalCount = 2147483647;
    // The tokens are pieces of their line, as the translator gives them.
    const auto show = [&](std::int32_t code, std::int32_t line, const std::string& text, std::int32_t value) {
        check.translated({code, line, tokenize(text).first, value}, state, text);
    };
    show(15, 1, "INIT 2147483647", 2147483647);
    std::int32_t line = 1;
    for (const char* number : {"1", "2147483647", "2147483648", "99999999999", "4294967297"}) {
        show(22, ++line, std::string("LOAD(GLOBAL,") + number + ")", 0);
    }
    show(13, ++line, "JMP 0", 0);
    MemorySink consoleSink;
    Console console(consoleSink);
    check.report(console);
    EXPECT_EQ(consoleSink.text(),
              "warning: line 4: glob2147483648 is not defined\n"
              "warning: line 5: glob99999999999 is not defined\n"
              "warning: line 6: glob4294967297 is not defined\n");
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The examples are sound programs: none gets a warning. (The fixtures are
// checked beside their other expectations.)
TEST(WarnCheck, ExamplesGetNoWarning) {
    std::size_t examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUELBRIN_EXAMPLES)) {
        if (!entry.is_directory()) continue;
        ++examples;
        const std::string text = readWhole(entry.path() / "program.txt");
        ASSERT_FALSE(text.empty()) << entry.path();
        WarnCheck check;
        const Checked warned = translateChecked(text, &check);
        EXPECT_EQ(warned.result, 0) << entry.path();
        EXPECT_EQ(warned.console, "") << entry.path();
    }
    EXPECT_GE(examples, 10u);
}

// A program of two million references: a main program that reads and writes
// globals a million times in straight-line code and then calls each routine
// once, and 4,000 routines that set a count and loop over their locals and
// the globals. What
// the check keeps follows the routines, the calls of routines further down
// and the jumps of one part, not the references.
TEST(WarnCheck, KeepsWhatItCannotJudgeYetNotEveryReference) {
    constexpr int mainPairs = 500'000;
    constexpr int routines = 4'000;
    constexpr int bodyPairs = 128;
    constexpr int routineLines = 1 + 2 + 4 + 2 * bodyPairs + 5 + 1;
    const int firstRoutine = 1 + 2 * mainPairs + routines + 1 + 1;
    std::string program = "INIT 8;\n";
    for (int pair = 0; pair < mainPairs; ++pair) {
        const std::string global = std::to_string(1 + pair % 8);
        program += "LOAD(GLOBAL," + global + ");\nSTORE(GLOBAL," + global + ");\n";
    }
    for (int routine = 0; routine < routines; ++routine) {
        program += "CALL " + std::to_string(firstRoutine + routine * routineLines) + ";\n";
    }
    program += "JMP 0;\n";
    std::size_t references = 2 * mainPairs + routines;
    for (int routine = 0; routine < routines; ++routine) {
        const int head = firstRoutine + routine * routineLines + 3;
        const int end = head + routineLines - 4;  // its RET
        program += "INIT 2;\nLIT 3;\nSTORE(LOCAL,1);\nLOAD(LOCAL,1);\nLIT 0;\nGT;\nJMC " + std::to_string(end) + ";\n";
        for (int pair = 0; pair < bodyPairs; ++pair) program += "LOAD(GLOBAL,3);\nSTORE(LOCAL,2);\n";
        program += "LOAD(LOCAL,1);\nLIT 1;\nSUB;\nSTORE(LOCAL,1);\nJMP " + std::to_string(head) + ";\nRET 0;\n";
        references += 3 + 2 * bodyPairs + 4;
    }
    ASSERT_GT(references, 2'000'000u);

    WarnCheck check;
    Checked warned = translateChecked(program, &check);
    ASSERT_EQ(warned.result, 0);
    EXPECT_EQ(warned.console, "");
    // A few dozen bytes per routine and per call of one further down, with
    // room for vectors that doubled; keeping each reference would take more
    // than 8 MB.
    const std::size_t bound = 128 * (2 * routines + 2) + 65536;
    EXPECT_LE(check.keptBytes(), bound) << "for " << references << " references";
}

// Counts the writes that reach it.
class CountingSink final : public ByteSink {
public:
    bool write(const char* bytes, std::size_t size) override {
        ++writes;
        text.append(bytes, size);
        return true;
    }
    int writes = 0;
    std::string text;
};

// Ten thousand warnings, in line order, reach the console a buffer at a
// time, not a write each.
TEST(WarnCheck, SendsManyWarningsABufferAtATime) {
    constexpr int literals = 10'000;
    std::string program = "INIT 1;\n";
    std::string expected;
    for (int line = 2; line < 2 + literals; ++line) {
        program += "LIT a;\n";
        expected += "warning: line " + std::to_string(line) + ": a is not defined\n";
    }
    program += "JMP 0;\n";
    MemorySource source(program);
    MemorySink outputSink;
    CountingSink consoleSink;
    OutputWriter out(outputSink);
    Console console(consoleSink);
    WarnCheck check;
    check.nameAsWritten();
    ASSERT_EQ(translateFile(source, out, false, targetLinux, console, &check), 0);
    check.report(console);
    EXPECT_EQ(consoleSink.text, expected);
    EXPECT_LE(consoleSink.writes, static_cast<int>(expected.size() / 4096) + 2);
}

// In the -gnu form each warning points at the token it is about: an
// operand, a scope word, a cell's number, or the mnemonic of a statement
// the stack or a division fails; the column counts bytes, a tab as one, and
// goes on counting in the later pieces of a long line. Blanks and empty
// lines here move every token off the place the statement's first byte
// would give.
class GnuWarnings : public ::testing::TestWithParam<WarnCase> {};

TEST_P(GnuWarnings, PointAtTheirToken) {
    const WarnCase& c = GetParam();
    MemorySource source(c.program);
    MemorySink outputSink, consoleSink;
    OutputWriter out(outputSink);
    Console console(consoleSink);
    console.useGnuForm("p.txt", "out.asm");
    WarnCheck check;
    check.nameAsWritten();
    ASSERT_EQ(translateFile(source, out, false, targetLinux, console, &check), 0) << consoleSink.text();
    check.report(console);
    EXPECT_EQ(consoleSink.text(), c.warnings);
}

const std::string fullPiece = "LIT 0" + std::string(249, ' ') + ";";

INSTANTIATE_TEST_SUITE_P(
    Columns, GnuWarnings,
    ::testing::Values(
        WarnCase{"SymbolAfterEmptyLines", "INIT 0;\n\n\n  LIT  one;\nJMP 0;\n", "p.txt:4:8: warning: one is not defined\n"},
        WarnCase{"NumberTooWide", "INIT 0;\nLIT   4294967296;\nJMP 0;\n",
                 "p.txt:2:7: warning: 4294967296 does not fit in 32 bits\n"},
        WarnCase{"UndefinedGlobal", "INIT 1;\n LOAD( GLOBAL, 2);\nJMP 0;\n", "p.txt:2:16: warning: glob2 is not defined\n"},
        // The scope word takes the tab in; the cell's number stands after it.
        WarnCase{"ScopeWordAndCellAfterATab", "INIT 0;\nLOAD(LOCAL\t,7);\nJMP 0;\n",
                 "p.txt:2:6: warning: scope LOCAL\t is neither GLOBAL nor LOCAL; it is taken as a frame cell\n"
                 "p.txt:2:13: warning: cell 7 is outside the frame\n"},
        WarnCase{"DivisionAndUnderflowAtTheirMnemonics", "INIT 0;\nLIT 1;\nLIT 0;\n   DIV;\n  ADD;\nJMP 0;\n",
                 "p.txt:4:4: warning: DIV divides by 0, which stops the program\n"
                 "p.txt:5:3: warning: ADD takes more values than the stack holds\n"},
        // Line 5 is reached with 0 values by the jump, with 1 from line 4.
        WarnCase{"MismatchAtTheLabelledMnemonic", "INIT 0;\nLIT 0;\nJMC 5;\nLIT 1;\n LIT 2;\nJMP 0;\n",
                 "p.txt:5:2: warning: the stack holds 0 values on one path here and 1 on another\n"
                 "p.txt:3:5: note: this jump brings 0 values to line 5\n"
                 "p.txt:4:1: note: the path that brings 1 value to line 5 last changed the depth here\n"},
        WarnCase{"JumpAboveTheRoutine", "INIT 0;\nJMP 0;\nINIT 0;\nLIT 0;\n JMC  1;\nRET 0;\n",
                 "p.txt:5:7: warning: the jump to line 1 leaves the routine\n"},
        // Known to leave once the pass reaches line 5.
        WarnCase{"JumpIntoTheRoutineBelow", "INIT 0;\nLIT 0;\nJMC   5;\nJMP 0;\nINIT 0;\nRET 0;\n",
                 "p.txt:3:7: warning: the jump to line 5 leaves the main program\n"},
        // Known to be undefined once the pass is done.
        WarnCase{"CallPastTheEnd", "INIT 0;\nCALL  7;\nJMP 0;\n", "p.txt:2:7: warning: func_7 is not defined\n"},
        WarnCase{"CallOfALineAboveThatIsNoRoutine", "INIT 0;\nJMP 0;\nINIT 0;\nCALL 2;\nRET 0;\n",
                 "p.txt:4:6: warning: func_2 is not defined\n"},
        WarnCase{"ParameterBeyondAtTheCallsOperand",
                 "INIT 0;\nLIT 1;\nPUSH;\n CALL   6;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-3);\nRET 0;\n",
                 "p.txt:4:9: warning: CALL 6 reaches parameter -3, but the stack holds only 1 value here\n"},
        WarnCase{"RunsOnAtTheLastMnemonic", "INIT 0;\n  LIT 1;\n",
                 "p.txt:2:3: warning: the main program runs past the end of the program\n"},
        // A statement the program does not have stands on no line.
        WarnCase{"MainJumpPastTheEnd", "INIT 0;\n\nLIT 1;\nJMP 9;\n",
                 "p.txt:4:5: warning: JMP 9 ends the program, as every JMP of the main program does; "
                 "to go to statement 9, write LIT 0; JMC 9;\n"},
        WarnCase{"MainJumpBelowTheStart", "INIT 0;\n\nLIT 1;\nJMP -1;\n",
                 "p.txt:4:5: warning: JMP -1 ends the program, as every JMP of the main program does; "
                 "to go to statement -1, write LIT 0; JMC -1;\n"},
        // The second piece of line 2 starts at its byte 256.
        WarnCase{"InAPieceOfALongLine", "INIT 0;\n" + fullPiece + " LIT  abc;\nJMP 0;\n",
                 "p.txt:2:262: warning: abc is not defined\n"}),
    [](const ::testing::TestParamInfo<WarnCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelbrin::testing
