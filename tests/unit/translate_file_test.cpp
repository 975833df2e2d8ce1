// Whole translations in memory: the pre-scan, label placement, the listing,
// line numbering, the reading rules and how a failing line is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expected_text.hpp"
#include "translation.hpp"

namespace quelbrin::testing {
namespace {

using namespace std::string_literals;

const std::string tail = expectedRuntime();
const std::string add = "\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n";

// The numbers of the "label_N:" lines of an output, in order.
std::vector<int> labelLines(const std::string& output) {
    std::vector<int> lines;
    for (std::size_t at = 0; (at = output.find("label_", at)) != std::string::npos; at += 6) {
        bool atLineStart = at == 0 || output[at - 1] == '\n';
        std::size_t colon = output.find(":\n", at);
        if (atLineStart && colon != std::string::npos) lines.push_back(std::stoi(output.substr(at + 6, colon - at - 6)));
    }
    return lines;
}

std::string repeat(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

TEST(Translation, EmptyInputGetsOnlyTheRuntime) {
    Translation onLinux = translateText("");
    EXPECT_EQ(onLinux.result, 0);
    EXPECT_EQ(onLinux.output, tail);
    EXPECT_EQ(translateText("", false, targetWin32).output, expectedWin32Head() + tail);
}

// So that a failed scanf reads as 0.
TEST(Translation, RuntimeReadIntZeroesItsSlotFirst) {
    EXPECT_NE(translateText("").output.find("read_int:\nenter 4,0\nmov dword [ebp-4], 0\npusha\npushf\n"
                                           "lea eax, [ebp-4]\n"),
              std::string::npos);
}

TEST(Translation, BlankLinesAreNotCounted) {
    Translation t = translateText("\n\nEQ;\n\nNE;\n");
    ASSERT_EQ(t.result, 0);
    EXPECT_NE(t.output.find("\tje ltrue_1\n"), std::string::npos);
    EXPECT_NE(t.output.find("\tjne ltrue_2\n"), std::string::npos);
}

TEST(Translation, ListingLabelStatementInThatOrder) {
    Translation t = translateText("jmc 2;\nadd;\n", true);
    ASSERT_EQ(t.result, 0) << t.console;
    EXPECT_EQ(t.output, "; jmc 2;\n\n\tpop ebx\n\tmov eax, 0\n\tcmp ebx, eax\n\tje label_2\n"
                        "; add;\n\nlabel_2:\n" + add + tail);
}

TEST(Translation, ListingOfTheLastLineWithoutLineFeed) {
    EXPECT_EQ(translateText("add;", true).output, "; add;\n" + add + tail);
}

struct FailureCase {
    const char* input;
    const char* output;
    const char* console;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.input)); }

class FailingLine : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailingLine, IsReportedAndKeepsWhatWasWritten) {
    Translation t = translateText(GetParam().input, true);
    EXPECT_EQ(t.result, -1);
    EXPECT_EQ(t.output, GetParam().output);
    EXPECT_EQ(t.console, GetParam().console);
}

INSTANTIATE_TEST_SUITE_P(Lines, FailingLine, ::testing::Values(
    FailureCase{"add;\nfoo;\nadd;\n", "; add;\n\n\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n; foo;\n\n\n",
                "error: unable to translate line 2: FOO;\n"},
    FailureCase{"add;\nfoo", "; add;\n\n\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n; foo\n",
                // the last byte of a line is never upper-cased
                "error: invalid opcode 'FOo' (missing ';' ?)\nerror: unable to translate line 2: FOo"},
    FailureCase{"jmc 2;\nadd 1 2 3;\n", "; jmc 2;\n\n\tpop ebx\n\tmov eax, 0\n\tcmp ebx, eax\n\tje label_2\n; add 1 2 3;\n\nlabel_2:\n\n",
                "error: invalid opcode 'ADD'\nerror: unable to translate line 2: ADD 1 2 3;\n"},
    FailureCase{"   \n", ";    \n\n", "error: invalid opcode '   \n' (missing ';' ?)\nerror: unable to translate line 1:    \n"},
    FailureCase{";\n", "; ;\n\n\n", "error: unable to translate line 1: ;\n"},
    // Jump lines with no second piece: the pre-scan passes them over.
    FailureCase{"add;\n  jmp\n", "; add;\n\n\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n;   jmp\n\n",
                "error: invalid opcode '  JMP\n' (missing ';' ?)\nerror: unable to translate line 2:   JMP\n"},
    FailureCase{"jmc 3;\nxxjmcxx\nadd;\n", "; jmc 3;\n\n\tpop ebx\n\tmov eax, 0\n\tcmp ebx, eax\n\tje label_3\n; xxjmcxx\n\n",
                "error: invalid opcode 'XXJMCXX\n' (missing ';' ?)\nerror: unable to translate line 2: XXJMCXX\n"}));

