// The -warn check: which references to labels, routines and globals the
// output leaves undefined, the no-main warning, and that checking changes
// nothing in the output.

#include <gtest/gtest.h>

#include <string>

#include "driver/symbol_check.hpp"
#include "driver/translate_file.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"
#include "statements/statements.hpp"

namespace quelbrin::testing {
namespace {

struct Checked {
    int result = -1;
    std::string output;
    std::string console;  // the translation's diagnostics, then the warnings
};

Checked translateChecked(const std::string& input, SymbolCheck* symbols, std::int32_t target = targetLinux) {
    MemorySource source(input);
    MemorySink outputSink, consoleSink;
    OutputWriter out(outputSink);
    Console console(consoleSink);
    Checked c;
    c.result = translateFile(source, out, false, target, console, symbols);
    out.flush();
    if (c.result == 0 && symbols) symbols->report(console);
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

TEST_P(Warnings, NameEachUndefinedSymbolAndLeaveTheOutputAlone) {
    const WarnCase& c = GetParam();
    for (std::int32_t target : {targetLinux, targetWin32}) {
        SymbolCheck symbols;
        Checked warned = translateChecked(c.program, &symbols, target);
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
    Cases, Warnings,
    ::testing::Values(
        // The pre-scan records 0 for a jump written without a blank, so line 7
        // gets no label.
        WarnCase{"JumpWithoutBlankInRoutine", routineHead + "JMP(7);\nLIT 1;\nRET 0;\nADD;\n",
                 "warning: line 4: label_7 is not defined\n"},
        WarnCase{"JumpWithBlankInRoutine", routineHead + "JMP 7;\nLIT 1;\nRET 0;\nADD;\n", ""},
        // Line 7 is labelled label_7, which is not the label_007 referred to.
        WarnCase{"JumpWithLeadingZeros", routineHead + "JMP 007;\nLIT 1;\nRET 0;\nADD;\n",
                 "warning: line 4: label_007 is not defined\n"},
        // "7A" records 7 in the pre-scan, and line 7 is labelled, but the jump
        // names label_7A, upper-cased like the rest of the line.
        WarnCase{"JumpWithLetters", routineHead + "jmp 7a;\nLIT 1;\nRET 0;\nADD;\n",
                 "warning: line 4: label_7A is not defined\n"},
        WarnCase{"JumpPastTheLastLine", routineHead + "JMP 9;\nRET 0;\n",
                 "warning: line 4: label_9 is not defined\n"},
        // Every JMP of the main program ends it and names no label.
        WarnCase{"MainProgramJumpNamesNothing", "INIT 0;\nJMP(9);\nJMP 007;\nJMP abc;\n", ""},
        WarnCase{"ConditionalJumpInMainToUnlabelledLine", "INIT 0;\nJMC(3);\nADD;\n",
                 "warning: line 2: label_3 is not defined\n"},
        WarnCase{"ConditionalJumpInMainToLabelledLine", "INIT 0;\nJMC 3;\nADD;\n", ""},
        // Line 12 is ADD; func_4 exists; the main INIT on line 1 is main, not func_1.
        WarnCase{"CallOfLinesWithoutRoutine",
                 "INIT 0;\nCALL 12;\nCALL 4;\nINIT 0;\nRET 0;\nCALL 1;\nCALL 04;\n"
                 "ADD;\nADD;\nADD;\nADD;\nADD;\n",
                 "warning: line 2: func_12 is not defined\n"
                 "warning: line 6: func_1 is not defined\n"
                 "warning: line 7: func_04 is not defined\n"},
        WarnCase{"GlobalsPastTheCount",
                 "INIT 2;\nLOAD(GLOBAL,1);\nLOAD(GLOBAL,5);\nLOADA(GLOBAL,2);\nSTORE(GLOBAL,3);\n"
                 "READ(GLOBAL,0);\nWRITE GLOBAL 2;\n",
                 "warning: line 3: glob5 is not defined\n"
                 "warning: line 5: glob3 is not defined\n"
                 "warning: line 6: glob0 is not defined\n"},
        WarnCase{"GlobalWithLeadingZero", "INIT 2;\nLOAD(GLOBAL,01);\n",
                 "warning: line 2: glob01 is not defined\n"},
        WarnCase{"FrameCellsAreNotGlobals", "INIT 0;\nLOAD(LOCAL,5);\nSTORE(X,1);\nREAD(LOCAL,01);\n", ""},
        WarnCase{"NegativeCountDeclaresNoGlobals", "INIT -3;\nLOAD(GLOBAL,1);\n",
                 "warning: line 2: glob1 is not defined\n"},
        // An INIT on line 2 opens a routine, so there are no globals at all.
        WarnCase{"NoInitOnLineOne", "ADD;\nINIT 2;\nLOAD(GLOBAL,1);\nCALL 2;\n",
                 "warning: the program has no main\n"
                 "warning: line 3: glob1 is not defined\n"},
        // Before any INIT a JMP counts as main program and ends it; JMC still jumps.
        WarnCase{"JumpsBeforeAnyInit", "JMP(2);\nJMC(2);\n",
                 "warning: the program has no main\n"
                 "warning: line 2: label_2 is not defined\n"},
        // Blank lines are not counted, so the INIT is still line 1.
        WarnCase{"InitAfterBlankLines", "\n\nINIT 1;\nLOAD(GLOBAL,1);\n", ""},
        WarnCase{"EmptyInput", "", "warning: the program has no main\n"},
        WarnCase{"OnlyBlankLines", "\n\n", "warning: the program has no main\n"},
        WarnCase{"CleanProgram",
                 "INIT 1;\nLIT 5;\nPUSH;\nCALL 7;\nWRITE(GLOBAL,1);\nJMP 0;\nINIT 0;\n"
                 "LOAD(LOCAL,-2);\nJMC 12;\nLOADA(GLOBAL,1);\nJMP 13;\nLOADA(GLOBAL,1);\nRET 0;\n",
                 ""}),
    [](const ::testing::TestParamInfo<WarnCase>& info) { return std::string(info.param.name); });

// The main INIT declares glob1 to globN without the check listing them, so a
// count near the 32-bit limit is told to the check directly.
TEST(SymbolCheck, GlobalsUpToTheLargestCount) {
    SymbolCheck symbols;
    context state;
    state.globalCount = 2147483647;
    symbols.translated({15, 1, {"INIT", "2147483647", ""}, 2147483647}, state);
    for (const char* number : {"1", "2147483647", "2147483648", "99999999999", "4294967297"}) {
        symbols.translated({22, 2, {"LOAD", "GLOBAL", number}, 0}, state);
    }
    MemorySink consoleSink;
    Console console(consoleSink);
    symbols.report(console);
    EXPECT_EQ(consoleSink.text(),
              "warning: line 2: glob2147483648 is not defined\n"
              "warning: line 2: glob99999999999 is not defined\n"
              "warning: line 2: glob4294967297 is not defined\n");
}

}  // namespace
}  // namespace quelbrin::testing
