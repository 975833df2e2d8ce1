// -run and -trace: the program run in quelbrin, its output alone on standard
// output, every fault at its line on standard error with exit status 3.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "run_quelbrin.hpp"

namespace quelbrin::testing {
namespace {

struct RunOutcome {
    std::string output;
    std::string errors;
    int status = -1;
};

// Runs quelbrin in a fresh folder holding prog.txt, with `input` on its
// standard input, and keeps its standard error apart from its output.
RunOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input = "") {
    TemporaryFolder folder;
    writeFile(folder / "prog.txt", program);
    const Outcome run = runQuelbrinOnPipe(arguments, folder.path(), input, [] {
        const int errors = ::open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(errors, 2);
        ::close(errors);
    });
    return {run.console, readFile(folder / "errors.txt"), run.status};
}

RunOutcome run(const std::string& program, const std::string& input = "") {
    return runProgram(program, {"prog.txt", "-run"}, input);
}

struct FaultCase {
    const char* name;
    std::string program;
    std::string output;
    std::string errors;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// A routine that calls itself until `calls` calls are in progress, then
// divides by 0 at line 17: the innermost call is at line 13, the first at
// line 4.
std::string divisionAtDepth(int calls) {
    return "INIT 1;\nLIT " + std::to_string(calls) +
           ";\nSTORE(GLOBAL,1);\nCALL 6;\nJMP 0;\n"
           "INIT 0;\nLOAD(GLOBAL,1);\nLIT 1;\nSUB;\nSTORE(GLOBAL,1);\nLOAD(GLOBAL,1);\nJMC 15;\nCALL 6;\nRET 0;\n"
           "LIT 0;\nLIT 0;\nDIV;\nRET 0;\n";
}

std::string notesFromLine13(int count) {
    std::string notes;
    for (int note = 0; note < count; ++note) notes += "prog.txt:13:1: note: called from here\n";
    return notes;
}

// A routine of `cells` locals whose run at line 5 writes local 1 and goes on
// to the run at line 13, which reads local 2.
std::string runAfterARun(int cells) {
    return "INIT 0;\nCALL 4;\nJMP 0;\nINIT " + std::to_string(cells) +
           ";\nLIT 1;\nSTORE(LOCAL,1);\nLOAD(LOCAL,1);\nLIT 1;\nADD;\nSTORE(LOCAL,1);\nLIT 0;\nJMC 13;\n"
           "LOAD(LOCAL,2);\nLIT 1;\nADD;\nSTORE(LOCAL,1);\nLIT 0;\nJMC 19;\nRET 0;\n";
}

// A first line of two pieces: "INIT 0" and its ';' fill the first 255
// bytes, the second piece is "LIT 0;".
const std::string longFirstLine = "INIT 0" + std::string(248, ' ') + ";LIT 0;\n";

// One program per fault; beside each, what its native build does instead.
const FaultCase faultCases[] = {
    // native: SIGFPE, with no line.
    {"DivisionByZero", "INIT 0;\nLIT 1;\nLIT 0;\nDIV;\nJMP 0;\n", "",
     "prog.txt:4:1: error: division by 0\n"},
    // native: SIGFPE.
    {"QuotientTooWide", "INIT 0;\nLIT -2147483648;\nLIT -1;\nMOD;\nJMP 0;\n", "",
     "prog.txt:4:1: error: the quotient of -2147483648 / -1 does not fit in 32 bits\n"},
    // native: writes the word below the frame, the stack of the routine.
    // The blank line counts: the editor's line 7 is the translator's 6.
    {"LocalBeyondTheFrame", "INIT 0;\nCALL 4;\nJMP 0;\n\nINIT 1;\nLIT 7;\nSTORE(LOCAL,2);\nRET 0;\n", "",
     "prog.txt:7:1: error: frame cell 2 is not live: the routine of line 5 reserves 1 cell\n"
     "prog.txt:2:1: note: called from here\n"},
    // native: reads main's saved ebp and prints an address.
    {"ParameterNotPushed", "INIT 1;\nLIT 5;\nPUSH;\nCALL 6;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-3);\nRET 0;\n", "",
     "prog.txt:7:1: error: parameter -3 is not live: the caller pushed 1 word\n"
     "prog.txt:4:1: note: called from here\n"},
    // native: returns to address 0, SIGSEGV.
    {"ReturnAddressWritten", "INIT 0;\nCALL 4;\nJMP 0;\nINIT 0;\nLIT 0;\nSTORE(LOCAL,-1);\nRET 0;\n", "",
     "prog.txt:6:1: error: frame cell -1 holds the return address and is never written\n"
     "prog.txt:2:1: note: called from here\n"},
    // native: reads the C runtime's saved frame pointer.
    {"CellInMain", "INIT 1;\nLOAD(LOCAL,1);\nJMP 0;\n", "",
     "prog.txt:2:1: error: frame cell 1 is used, but the main program has no frame cells\n"},
    // native: SIGSEGV at the store.
    {"AddressOfNothing", "INIT 0;\nLIT 1000;\nPUSH;\nCALL 6;\nJMP 0;\nINIT 0;\nLIT 9;\nSTOREI(-2);\nRET 0;\n", "",
     "prog.txt:8:1: error: address 1000 is no global and no live stack word\n"
     "prog.txt:4:1: note: called from here\n"},
    // native: adds the saved ebp to 2, and returns with the frame intact by
    // accident.
    {"PopOfTheCallersWord", "INIT 0;\nLIT 1;\nCALL 5;\nJMP 0;\nINIT 0;\nLIT 2;\nADD;\nRET 0;\n", "",
     "prog.txt:7:1: error: pops 2 words, but the routine of line 5 has pushed 1\n"
     "prog.txt:3:1: note: called from here\n"},
    // native: the add esp removes main's saved ebp; JMP 0 then pops the
    // return address as ebp, and ends with status 0 by accident.
    {"CallRemovesTooMuch", "INIT 0;\nPUSH;\nCALL 5;\nJMP 0;\nINIT 0;\nRET 0;\n", "",
     "prog.txt:3:1: error: CALL removes 1 word after the call, but the main program has pushed 0\n"},
    // The same faults inside runs of statements that run as one: named at
    // the statement that meets them. native: reads the word above main's
    // frame.
    {"PopInAFusedRun", "INIT 0;\nLIT 0;\nLT;\nJMC 5;\nJMP 0;\n", "",
     "prog.txt:3:1: error: pops 2 words, but the main program has pushed 1\n"},
    // native: compares the word below the frame.
    {"CellInAFusedRun", "INIT 0;\nCALL 4;\nJMP 0;\nINIT 1;\nLOAD(LOCAL,2);\nLIT 0;\nEQ;\nJMC 9;\nRET 0;\n", "",
     "prog.txt:5:1: error: frame cell 2 is not live: the routine of line 4 reserves 1 cell\n"
     "prog.txt:2:1: note: called from here\n"},
    // A loop of runs, each popping a word: its third turn finds none.
    // native: pops main's saved ebp.
    {"PopInALoopOfRuns", "INIT 1;\nLIT 5;\nLIT 6;\nSTORE(GLOBAL,1);\nLOAD(GLOBAL,1);\nLIT 1;\nADD;\nSTORE(GLOBAL,1);\nLIT 0;\nJMC 4;\n",
     "", "prog.txt:4:1: error: pops 1 word, but the main program has pushed 0\n"},
    // A run going on to one that uses a cell the first does not: the second
    // is checked for it. native: reads the word below the frame.
    {"CellInARunAfterARun", runAfterARun(1), "",
     "prog.txt:13:1: error: frame cell 2 is not live: the routine of line 4 reserves 1 cell\n"
     "prog.txt:2:1: note: called from here\n"},
    // native: reads whatever the stack held there.
    {"UnwrittenLocalInARunAfterARun", runAfterARun(2), "",
     "prog.txt:13:1: error: local 2 is read before it is written; the built program would read whatever the stack "
     "held there\n"
     "prog.txt:2:1: note: called from here\n"},
    // The routine's first run, entered with its frame: the arguments it
    // reads are checked there. native: compares main's saved ebp with 0.
    {"ParameterNotPushedInARoutinesFirstRun",
     "INIT 0;\nLIT 1;\nPUSH;\nCALL 6;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-3);\nLIT 0;\nEQ;\nJMC 11;\nRET 0;\n", "",
     "prog.txt:7:1: error: parameter -3 is not live: the caller pushed 1 word\n"
     "prog.txt:4:1: note: called from here\n"},
    // A JMC that leaves a run before the local after it is written: the
    // local stays unwritten. native: prints whatever the stack held there.
    {"LocalWrittenOnlyPastAJumpTaken",
     "INIT 1;\nCALL 4;\nJMP 0;\nINIT 1;\nLOAD(GLOBAL,1);\nLIT 0;\nEQ;\nJMC 13;\nLIT 5;\nSTORE(LOCAL,1);\nLIT 0;\n"
     "JMC 13;\nWRITE(LOCAL,1);\nRET 0;\n",
     "",
     "prog.txt:13:1: error: local 1 is read before it is written; the built program would read whatever the stack "
     "held there\n"
     "prog.txt:2:1: note: called from here\n"},
    // A local read first past a JMC that does not jump, inside a run.
    // native: prints whatever the stack held there.
    {"UnwrittenLocalPastAJumpNotTaken",
     "INIT 1;\nLIT 1;\nSTORE(GLOBAL,1);\nCALL 6;\nJMP 0;\nINIT 1;\nLOAD(GLOBAL,1);\nLIT 0;\nEQ;\nJMC 15;\n"
     "LOAD(LOCAL,1);\nSTORE(GLOBAL,1);\nLIT 0;\nJMC 15;\nRET 0;\n",
     "",
     "prog.txt:11:1: error: local 1 is read before it is written; the built program would read whatever the stack "
     "held there\n"
     "prog.txt:4:1: note: called from here\n"},
    // STOREI inside a run of statements, through an address that is no
    // global: named at its line. native: SIGSEGV at the store.
    {"AddressOfNothingInARun",
     "INIT 1;\nLIT 1000;\nSTORE(GLOBAL,1);\nCALL 6;\nJMP 0;\nINIT 1;\nLOAD(GLOBAL,1);\nSTORE(LOCAL,1);\nLOAD(LOCAL,1);\n"
     "LIT 4;\nADD;\nSTORE(LOCAL,1);\nLIT 5;\nSTOREI(1);\nRET 0;\n",
     "",
     "prog.txt:14:1: error: address 1004 is no global and no live stack word\n"
     "prog.txt:4:1: note: called from here\n"},
    // native: prints whatever the stack held where the local is.
    {"LocalReadBeforeWritten", "INIT 0;\nCALL 4;\nJMP 0;\nINIT 2;\nLIT 1;\nSTORE(LOCAL,1);\nLOAD(LOCAL,2);\nRET 0;\n", "",
     "prog.txt:7:1: error: local 2 is read before it is written; the built program would read whatever the stack "
     "held there\nprog.txt:2:1: note: called from here\n"},
    // The same inside a run of statements that runs as one.
    {"LocalReadInAFusedRun", "INIT 0;\nCALL 4;\nJMP 0;\nINIT 1;\nLOAD(LOCAL,1);\nLIT 0;\nEQ;\nJMC 9;\nRET 0;\n", "",
     "prog.txt:5:1: error: local 1 is read before it is written; the built program would read whatever the stack "
     "held there\nprog.txt:2:1: note: called from here\n"},
    // Through its address, in the routine it was passed to.
    {"LocalReadThroughItsAddress",
     "INIT 0;\nCALL 4;\nJMP 0;\nINIT 1;\nLOADA(LOCAL,1);\nPUSH;\nCALL 9;\nRET 0;\nINIT 0;\nWRITEI(-2);\nRET 0;\n", "",
     "prog.txt:10:1: error: local 1 of the routine of line 4 is read before it is written; the built program would "
     "read whatever the stack held there\nprog.txt:7:1: note: called from here\nprog.txt:2:1: note: called from here\n"},
    // native: reserves a negative frame, and returns into the stack.
    {"NegativeFrame", "INIT 0;\nCALL 4;\nJMP 0;\nINIT -1;\nRET 0;\n", "",
     "prog.txt:4:1: error: the routine reserves -1 frame cells\nprog.txt:2:1: note: called from here\n"},
    // At 1,048,574 calls the stack is 2 words short of 8 MiB; the LITs of
    // line 14 to 16 then pass it, though the run they are in folds them
    // into one constant and pushes none. native: SIGSEGV.
    {"StraightRunPastTheStacksEnd",
     "INIT 2;\nCALL 5;\nWRITE(GLOBAL,2);\nJMP 0;\nINIT 0;\nLOAD(GLOBAL,1);\nLIT 1;\nADD;\nSTORE(GLOBAL,1);\n"
     "LOAD(GLOBAL,1);\nLIT 1048574;\nLT;\nJMC 21;\nLIT 1;\nLIT 2;\nLIT 3;\nADD;\nADD;\nSTORE(GLOBAL,2);\nRET 0;\n"
     "CALL 5;\nRET 0;\n",
     "",
     "prog.txt:16:1: error: the stack exceeds 8 MiB\n" +
         [] {
             std::string notes;
             for (int call = 0; call < 10; ++call) notes += "prog.txt:21:1: note: called from here\n";
             notes += "quelbrin: note: 1048554 more calls in progress\n";
             for (int call = 0; call < 9; ++call) notes += "prog.txt:21:1: note: called from here\n";
             return notes + "prog.txt:2:1: note: called from here\n";
         }()},
    // native: runs on into print_int.
    {"PastTheEnd", "INIT 1;\nLIT 1;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\n", "Result: 1\n",
     "prog.txt:4:1: error: the main program runs past the last statement\n"},
    // native: runs the routine as part of main, RET returns into the C runtime.
    {"IntoARoutine", "INIT 0;\nLIT 1;\nINIT 0;\nRET 0;\n", "",
     "prog.txt:3:1: error: the main program runs into the routine of line 3 without a CALL\n"},
    // The four statements run as one; its check hands them back one by
    // one, so the STORE is named. native: main goes on with its ebp one
    // byte off.
    {"SavedEbpWrittenInAFusedRun",
     "INIT 0;\nCALL 4;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,0);\nLIT 1;\nADD;\nSTORE(LOCAL,0);\nRET 0;\n", "",
     "prog.txt:8:1: error: frame cell 0 holds the saved ebp and is never written\n"
     "prog.txt:2:1: note: called from here\n"},
    // native: pops main's saved ebp.
    {"JumpOnAnEmptyStack", "INIT 0;\nJMC 3;\nJMP 0;\n", "",
     "prog.txt:2:1: error: pops 1 word, but the main program has pushed 0\n"},
    // The caller's 5 lies below the routine's frame. native: pops the
    // routine's saved ebp.
    {"JumpOnARoutinesEmptyStack", "INIT 0;\nLIT 5;\nCALL 5;\nJMP 0;\nINIT 0;\nJMC 7;\nRET 0;\n", "",
     "prog.txt:6:1: error: pops 1 word, but the routine of line 5 has pushed 0\n"
     "prog.txt:3:1: note: called from here\n"},
    // Cell 1 holds the address of cell 3, the word just above the stack's
    // top (cells 1 and 2 are words 4 and 5 of the stack, cell 3 is word 6,
    // at 0xFFFFE000 - 4 * 7). native: reads a dead word.
    {"LoadOneWordPastTheTop",
     "INIT 0;\nCALL 4;\nJMP 0;\nINIT 2;\nLOADA(LOCAL,3);\nSTORE(LOCAL,1);\nLOADI(1);\nRET 0;\n", "",
     "prog.txt:7:1: error: address 4294959076 is no global and no live stack word: 1 word past "
     "the top of the stack\n"
     "prog.txt:2:1: note: called from here\n"},
    // The value to store is the top, word 6; cell 4 is word 7, at
    // 0xFFFFE000 - 4 * 8.
    {"StoreOneWordPastTheTop",
     "INIT 0;\nCALL 4;\nJMP 0;\nINIT 2;\nLOADA(LOCAL,4);\nSTORE(LOCAL,1);\nLIT 9;\nSTOREI(1);\nRET 0;\n", "",
     "prog.txt:8:1: error: address 4294959072 is no global and no live stack word: 1 word past "
     "the top of the stack\n"
     "prog.txt:2:1: note: called from here\n"},
    // Near the globals, which start at 0x0804C000 = 134529024. glob3 is at
    // 134529032; the address is the word after it. native: reads past the
    // data segment's globals.
    {"LoadPastTheLastGlobal",
     "INIT 3;\nLOADA(GLOBAL,3);\nLIT 4;\nADD;\nPUSH;\nCALL 8;\nJMP 0;\nINIT 0;\nLOADI(-2);\nRET 0;\n", "",
     "prog.txt:9:1: error: address 134529036 is no global and no live stack word: 4 bytes past glob3, the last "
     "global\nprog.txt:6:1: note: called from here\n"},
    {"LoadBelowTheFirstGlobal",
     "INIT 1;\nLOADA(GLOBAL,1);\nLIT 8;\nSUB;\nPUSH;\nCALL 8;\nJMP 0;\nINIT 0;\nLOADI(-2);\nRET 0;\n", "",
     "prog.txt:9:1: error: address 134529016 is no global and no live stack word: 8 bytes below glob1, the first "
     "global\nprog.txt:6:1: note: called from here\n"},
    {"LoadInsideAGlobal",
     "INIT 2;\nLOADA(GLOBAL,1);\nLIT 2;\nADD;\nPUSH;\nCALL 8;\nJMP 0;\nINIT 0;\nLOADI(-2);\nRET 0;\n", "",
     "prog.txt:9:1: error: address 134529026 is no global and no live stack word: 2 bytes into glob1\n"
     "prog.txt:6:1: note: called from here\n"},
    // Cell 0 of the routine is its saved ebp, word 3 of the stack, at
    // 0xFFFFE000 - 4 * 4. native: the routine's return restores a wrong ebp.
    {"StoreIntoTheSavedEbp",
     "INIT 0;\nCALL 4;\nJMP 0;\nINIT 1;\nLOADA(LOCAL,0);\nSTORE(LOCAL,1);\nLIT 9;\nSTOREI(1);\nRET 0;\n", "",
     "prog.txt:8:1: error: address 4294959088 holds the saved ebp of the routine of line 4 and is never written\n"
     "prog.txt:2:1: note: called from here\n"},
    // native: returns to the C runtime with whatever eax holds.
    {"ReturnInMain", "INIT 0;\nLIT 1;\n  RET 0;\n", "",
     "prog.txt:3:3: error: RET in the main program returns to the C runtime with no status\n"},
    // The line after a long one starts at column 1 again.
    {"AfterALongLine", longFirstLine + "RET 0;\n", "",
     "prog.txt:2:1: error: RET in the main program returns to the C runtime with no status\n"},
    // Twenty calls are shown whole; from 21 the middle ones are counted.
    {"TwentyCallsInProgress", divisionAtDepth(20), "",
     "prog.txt:17:1: error: division by 0\n" + notesFromLine13(19) + "prog.txt:4:1: note: called from here\n"},
    {"TwentyOneCallsInProgress", divisionAtDepth(21), "",
     "prog.txt:17:1: error: division by 0\n" + notesFromLine13(10) + "quelbrin: note: 1 more call in progress\n" +
         notesFromLine13(9) + "prog.txt:4:1: note: called from here\n"},
    // native: SIGSEGV past the stack's end; 1048575 calls are in progress.
    {"RunawayRecursion", "INIT 0;\nCALL 4;\nJMP 0;\nINIT 0;\nCALL 4;\nRET 0;\n", "",
     "prog.txt:5:1: error: the stack exceeds 8 MiB\n" +
         [] {
             std::string notes;
             for (int call = 0; call < 10; ++call) notes += "prog.txt:5:1: note: called from here\n";
             notes += "quelbrin: note: 1048555 more calls in progress\n";
             for (int call = 0; call < 9; ++call) notes += "prog.txt:5:1: note: called from here\n";
             return notes + "prog.txt:2:1: note: called from here\n";
         }()},
};

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, IsNamedAtItsLineWithTheCallsInProgress) {
    const RunOutcome outcome = run(GetParam().program);
    EXPECT_EQ(outcome.output, GetParam().output);
    EXPECT_EQ(outcome.errors, GetParam().errors);
    EXPECT_EQ(outcome.status, 3);
}

INSTANTIATE_TEST_SUITE_P(Run, Fault, ::testing::ValuesIn(faultCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::string program;
    std::string errors;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Nothing runs: the first statement would print.
const RefusedCase refusedCases[] = {
    {"UndefinedGlobal", "INIT 1;\nWRITE(GLOBAL,1);\nLOAD(GLOBAL,2);\nJMP 0;\n",
     "prog.txt:3:13: error: glob2 is not defined\n"},
    {"GlobalWithLeadingZero", "INIT 1;\nWRITE(GLOBAL,01);\nJMP 0;\n",
     "prog.txt:2:14: error: glob01 is not defined\n"},
    {"CallOfNoInit", "INIT 1;\nWRITE(GLOBAL,1);\nCALL 4;\nJMP 0;\n",
     "prog.txt:3:6: error: func_4 is not defined\n"},
    {"CallOfMain", "INIT 1;\nWRITE(GLOBAL,1);\nCALL 1;\nJMP 0;\n",
     "prog.txt:3:6: error: func_1 is not defined\n"},
    {"JumpPastTheEnd", "INIT 1;\nWRITE(GLOBAL,1);\nLIT 0;\nJMC 9;\nJMP 0;\n",
     "prog.txt:4:5: error: label_9 is not defined\n"},
    {"JumpWithLeadingZeros", "INIT 1;\nWRITE(GLOBAL,1);\nLIT 0;\nJMC 002;\nJMP 0;\n",
     "prog.txt:4:5: error: label_002 is not defined\n"},
    // The pre-scan records a jump only after a blank.
    {"JumpTheScanMissed", "INIT 0;\nCALL 4;\nJMP 0;\nINIT 0;\nJMP(4);\n",
     "prog.txt:5:5: error: label_4 is not defined\n"},
    // A symbol would not assemble, which -exe's check says first.
    {"LiteralSymbol", "INIT 1;\nWRITE(GLOBAL,1);\nLIT abc;\nJMP 0;\n", "prog.txt:3:5: error: abc is not defined\n"},
    {"LiteralExpression", "INIT 1;\nWRITE(GLOBAL,1);\nLIT 1+2;\nJMP 0;\n",
     "prog.txt:3:1: error: -run reads LIT operands as numbers only, not 1+2\n"},
    {"NoMain", "LIT 1;\nJMP 0;\n", "prog.txt:1:1: error: the program has no main\n"},
    {"UntranslatableAfterALongLine", longFirstLine + "FOO;\n", "prog.txt:2:1: error: unknown mnemonic 'FOO'\n"},
    {"UntranslatableLine", "INIT 1;\nWRITE(GLOBAL,1);\n  FOO 1 2 3;\n", "prog.txt:3:3: error: unknown mnemonic 'FOO'\n"},
    // The editor's line, empty lines counted.
    {"UntranslatableAfterEmptyLines", "INIT 1;\n\nWRITE(GLOBAL,1);\n\n\nFOO;\n",
     "prog.txt:6:1: error: unknown mnemonic 'FOO'\n"},
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, StopsBeforeAnythingRuns) {
    const RunOutcome outcome = run(GetParam().program);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, GetParam().errors);
    EXPECT_EQ(outcome.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Run, Refused, ::testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LiteralCase {
    const char* operand;
    const char* printed;
};

class Literal : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(Literal, IsReadAsTheAssemblerReadsIt) {
    const RunOutcome outcome =
        run("INIT 1;\nLIT " + std::string(GetParam().operand) + ";\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n");
    EXPECT_EQ(outcome.output, "Result: " + std::string(GetParam().printed) + "\n");
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Run, Literal,
                         ::testing::Values(LiteralCase{"007", "7"}, LiteralCase{"0x10", "16"},
                                           LiteralCase{"10h", "16"}, LiteralCase{"0ffh", "255"},
                                           LiteralCase{"$1f", "31"}, LiteralCase{"1_0", "10"},
                                           LiteralCase{"0b101", "5"}, LiteralCase{"17q", "15"},
                                           LiteralCase{"4294967295", "-1"}, LiteralCase{"2147483648", "-2147483648"},
                                           LiteralCase{"-5", "-5"}, LiteralCase{"5;", "5"},
                                           // Too wide for the word: the assembler keeps the low 32 bits.
                                           LiteralCase{"99999999999", "1215752191"}, LiteralCase{"0x1ffffffff", "-1"},
                                           LiteralCase{"-4294967296", "0"},
                                           LiteralCase{"18446744073709551617", "1"},
                                           // A suffix is read before a prefix: 0D and 0B are hex digits.
                                           LiteralCase{"0dh", "13"}, LiteralCase{"0b1h", "177"},
                                           LiteralCase{"0d10x", "3344"}, LiteralCase{"-0bh", "-11"},
                                           // After a prefix, underscores alone are 0.
                                           LiteralCase{"0x_", "0"},
                                           // 0 in every base and spelling the assembler takes: a
                                           // prefix or a suffix with no digit is a 0 too.
                                           LiteralCase{"0h", "0"}, LiteralCase{"0x0", "0"}, LiteralCase{"0o0", "0"},
                                           LiteralCase{"0q0", "0"}, LiteralCase{"0b0", "0"}, LiteralCase{"0y0", "0"},
                                           LiteralCase{"0d0", "0"}, LiteralCase{"0t0", "0"}, LiteralCase{"0_0", "0"},
                                           LiteralCase{"00", "0"}, LiteralCase{"$0", "0"}, LiteralCase{"0x", "0"},
                                           LiteralCase{"0q", "0"}, LiteralCase{"0b", "0"}, LiteralCase{"0d", "0"},
                                           LiteralCase{"0h0", "0"}, LiteralCase{"0x_0", "0"}, LiteralCase{"0_h", "0"},
                                           LiteralCase{"0_", "0"}, LiteralCase{"-0", "0"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Run, OutputIsTheProgramsAloneAndTheStatusItsOwn) {
    const RunOutcome outcome = run(
        "INIT 2;\nREAD(GLOBAL,1);\nREAD(GLOBAL,2);\nLOAD(GLOBAL,1);\nLOAD(GLOBAL,2);\nDIV;\nSTORE(GLOBAL,1);\n"
        "WRITE(GLOBAL,1);\nREAD(GLOBAL,2);\nWRITE(GLOBAL,2);\nJMP 0;\n",
        "-7 2");
    // -7 / 2 truncates toward zero; the third READ meets the end of input.
    EXPECT_EQ(outcome.output, "Enter number: Enter number: Result: -3\nEnter number: Result: 0\n");
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.status, 0);
}

// A local written through its address is written; a global is zeroed data
// in the built program too, and reads as 0 before any write.
TEST(Run, WrittenLocalsAndFreshGlobalsAreRead) {
    const RunOutcome outcome = run(
        "INIT 1;\nCALL 5;\nWRITE(GLOBAL,1);\nJMP 0;\nINIT 2;\nLOADA(LOCAL,1);\nSTORE(LOCAL,2);\nLIT 6;\nSTOREI(2);\n"
        "WRITE(LOCAL,1);\nRET 0;\n");
    EXPECT_EQ(outcome.output, "Result: 6\nResult: 0\n");
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.status, 0);
}

// Straight runs of statements that leave before their end print what their
// statements print, one by one.
struct EndingCase {
    const char* name;
    std::string program;
    std::string output;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

const EndingCase endingCases[] = {
    // A JMC that leaves a run in its middle leaves the words the run pushed
    // before it on the stack: the 7 is stored at line 9.
    {"AJumpOutOfARunLeavesItsWordsOnTheStack",
     "INIT 1;\nLIT 7;\nLOAD(GLOBAL,1);\nLIT 0;\nEQ;\nJMC 9;\nLIT 1;\nSTORE(GLOBAL,1);\nSTORE(GLOBAL,1);\n"
     "WRITE(GLOBAL,1);\nJMP 0;\n",
     "Result: 7\n"},
    // A local written past a JMC that does not jump is written: line 15
    // reads it.
    {"ALocalWrittenPastAJumpNotTakenIsWritten",
     "INIT 1;\nLIT 1;\nSTORE(GLOBAL,1);\nCALL 6;\nJMP 0;\nINIT 1;\nLOAD(GLOBAL,1);\nLIT 0;\nEQ;\nJMC 15;\nLIT 5;\n"
     "STORE(LOCAL,1);\nLIT 0;\nJMC 15;\nWRITE(LOCAL,1);\nRET 0;\n",
     "Result: 5\n"},
    // LOADI at a run's start and STOREI inside it, through the address of
    // the caller's local: each runs on its own. 9 + 42 goes to glob1, then 5
    // to the local.
    {"AddressesOfStackWordsAreFollowedInsideRuns",
     "INIT 1;\nCALL 4;\nJMP 0;\nINIT 1;\nLIT 9;\nSTORE(LOCAL,1);\nLOADA(LOCAL,1);\nPUSH;\nCALL 12;\n"
     "WRITE(LOCAL,1);\nRET 0;\nINIT 0;\nLOADI(-2);\nLIT 6;\nLIT 7;\nMUL;\nADD;\nSTORE(GLOBAL,1);\nLIT 5;\n"
     "STOREI(-2);\nWRITE(GLOBAL,1);\nRET 0;\n",
     "Result: 51\nResult: 5\n"},
    // A run leaving for a STOREI through a local's address leaves the words
    // it pushed on the stack: 1 + 2 is stored in local 1, the 5 + 3 under it
    // in glob1 at line 14. (The sums, worked out as the run is made, keep it
    // long enough to be one.)
    {"AStoreThroughAStackWordLeavesTheWordsUnderIt",
     "INIT 1;\nCALL 4;\nJMP 0;\nINIT 2;\nLOADA(LOCAL,1);\nSTORE(LOCAL,2);\nLIT 5;\nLIT 3;\nADD;\nLIT 1;\nLIT 2;\n"
     "ADD;\nSTOREI(2);\nSTORE(GLOBAL,1);\nWRITE(LOCAL,1);\nWRITE(GLOBAL,1);\nRET 0;\n",
     "Result: 3\nResult: 8\n"},
    // The same for a LOADI: 10 + 15 + 5 stays under the 5 it loads, and SUB
    // makes 25.
    {"ALoadThroughAStackWordLeavesTheWordsUnderIt",
     "INIT 1;\nCALL 4;\nJMP 0;\nINIT 2;\nLIT 5;\nSTORE(LOCAL,1);\nLOADA(LOCAL,1);\nSTORE(LOCAL,2);\nLIT 10;\n"
     "LIT 15;\nADD;\nLIT 5;\nADD;\nLOADI(2);\nSUB;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nRET 0;\n",
     "Result: 25\n"},
    // glob1 pushed before a STOREI writes it through its address keeps the
    // value it had: 4 goes to local 1, 9 is glob1's.
    {"AGlobalPushedBeforeAStoreThroughItsAddressKeepsItsValue",
     "INIT 1;\nCALL 4;\nJMP 0;\nINIT 1;\nLOADA(GLOBAL,1);\nSTORE(LOCAL,1);\nLIT 2;\nLIT 2;\nADD;\n"
     "STORE(GLOBAL,1);\nLOAD(GLOBAL,1);\nLIT 4;\nLIT 5;\nADD;\nSTOREI(1);\nSTORE(LOCAL,1);\nWRITE(LOCAL,1);\n"
     "WRITE(GLOBAL,1);\nRET 0;\n",
     "Result: 4\nResult: 9\n"},
};

class Ending : public ::testing::TestWithParam<EndingCase> {};

TEST_P(Ending, PrintsWhatItsStatementsPrint) {
    const RunOutcome outcome = run(GetParam().program);
    EXPECT_EQ(outcome.output, GetParam().output);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Run, Ending, ::testing::ValuesIn(endingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Run, Win32LinesEndAsThatProgramWritesThem) {
    const RunOutcome outcome =
        runProgram("INIT 1;\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n", {"-win32", "prog.txt", "-run"}, "4294967295");
    // msvcrt keeps the low 32 bits of a number too wide; glibc saturates.
    EXPECT_EQ(outcome.output, "Enter number: Result: -1\r\n");
    EXPECT_EQ(outcome.status, 0);
    const RunOutcome onLinux = run("INIT 1;\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n", "4294967295");
    EXPECT_EQ(onLinux.output, "Enter number: Result: 2147483647\n");
}

// The table the win32 program is checked against under wine: each input
// and the value READ gives for it.
TEST(Run, Win32ReadsNumbersTooWideAsThatProgramDoes) {
    std::istringstream table(readFile(QUELBRIN_EXPECTED "/win32_reads.txt"));
    std::string program = "INIT 1;\n";
    std::string input;
    std::string expected;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string text, value;
        row >> text >> value;
        program += "READ(GLOBAL,1);\nWRITE(GLOBAL,1);\n";
        input += text + "\n";
        expected += "Enter number: Result: " + value + "\r\n";
    }
    ASSERT_FALSE(input.empty()) << "no table in " QUELBRIN_EXPECTED;
    const RunOutcome outcome = runProgram(program + "JMP 0;\n", {"-win32", "prog.txt", "-run"}, input);
    EXPECT_EQ(outcome.output, expected);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.status, 0);
}

// A fault that cannot be told still fails the run, with the output the
// program wrote before it.
TEST(Run, FaultOnAFullStandardErrorEndsWithStatus1) {
    TemporaryFolder folder;
    writeFile(folder / "prog.txt", "INIT 1;\nWRITE(GLOBAL,1);\nLIT 1;\nLIT 0;\nDIV;\nJMP 0;\n");
    const Outcome outcome =
        runQuelbrin({"prog.txt", "-run"}, folder.path(), {false, [] { ::dup2(::open("/dev/full", O_WRONLY), 2); }});
    EXPECT_EQ(outcome.console, "Result: 0\n");
    EXPECT_EQ(outcome.status, 1);
}

TEST(Run, TraceShowsEachStatementWithTheTopOfItsStack) {
    const RunOutcome outcome = runProgram(
        "INIT 1;\nLIT 1;\nLIT 2;\nLIT 3;\nLIT 4;\nLIT 5;\nPUSH;\nCALL 11;\nWRITE(GLOBAL,1);\nJMP 0;\n"
        "INIT 1;\nLOAD(LOCAL,-2);\nlit 2;\nMUL;\nSTORE(GLOBAL,1);\nRET 0;\n",
        {"prog.txt", "-run", "-trace"});
    EXPECT_EQ(outcome.output, "Result: 10\n");
    EXPECT_EQ(outcome.errors,
              "1: INIT 1;  []\n"
              "2: LIT 1;  [1]\n"
              "3: LIT 2;  [1 2]\n"
              "4: LIT 3;  [1 2 3]\n"
              "5: LIT 4;  [1 2 3 4]\n"
              "6: LIT 5;  [2 3 4 5]\n"
              "7: PUSH;  [2 3 4 5]\n"
              "8: CALL 11;  [2 3 4 5]\n"
              "  11: INIT 1;  []\n"
              "  12: LOAD(LOCAL,-2);  [5]\n"
              "  13: lit 2;  [5 2]\n"
              "  14: MUL;  [10]\n"
              "  15: STORE(GLOBAL,1);  []\n"
              "  16: RET 0;  [1 2 3 4]\n"
              "9: WRITE(GLOBAL,1);  [1 2 3 4]  wrote 10\n"
              "10: JMP 0;  [1 2 3 4]\n");
    EXPECT_EQ(outcome.status, 0);
}

// Counts down from the number it is called with, one call deeper each time.
std::string recursion(int depth) {
    return "INIT 0;\nLIT " + std::to_string(depth) +
           ";\nCALL 5;\nJMP 0;\nINIT 0;\nLOAD(LOCAL,-2);\nJMC 12;\nLOAD(LOCAL,-2);\nLIT 1;\nSUB;\nCALL 5;\nRET 1;\n";
}

// Two blanks per call up to 40 calls deep; beyond, the depth is named, so
// that the lines of a deep recursion stay short.
TEST(Run, TraceIndentsFortyCallsDeepAndNamesTheDepthBeyond) {
    const RunOutcome outcome = runProgram(recursion(45), {"prog.txt", "-run", "-trace"});
    EXPECT_EQ(outcome.status, 0);
    const std::string deepest(80, ' ');
    // The call with 6 is 40 deep, with 5 41 deep, with 0 46 deep.
    for (const std::string& line : {"\n" + deepest + "6: LOAD(LOCAL,-2);  [6]\n",
                                   "\n" + deepest + "[depth 41] 6: LOAD(LOCAL,-2);  [5]\n",
                                   "\n" + deepest + "[depth 46] 7: JMC 12;  []\n",
                                   "\n" + deepest + "[depth 46] 12: RET 1;  [0]\n",
                                   "\n" + std::string(78, ' ') + "12: RET 1;  [7]\n"}) {
        EXPECT_NE(outcome.errors.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(outcome.errors.find(deepest + " "), std::string::npos);
}

// A trace that cannot be written stops the run with status 1, a fault too,
// and nothing of it goes to standard output.
TEST(Run, TraceThatCannotBeWrittenFailsTheRun) {
    const struct {
        const char* name;
        std::string program;
        std::function<void()> errors;
    } cases[] = {
        {"FullDevice", recursion(3), [] { ::dup2(::open("/dev/full", O_WRONLY), 2); }},
        {"Closed", recursion(3), [] { ::close(2); }},
        {"FullDeviceAndAFault", "INIT 0;\nLIT 1;\nLIT 0;\nDIV;\nJMP 0;\n",
         [] { ::dup2(::open("/dev/full", O_WRONLY), 2); }},
        {"LongTraceToAFullDevice", recursion(5000), [] { ::dup2(::open("/dev/full", O_WRONLY), 2); }},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        writeFile(folder / "prog.txt", c.program);
        const Outcome run = runQuelbrin({"prog.txt", "-run", "-trace"}, folder.path(), {false, c.errors});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.console, "") << c.name;
    }
}

// The statements that led to a READ are on standard error while it waits
// for its number, as its prompt is on standard output.
TEST(Run, TraceIsShownBeforeInputIsAwaited) {
    TemporaryFolder folder;
    writeFile(folder / "prog.txt", "INIT 1;\nLIT 4;\nSTORE(GLOBAL,1);\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n");
    Running running({"prog.txt", "-run", "-trace"}, folder.path(), {true, [] {
                        const int errors = ::open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
                        ::dup2(errors, 2);
                        ::close(errors);
                    }});
    const std::string beforeRead = "1: INIT 1;  []\n2: LIT 4;  [4]\n3: STORE(GLOBAL,1);  []\n";
    const bool shown = eventually([&] { return readFile(folder / "errors.txt") == beforeRead; });
    writeAll(running.input(), "7\n");
    const Outcome outcome = running.wait();
    EXPECT_TRUE(shown) << readFile(folder / "errors.txt");
    EXPECT_EQ(outcome.console, "Enter number: Result: 7\n");
    EXPECT_EQ(readFile(folder / "errors.txt"), beforeRead + "4: READ(GLOBAL,1);  []\n5: WRITE(GLOBAL,1);  []  wrote 7\n6: JMP 0;  []\n");
}

// With standard output and standard error one open file (2>&1), the
// program's output stands among the trace lines where it was written; in
// two files each holds its own. Global 1 is the first data word, at
// 0x0804C000 = 134529024.
TEST(Run, TraceSharingTheProgramsFileShowsItsOutputInPlace) {
    const std::string program = "INIT 1;\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nLOADA(GLOBAL,1);\nPUSH;\nCALL 8;\nJMP 0;\n"
                                "INIT 0;\nWRITEI(-2);\nRET 0;\n";
    const std::vector<std::string> trace = {"1: INIT 1;  []\n",
                                            "2: READ(GLOBAL,1);  []\n",
                                            "3: WRITE(GLOBAL,1);  []  wrote 6\n",
                                            "4: LOADA(GLOBAL,1);  [134529024]\n",
                                            "5: PUSH;  [134529024]\n",
                                            "6: CALL 8;  [134529024]\n",
                                            "  8: INIT 0;  []\n",
                                            "  9: WRITEI(-2);  []  wrote 6\n",
                                            "  10: RET 0;  []\n",
                                            "7: JMP 0;  []\n"};
    const std::string interleaved = trace[0] + "Enter number: " + trace[1] + "Result: 6\n" + trace[2] + trace[3] +
                                    trace[4] + trace[5] + trace[6] + "Result: 6\n" + trace[7] + trace[8] + trace[9];
    std::string traceAlone;
    for (const std::string& line : trace) traceAlone += line;
    const struct {
        const char* name;
        std::function<void()> streams;
        std::string console;  // the pipe that is standard output
        std::string errors;   // the pipe that is standard error
        std::string file;     // both.txt
    } cases[] = {
        {"OnePipe", [] { ::dup2(1, 2); }, interleaved, "", ""},
        {"OneFile",
         [] {
             const int both = ::open("both.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
             ::dup2(both, 1);
             ::dup2(both, 2);
             ::close(both);
         },
         "", "", interleaved},
        {"TwoPipes", {}, "Enter number: Result: 6\nResult: 6\n", traceAlone, ""},
        {"OutputToAFile",
         [] {
             const int output = ::open("both.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
             ::dup2(output, 1);
             ::close(output);
         },
         "", traceAlone, "Enter number: Result: 6\nResult: 6\n"},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        writeFile(folder / "prog.txt", program);
        const Outcome outcome = runQuelbrinOnPipe({"prog.txt", "-run", "-trace"}, folder.path(), "6\n", c.streams);
        EXPECT_EQ(outcome.status, 0) << c.name;
        EXPECT_EQ(outcome.console, c.console) << c.name;
        EXPECT_EQ(outcome.errors, c.errors) << c.name;
        EXPECT_EQ(std::filesystem::exists(folder / "both.txt") ? readFile(folder / "both.txt") : "", c.file) << c.name;
    }
}

TEST(Run, WarningsComeFirstAtTheirLinesAndWerrorStopsTheRun) {
    const std::string program = "INIT 1;\nWRITE(GLOBAL,1);\nJMP 0;\n\nINIT 1;\nLOAD(LOCAL,3);\nRET 0;\n";
    const std::string warning = "prog.txt:6:12: warning: cell 3 is outside the frame\n";
    const RunOutcome warned = runProgram(program, {"prog.txt", "-run", "-warn"});
    EXPECT_EQ(warned.output, "Result: 0\n");
    EXPECT_EQ(warned.errors, warning);
    EXPECT_EQ(warned.status, 0);
    const RunOutcome stopped = runProgram(program, {"prog.txt", "-run", "-warn", "-Werror"});
    EXPECT_EQ(stopped.output, "");
    EXPECT_EQ(stopped.errors, warning + "quelbrin: error: warnings are treated as errors (-Werror)\n");
    EXPECT_EQ(stopped.status, 1);
}

struct StepsCase {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::string output;
    std::string errors;
    int status;
};

// A global counting up from 1, written each turn: 3 statements, then 7 a
// turn from line 4.
const std::string countingLoop =
    "INIT 1;\nLIT 1;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nLOAD(GLOBAL,1);\nLIT 1;\nADD;\nSTORE(GLOBAL,1);\nLIT 0;\nJMC 4;\n";
// Prints 5, then loops for ever in a routine (lines 8 and 9).
const std::string loopInARoutine =
    "INIT 1;\nLIT 5;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nCALL 7;\nJMP 0;\nINIT 0;\nLIT 0;\nJMC 8;\nRET 0;\n";

// A global counting down from 3 (lines 4 to 13, 10 statements a turn),
// left at line 7 when it is 0 after 37 statements, then 8 statements
// writing 0, 1 and 2, and more.
const std::string countdownAndTail =
    "INIT 1;\nLIT 3;\nSTORE(GLOBAL,1);\nLOAD(GLOBAL,1);\nLIT 0;\nEQ;\nJMC 14;\nLOAD(GLOBAL,1);\nLIT 1;\nSUB;\n"
    "STORE(GLOBAL,1);\nLIT 0;\nJMC 4;\nWRITE(GLOBAL,1);\nLIT 1;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nLIT 2;\n"
    "STORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nLIT 3;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n";

// A routine's run storing 7 through the address of its local 1 (line 10),
// which the run leaves to the statement itself, then 1 in glob1; both are
// printed, and the program has run 14 statements before its JMP 0.
const std::string storeThroughALocalsAddress =
    "INIT 1;\nCALL 4;\nJMP 0;\nINIT 2;\nLOADA(LOCAL,1);\nSTORE(LOCAL,2);\nLIT 3;\nLIT 4;\nADD;\nSTOREI(2);\nLIT 1;\n"
    "STORE(GLOBAL,1);\nWRITEI(2);\nWRITE(GLOBAL,1);\nRET 0;\n";

const StepsCase stepsCases[] = {
    {"AfterLeavingARunForItsStatement", storeThroughALocalsAddress, {"prog.txt", "-run", "-steps", "14"},
     "Result: 7\nResult: 1\n", "prog.txt:3:1: error: the program ran 14 statements without ending\n", 4},
    // The turn that leaves at line 7 counts its 4 statements, not 10.
    {"AfterAJumpOutOfARun", countdownAndTail, {"prog.txt", "-run", "-steps", "45"},
     "Result: 0\nResult: 1\nResult: 2\n", "prog.txt:22:1: error: the program ran 45 statements without ending\n", 4},
    {"AtATurnsEnd", countingLoop, {"prog.txt", "-run", "-steps", "10"}, "Result: 1\n",
     "prog.txt:4:1: error: the program ran 10 statements without ending\n", 4},
    // Inside a run of statements that runs as one: LOAD; LIT; ADD; STORE.
    {"InsideAStraightRun", countingLoop, {"-steps", "12", "prog.txt", "-run"}, "Result: 1\nResult: 2\n",
     "prog.txt:6:1: error: the program ran 12 statements without ending\n", 4},
    // CALL and INIT count one each; the stop is in the routine, with its call.
    {"InARoutine", loopInARoutine, {"prog.txt", "-run", "-steps", "7"}, "Result: 5\n",
     "prog.txt:9:1: error: the program ran 7 statements without ending\nprog.txt:5:1: note: called from here\n", 4},
    {"ThatManyEndsTheProgram", "INIT 1;\nWRITE(GLOBAL,1);\nJMP 0;\n", {"prog.txt", "-run", "-steps", "3"},
     "Result: 0\n", "", 0},
    {"OneFewer", "INIT 1;\nWRITE(GLOBAL,1);\nJMP 0;\n", {"prog.txt", "-run", "-steps", "2"}, "Result: 0\n",
     "prog.txt:3:1: error: the program ran 2 statements without ending\n", 4},
    {"Largest", "INIT 1;\nWRITE(GLOBAL,1);\nJMP 0;\n", {"prog.txt", "-run", "-steps", "9223372036854775807"},
     "Result: 0\n", "", 0},
    // The trace stops where the run does.
    {"Traced", countingLoop, {"prog.txt", "-run", "-trace", "-steps", "5"}, "Result: 1\n",
     "1: INIT 1;  []\n2: LIT 1;  [1]\n3: STORE(GLOBAL,1);  []\n4: WRITE(GLOBAL,1);  []  wrote 1\n5: LOAD(GLOBAL,1);  [1]\n"
     "prog.txt:6:1: error: the program ran 5 statements without ending\n", 4},
    {"Zero", countingLoop, {"prog.txt", "-run", "-steps", "0"}, "",
     "quelbrin: error: -steps takes a positive number of statements, not '0'\n", 2},
    {"Negative", countingLoop, {"prog.txt", "-run", "-steps", "-5"}, "",
     "quelbrin: error: -steps takes a positive number of statements, not '-5'\n", 2},
    {"NoNumber", countingLoop, {"prog.txt", "-run", "-steps", "x"}, "",
     "quelbrin: error: -steps takes a positive number of statements, not 'x'\n", 2},
    {"PastTheLargest", countingLoop, {"prog.txt", "-run", "-steps", "9223372036854775808"}, "",
     "quelbrin: error: -steps takes a positive number of statements, not '9223372036854775808'\n", 2},
    {"NothingAfter", countingLoop, {"prog.txt", "-run", "-steps"}, "",
     "quelbrin: error: -steps takes a positive number of statements, not ''\n", 2},
};

class Steps : public ::testing::TestWithParam<StepsCase> {};

TEST_P(Steps, EndTheRunAtTheStatementThatWouldRunNext) {
    const RunOutcome outcome = runProgram(GetParam().program, GetParam().arguments);
    EXPECT_EQ(outcome.output, GetParam().output);
    EXPECT_EQ(outcome.errors, GetParam().errors);
    EXPECT_EQ(outcome.status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Run, Steps, ::testing::ValuesIn(stepsCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct StopSignalCase {
    int signal;
    const char* name;
};

class StopSignal : public ::testing::TestWithParam<StopSignalCase> {};

// The output so far is written, then where the program was, then the
// process ends by the signal, as the native program's would.
TEST_P(StopSignal, EndsTheRunWithItsPlaceAndTheCallsInProgress) {
    TemporaryFolder folder;
    writeFile(folder / "prog.txt", loopInARoutine);
    Running running({"prog.txt", "-run"}, folder.path());
    ::usleep(300 * 1000);  // into the loop
    ::kill(running.pid(), GetParam().signal);
    const Outcome outcome = running.wait();
    EXPECT_EQ(outcome.console, "Result: 5\n");
    EXPECT_EQ(outcome.errors, "prog.txt:8:1: note: the program was stopped here by " + std::string(GetParam().name) +
                                  "\nprog.txt:5:1: note: called from here\n");
    EXPECT_EQ(outcome.signal, GetParam().signal);
}

// A READ that waits for input is stopped as well, before it reads.
TEST_P(StopSignal, StopsAReadThatWaits) {
    TemporaryFolder folder;
    writeFile(folder / "prog.txt", "INIT 1;\nLIT 2;\nSTORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nREAD(GLOBAL,1);\nJMP 0;\n");
    Running running({"prog.txt", "-run"}, folder.path(), {true, {}});
    ::usleep(300 * 1000);
    ::kill(running.pid(), GetParam().signal);
    ::usleep(100 * 1000);  // taken before wait() ends the input
    const Outcome outcome = running.wait();
    EXPECT_EQ(outcome.console, "Result: 2\nEnter number: ");
    EXPECT_EQ(outcome.errors,
              "prog.txt:5:1: note: the program was stopped here by " + std::string(GetParam().name) + "\n");
    EXPECT_EQ(outcome.signal, GetParam().signal);
}

INSTANTIATE_TEST_SUITE_P(Run, StopSignal,
                         ::testing::Values(StopSignalCase{SIGINT, "SIGINT"}, StopSignalCase{SIGTERM, "SIGTERM"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string errors;
    int status;
};

// With -run, everything quelbrin says is on standard error, in the -gnu
// form: standard output is the program's.
const CommandLineCase commandLineCases[] = {
    {"SecondPath", {"prog.txt", "-run", "other.txt"}, "quelbrin: error: unexpected argument 'other.txt'\n", 2},
    {"UnknownOption", {"prog.txt", "-run", "-x"}, "quelbrin: error: unknown option '-x'\n", 2},
    {"NearMiss", {"-Trace", "prog.txt", "-run"}, "quelbrin: error: unknown option '-Trace' (did you mean '-trace'?)\n",
     2},
    {"Exe", {"prog.txt", "-run", "-exe"}, "quelbrin: error: -exe cannot go with -run, which writes no file\n", 2},
    {"Output", {"-o", "out", "prog.txt", "-run"}, "quelbrin: error: -o cannot go with -run, which writes no file\n",
     2},
    {"Listing", {"prog.txt", "-i", "-run"}, "quelbrin: error: -i cannot go with -run, which writes no file\n", 2},
    {"Debug", {"prog.txt", "-run", "-g"}, "quelbrin: error: -g cannot go with -run, which writes no file\n", 2},
    {"StandardInput", {"-", "-run"},
     "quelbrin: error: -run cannot read the program from standard input, which is the program's own\n", 2},
    {"NoPath", {"-run"}, "quelbrin: error: too few arguments\nquelbrin: note: see quelbrin --help for every option\n", 2},
    {"MissingFile", {"missing.txt", "-run"},
     "quelbrin: error: cannot open 'missing.txt' for reading: " + std::string(std::strerror(ENOENT)) + "\n", 1},
    // Options may come anywhere, -gnu and -elf among them.
    {"OptionsAnywhere", {"-gnu", "-run", "-win32", "-elf", "prog.txt", "-warn"}, "", 0},
};

class RunCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(RunCommandLine, IsCheckedBeforeTheProgramRuns) {
    const RunOutcome outcome = runProgram("INIT 1;\nWRITE(GLOBAL,1);\nJMP 0;\n", GetParam().arguments);
    EXPECT_EQ(outcome.output, GetParam().status == 0 ? "Result: 0\n" : "");
    EXPECT_EQ(outcome.errors, GetParam().errors);
    EXPECT_EQ(outcome.status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Run, RunCommandLine, ::testing::ValuesIn(commandLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelbrin::testing