struct PreScanCase {
    const char* name;
    std::string input;  // jump lines; the test adds plain lines after them
    std::vector<int> labels;
};

void PrintTo(const PreScanCase& c, std::ostream* os) { *os << c.name; }

class PreScan : public ::testing::TestWithParam<PreScanCase> {};

// Ten ADD lines follow the jump lines, so that every target up to 10 or so exists.
TEST_P(PreScan, LabelsTheLinesItFinds) {
    Translation t = translateText(GetParam().input + repeat("ADD;\n", 10));
    ASSERT_EQ(t.result, 0) << t.console;
    EXPECT_EQ(labelLines(t.output), GetParam().labels);
}

INSTANTIATE_TEST_SUITE_P(Targets, PreScan, ::testing::Values(
    PreScanCase{"BlankAfterMnemonic", "JMC 5;\n", {5}},
    PreScanCase{"LowerCase", "jmc 5;\n", {5}},
    PreScanCase{"NoBlankRecordsZero", "JMC(7);\n", {}},
    PreScanCase{"DuplicatesLabelOnce", "JMC 7;\nJMC 7;\nJMC 7;\n", {7}},
    PreScanCase{"OutOfOrder", "JMC 9;\nJMC 4;\nJMC 6;\nJMC 4;\n", {4, 6, 9}},
    PreScanCase{"OwnLine", "JMC 1;\n", {1}},
    PreScanCase{"ZeroAndNegativeAndPastTheEnd", "JMC 0;\nJMC -3;\nJMC 500;\n", {}},
    PreScanCase{"OutOfRangeMatchesNothing", "JMC 4294967298;\nJMC -4294967294;\n", {}},
    PreScanCase{"LeadingZerosAreConverted", "JMC 007;\n", {7}},
    PreScanCase{"SubstringAnywhere", "ADD 3 XJMPX;\n", {3}},
    PreScanCase{"PiecesAreNotTokens", "ADD(JMC;4);\n", {4}},
    PreScanCase{"TabIsNoSeparator", "ADD JMC\t5;\n", {}},
    PreScanCase{"OperandSkipsLeadingTab", "ADD \t5 JMC;\n", {5}},
    PreScanCase{"BlankLinesDoNotCount", "\n\nJMC 3;\n\n", {3}}));

// The length test counts the line feed: six bytes are enough.
TEST(PreScanLength, SixBytesWithOrWithoutLineFeed) {
    EXPECT_EQ(labelLines(translateText("ADD;\nJMC 1;").output), std::vector<int>{1});
    Translation five = translateText("ADD;\nJMC 1");  // five bytes: not recorded
    EXPECT_EQ(labelLines(five.output), std::vector<int>{});
}

// The last byte of a line is not upper-cased, so a final line without a line
// feed names JMP only when its last letter is a capital. The translation
// fails at that line, after the label of line 2 is written or not.
TEST(PreScanLength, LastByteKeepsItsCase) {
    for (const char* mnemonic : {"JMP", "jmP", "JmC"}) {
        Translation t = translateText(std::string("ADD;\nADD;\nADD 2 ") + mnemonic);
        EXPECT_EQ(labelLines(t.output), std::vector<int>{2}) << mnemonic;
    }
    for (const char* mnemonic : {"JMp", "jmc"}) {
        Translation t = translateText(std::string("ADD;\nADD;\nADD 2 ") + mnemonic);
        EXPECT_EQ(labelLines(t.output), std::vector<int>{}) << mnemonic;
        EXPECT_EQ(labelLines(translateText(std::string("ADD;\nADD;\nADD 2 ") + mnemonic + ";").output),
                  std::vector<int>{2}) << mnemonic;
    }
}

// A jump line without a second piece names no target; the translation pass
// then judges it as it judges any line.
TEST(PreScanWithoutOperand, FinalJumpWithoutLineFeedIsTranslated) {
    const std::string linuxExit =
        "\tpush dword 0\n\tcall fflush\n\tmov esp, ebp\n\tpop ebp\n\tmov ebx, 0\n\tmov eax, 1\n\tint 80h\n";
    Translation t = translateText("add;\nJMP(0);");
    EXPECT_EQ(t.result, 0) << t.console;
    EXPECT_EQ(t.output, add + linuxExit + tail);
    EXPECT_EQ(t.console, "");
}

