// Lines met again are written from the line memory. Whatever a program repeats, the
// output must be what translating every line afresh gives.

#include <gtest/gtest.h>

#include <string>

#include "translation.hpp"

namespace quelbrin::testing {
namespace {

Translation translateEveryLine(std::string_view input, bool listing, std::int32_t target) {
    MemorySource source(input);
    MemorySink outputSink, consoleSink, errorSink;
    OutputWriter out(outputSink);
    Console console(consoleSink, errorSink);
    Translation t;
    t.result = translateFile(source, out, listing, target, console, nullptr, nullptr, LineMemoryUse::off);
    out.flush();
    t.output = outputSink.text();
    t.console = consoleSink.text();
    t.errors = errorSink.text();
    return t;
}

std::string threeTimes(const std::string& lines) { return lines + lines + lines; }

TEST(LineMemory, RepeatedLinesTranslateAsTheFirstTime) {
    const std::string programs[] = {
        // Statements whose text depends on their line or on the context.
        "JMP 0;\n" + threeTimes("LIT 1;\nPUSH;\nCALL 5;\nEQ;\nGT;\nJMP 3;\n") + "INIT 2;\n" +
            threeTimes("JMP 3;\nLIT 1;\nPUSH;\nPUSH;\nCALL 5;\nINIT 2;\nNE;\n"),
        // Statements whose text follows from themselves, in both cases and
        // without a final line feed.
        "INIT 3;\n" + threeTimes("load(local,1);\nLOAD(LOCAL,1);\nLOAD(LOCAL,1);\nADD;\nlit 5;\nLIT 5;\n"
                                 "WRITE(GLOBAL,2);\nJMC 4;\nREADI(-2);\nRET 0;\n") + "LIT 5;",
        // Lines too long to remember, and a failing line after remembered ones.
        threeTimes("LOAD(LOCAL,1);                                                  \t\t;\n"
                   "LOADA(GLOBAL,1234567890123456789012345678901234567890);\n") +
            threeTimes("LIT 1;\n") + "LIT 1\n",
    };
    for (const std::string& program : programs) {
        for (bool listing : {false, true}) {
            for (std::int32_t target : {targetLinux, targetWin32}) {
                Translation remembered = translateText(program, listing, target);
                Translation fresh = translateEveryLine(program, listing, target);
                EXPECT_EQ(remembered.result, fresh.result) << program;
                EXPECT_EQ(remembered.output, fresh.output) << program;
                EXPECT_EQ(remembered.console, fresh.console) << program;
            }
        }
    }
}

// Comparisons carry their own line in their labels however often they repeat.
TEST(LineMemory, RepeatedComparisonsKeepTheirLines) {
    Translation t = translateText("EQ;\nEQ;\nEQ;\n");
    for (const char* label : {"ltrue_1:", "ltrue_2:", "ltrue_3:"}) {
        EXPECT_NE(t.output.find(label), std::string::npos) << label;
    }
}

// A statement rejected once is rejected again, with its diagnostics.
TEST(LineMemory, RejectedLinesAreNeverRemembered) {
    Translation t = translateText("INIT 0;\nRET;\n");
    EXPECT_EQ(t.console, "error: invalid opcode 'RET'\nerror: unable to translate line 2: RET;\n");
}

}  // namespace
}  // namespace quelbrin::testing