TEST(PreScanWithoutOperand, LineFeedAloneIsASecondPiece) {
    Translation t = translateText("JMP  \n");
    EXPECT_EQ(labelLines(t.output), std::vector<int>{});
    EXPECT_EQ(t.console, "error: invalid opcode 'JMP  \n' (missing ';' ?)\nerror: unable to translate line 1: JMP  \n");
}

TEST(Reading, CarriageReturnBeforeLineFeedIsDropped) {
    Translation t = translateText("add;\r\nJMC 1;\r\n", true);
    ASSERT_EQ(t.result, 0) << t.console;
    EXPECT_EQ(t.output.find('\r'), std::string::npos);
    EXPECT_EQ(t.output.rfind("; add;\n\nlabel_1:\n" + add, 0), 0u);
}

TEST(Reading, OtherCarriageReturnsStay) {
    Translation t = translateText("ADD;\rADD;\r");
    EXPECT_EQ(t.result, -1);
    EXPECT_EQ(t.console, "error: unable to translate line 1: ADD;\rADD;\r");
}

TEST(Reading, LineEndsAtItsFirstNul) {
    Translation t = translateText("\0ADD;\nADD;\0junk\nEQ;\n"s);
    ASSERT_EQ(t.result, 0) << t.console;
    EXPECT_EQ(t.output, add + "\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tje ltrue_2\n\tpush dword 1\n"
                              "\tjmp lfalse_2\nltrue_2:\n\tpush dword 0\nlfalse_2:\n" + tail);
}

// A line over 255 bytes is read in 255-byte pieces, each a line of its own.
TEST(Reading, LongLinesComeInPieces) {
    const std::string firstPiece = std::string(251, ' ') + "ADD;";
    Translation t = translateText(firstPiece + "EQ;\n");
    ASSERT_EQ(t.result, 0) << t.console;
    EXPECT_NE(t.output.find("ltrue_2"), std::string::npos);

    Translation failing = translateText(std::string(300, 'A') + "\n");
    EXPECT_EQ(failing.console, "error: invalid opcode '" + std::string(255, 'A') +
                                   "' (missing ';' ?)\nerror: unable to translate line 1: " + std::string(255, 'A'));
}

TEST(Reading, SmallReadsGiveTheSameTranslation) {
    const std::string input = "INIT 1;\r\n\nJMC 4;\n" + std::string(400, ';') + "\n" + "ADD;\0x\nlit 5;\r\rEQ;"s;
    Translation whole = translateText(input, true);
    for (std::size_t step : {1, 2, 7, 254, 255, 256}) {
        TrickleSource source(input, step);
        Translation trickled = translateFrom(source, true);
        EXPECT_EQ(trickled.output, whole.output) << step;
        EXPECT_EQ(trickled.console, whole.console) << step;
    }
}

TEST(Reading, ReadErrorFailsTheTranslation) {
    const std::string input = "ADD;\nADD;\n";
    for (int failingRead : {0, 1, 2, 3}) {
        TrickleSource source(input, 5, failingRead);
        Translation t = translateFrom(source, true);
        EXPECT_EQ(t.result, -1) << failingRead;
        EXPECT_EQ(t.console, "error: could not read input file\n") << failingRead;
        EXPECT_EQ(t.output.find("print_int:"), std::string::npos) << failingRead;
    }
}

// The input's size bounds the lines it can hold, and so the targets kept,
// up to the last line; a size of 0 (as files of /proc report whatever they
// hold) or none says nothing.
TEST(Reading, TheSizeAnInputReportsKeepsEveryTarget) {
    const std::string input = "JMC 8;\nJMC 2;\n" + repeat("ADD;\n", 5) + "ADD;";
    for (const std::int64_t reported : {static_cast<std::int64_t>(input.size()), std::int64_t{0}, std::int64_t{-1}}) {
        TrickleSource source(input, 100);
        source.reportedSize_ = reported;
        Translation t = translateFrom(source);
        EXPECT_EQ(t.result, 0) << reported;
        EXPECT_EQ(labelLines(t.output), (std::vector<int>{2, 8})) << reported;
    }
}

TEST(Reading, InputThatCannotBeReadAgainFails) {
    TrickleSource source("ADD;\n", 100);
    source.rewindable_ = false;
    Translation t = translateFrom(source, true);
    EXPECT_EQ(t.result, -1);
    EXPECT_EQ(t.output, "");
    EXPECT_EQ(t.console, "error: could not read input file\n");
}

}  // namespace
}  // namespace quelbrin::testing
