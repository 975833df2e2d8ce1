// The page's calls: the translation as the command line leaves it in a file,
// the -gnu diagnostics taken apart, the map from the assembly's lines to the
// program's, the gutter's statement numbers, and a run with its input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "expected_text.hpp"
#include "page/page.hpp"
#include "page/run.hpp"

namespace quelbrin::testing {
namespace {

using page::Problem;

// Four lines, each ended by a line feed, so the tests below count four entries in `sources` for
// each translated ADD.
const std::string add = "\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n";

// The runtime's last line has no line feed.
std::size_t lineCount(const std::string& text) {
    const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // A last line without a line feed counts as one more: "a\nb" and "a\nb\n" both give 2, and an
    // empty text gives 0.
    return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The index of the line `line` of `text`.
std::size_t lineIndex(const std::string& text, const std::string& line) {
    // The line feed put in front lets the first line match like the others. It also makes `at` the
    // offset in `text` where the line begins, so the text before it is whole lines and their count
    // is the zero-based index. Only a full line matches, and the first of several equal ones is
    // taken.
    const std::size_t at = ("\n" + text).find("\n" + line + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    return lineCount(text.substr(0, at));
}

TEST(PageTranslation, IsTheFileTheCommandLineWritesWithEachLineMapped) {
    const page::Translation t = page::translate("add;\n\nadd;\n", {});
    ASSERT_TRUE(t.translated);
    EXPECT_EQ(t.assembly, add + add + expectedRuntime());
    EXPECT_EQ(t.problems, (std::vector<Problem>{
                              {1, 1, "warning", "the program has no main"},
                              {1, 1, "warning", "ADD takes more values than the stack holds"},
                              {3, 1, "warning", "the main program runs past the end of the program"},
                          }));
    std::vector<std::int64_t> sources(4, 1);
    sources.resize(8, 3);
    sources.resize(lineCount(t.assembly), 0);
    EXPECT_EQ(t.sources, sources);
}

TEST(PageTranslation, ListingCopiesBelongToTheirStatements) {
    const page::Translation t = page::translate("add;\n\nadd;", {targetLinux, true, false});
    ASSERT_TRUE(t.translated);
    EXPECT_EQ(t.assembly, "; add;\n\n" + add + "; add;\n" + add + expectedRuntime());
    std::vector<std::int64_t> sources(6, 1);
    sources.resize(11, 3);
    sources.resize(lineCount(t.assembly), 0);
    EXPECT_EQ(t.sources, sources);
}

// The main program's header is fixed text between the INIT's directives; -g
// names the program as the page does.
TEST(PageTranslation, MainHeaderIsFixedTextWithOrWithoutDirectives) {
    for (const bool debug : {false, true}) {
        const page::Translation t = page::translate("INIT 1;\nWRITE(GLOBAL,1);\nJMP 0;\n", {targetWin32, false, debug});
        ASSERT_TRUE(t.translated);
        // The lookups below index `sources` by assembly line, so the test stops here if the two
        // differ in length.
        ASSERT_EQ(t.sources.size(), lineCount(t.assembly));
        EXPECT_EQ(t.sources[lineIndex(t.assembly, "segment .data")], 0) << debug;
        EXPECT_EQ(t.sources[lineIndex(t.assembly, "main:")], 1) << debug;
        EXPECT_EQ(t.sources[lineIndex(t.assembly, "\tcall print_int")], 2) << debug;
        EXPECT_EQ(t.sources[lineIndex(t.assembly, "\tcall _ExitProcess@4")], 3) << debug;
        EXPECT_EQ(t.sources[lineIndex(t.assembly, "%define main _main")], 0) << debug;
        EXPECT_EQ(t.assembly.starts_with("%line 0+0 `program.txt`\n"), debug);
    }
}

TEST(PageTranslation, FailedLineLeavesNoAssemblyAndIsAnError) {
    const page::Translation t = page::translate("INIT 1;\nLIT 5;\n\nADD;\nFOO 3;\nJMP 0;\n", {});
    EXPECT_FALSE(t.translated);
    EXPECT_EQ(t.assembly, "");
    EXPECT_TRUE(t.sources.empty());
    EXPECT_EQ(t.problems, (std::vector<Problem>{{5, 1, "error", "unknown mnemonic 'FOO'"}}));
}

TEST(PageTranslation, WarningsAtTheirTokensInLineOrder) {
    const page::Translation t = page::translate("INIT 1;\nLIT 5;\nADD;\nJMC 9;\n\nLIT 0;\nDIV;\nJMP 0;\n", {});
    EXPECT_TRUE(t.translated);
    EXPECT_FALSE(t.assembly.empty());
    // The column is that of the token at fault, counted from 1: in "JMC 9;" the operand stands at
    // column 5, while the other two warnings point at the mnemonic.
    EXPECT_EQ(t.problems, (std::vector<Problem>{
                              {3, 1, "warning", "ADD takes more values than the stack holds"},
                              {4, 5, "warning", "label_9 is not defined"},
                              {7, 1, "warning", "DIV divides by 0, which stops the program"},
                          }));
}

TEST(PageConsole, IsTheCommandLinesConsoleTextWithWarn) {
    // Here a warning names its line in the text itself and has no column. An empty line comes
    // before the closing "done" or "failed".
    EXPECT_EQ(page::consoleText("INIT 1;\nLIT 5;\nADD;\nJMP 0;\n", {targetWin32, false, false}),
              "target is win32\nwarning: line 3: ADD takes more values than the stack holds\n\ndone\n");
    EXPECT_EQ(page::consoleText("FOO 3;\n", {}),
              "target is linux\nerror: unable to translate line 1: FOO 3;\n\nfailed\n");
}

struct NumbersCase {
    std::string program;
    std::vector<std::int32_t> numbers;
};

TEST(PageStatementNumbers, BlankLinesHaveNoneAndLongLinesCountEachPiece) {
    // There is one number for each editor line, even for an empty program, and a final line feed
    // opens one more line, which has 0. A line cut into pieces shows the number of its first
    // piece, so after the 300 bytes the next statement is 3.
    const NumbersCase cases[] = {
        {"", {0}},
        {"add;", {1}},
        {"add;\n", {1, 0}},
        {"\nadd;\n\n\nadd;\r\nadd;", {0, 1, 0, 0, 2, 3}},
        // 300 bytes: two pieces, two statements on one editor line.
        {std::string(300, 'x') + "\nadd;", {1, 3}},
    };
    for (const NumbersCase& c : cases) EXPECT_EQ(page::statementNumbers(c.program), c.numbers) << c.program;
}

TEST(PageProblems, TakesApartTheProgramsAndQuelbrinsLinesOnly) {
    // A message from quelbrin itself has no place and gets line and column 0. Another file's name,
    // a line that is not a number and an unknown kind each drop the whole line. The message keeps
    // its own colons, and the last line counts without a line feed.
    EXPECT_EQ(page::problemsOf("program.txt:12:30: note: called from here\n"
                               "quelbrin: error: out of memory\n"
                               "other.txt:1:1: error: elsewhere\n"
                               "program.txt:x:1: error: no place\n"
                               "program.txt:2:1: remark: no such kind\n"
                               "program.txt:7:2: error: a: b: c"),
              (std::vector<Problem>{{12, 30, "note", "called from here"},
                                    {0, 0, "error", "out of memory"},
                                    {7, 2, "error", "a: b: c"}}));
}

// Doubles the number read: 21 gives 42 and -4 gives -8.
const char* const hello = "INIT 1;\nREAD(GLOBAL,1);\nLOAD(GLOBAL,1);\nLOAD(GLOBAL,1);\nADD;\nSTORE(GLOBAL,1);\n"
                          "WRITE(GLOBAL,1);\nJMP 0;\n";

TEST(PageRun, ReadsTheInputGivenAndWritesAsEachTargetDoes) {
    const page::RunResult onLinux = page::runProgram(hello, "21\n", {targetLinux, 1000});
    EXPECT_EQ(onLinux.ended, page::RunResult::Ended::exited);
    EXPECT_EQ(onLinux.status, 0);
    EXPECT_EQ(onLinux.output, "Enter number: Result: 42\n");
    EXPECT_EQ(onLinux.messages, "");
    // The input ends right after the 4, and that ends the number when the whole input is given at
    // once. A step limit of 0 does not keep the program from running to its end.
    EXPECT_EQ(page::runProgram(hello, "-4", {targetWin32, 0}).output, "Enter number: Result: -8\r\n");
}

const char* const addTwo = "INIT 2;\nREAD(GLOBAL,1);\nREAD(GLOBAL,2);\nLOAD(GLOBAL,1);\nLOAD(GLOBAL,2);\nADD;\n"
                           "STORE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n";

TEST(PageRun, WaitsForInputAndRunsOnWhenALineIsAdded) {
    page::ProgramRun run(addTwo, {});
    run.addInput("3\n");
    page::RunResult r = run.resume();
    EXPECT_EQ(r.ended, page::RunResult::Ended::needsInput);
    // The output is the whole run's so far. The second READ has already prompted before it waits,
    // and the prompt is not written again when the run resumes.
    EXPECT_EQ(r.output, "Enter number: Enter number: ");
    // A number not yet ended may go on: the READ waits for its end.
    run.addInput("4");
    EXPECT_EQ(run.resume().ended, page::RunResult::Ended::needsInput);
    run.addInput("\n");
    r = run.resume();
    EXPECT_EQ(r.ended, page::RunResult::Ended::exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "Enter number: Enter number: Result: 7\n");
}

TEST(PageRun, ClosedInputEndsAsTheWholeInputGivenAtOnce) {
    // No number, one ended number, and one that only the end of the input can finish: after "5"
    // the first READ still waits until the input is closed.
    for (const char* given : {"", "5\n", "5"}) {
        page::ProgramRun run(addTwo, {});
        run.addInput(given);
        EXPECT_EQ(run.resume().ended, page::RunResult::Ended::needsInput) << given;
        run.closeInput();
        const page::RunResult fed = run.resume();
        const page::RunResult whole = page::runProgram(addTwo, given, {});
        EXPECT_NE(fed.ended, page::RunResult::Ended::needsInput) << given;
        EXPECT_EQ(fed.ended, whole.ended) << given;
        EXPECT_EQ(fed.status, whole.status) << given;
        EXPECT_EQ(fed.output, whole.output) << given;
        EXPECT_EQ(fed.messages, whole.messages) << given;
    }
}

TEST(PageRun, StepLimitCountsTheWholeRunAcrossWaits) {
    // INIT and WRITE, then the READ waits; the two statements after it
    // reach a limit of four.
    page::ProgramRun run("INIT 1;\nWRITE(GLOBAL,1);\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nWRITE(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n",
                         {targetLinux, 4});
    EXPECT_EQ(run.resume().ended, page::RunResult::Ended::needsInput);
    run.addInput("9\n");
    const page::RunResult r = run.resume();
    // INIT, WRITE, READ and WRITE make four, so the READ that waited counts once. Were it counted
    // again on resuming, the limit would come before "Result: 9".
    EXPECT_EQ(r.ended, page::RunResult::Ended::stepLimit);
    EXPECT_EQ(r.output, "Result: 0\nEnter number: Result: 9\n");
}

TEST(PageRun, FaultAtItsLineWithTheCallsInProgress) {
    const page::RunResult r =
        page::runProgram("INIT 1;\nPUSH;\nCALL 5;\nJMP 0;\nINIT 0;\nLIT 1;\nLIT 0;\n\nDIV;\nRET 0;\n", "", {});
    EXPECT_EQ(r.ended, page::RunResult::Ended::exited);
    EXPECT_EQ(r.status, 3);
    ASSERT_EQ(r.problems.size(), 2u) << r.messages;
    EXPECT_EQ(r.problems[0], (Problem{9, 1, "error", "division by 0"}));
    EXPECT_EQ(r.problems[1].line, 3);
    EXPECT_EQ(r.problems[1].severity, "note");
}

TEST(PageRun, RefusedProgramCannotRun) {
    const page::RunResult r = page::runProgram("INIT 1;\nJMC 9;\nJMP 0;\n", "", {});
    EXPECT_EQ(r.ended, page::RunResult::Ended::cannotRun);
    EXPECT_EQ(r.status, 1);
    // The same undefined label is only a warning when the program is translated; for a run it is
    // an error, and nothing is executed.
    EXPECT_EQ(r.problems, (std::vector<Problem>{{2, 5, "error", "label_9 is not defined"}}));
}

TEST(PageRun, RunawayStopsAtTheStepLimitWithItsOutputSoFar) {
    // LIT 0 makes JMC jump back to the WRITE each time, so the loop has no end of its own. A round
    // is three statements and writes the 10 bytes of "Result: 0\n", so 3000 steps give about 1000
    // lines, well below the bound of 3000 times 11.
    const page::RunResult r = page::runProgram("INIT 1;\nWRITE(GLOBAL,1);\nLIT 0;\nJMC 2;\nJMP 0;\n", "", {targetLinux, 3000});
    EXPECT_EQ(r.ended, page::RunResult::Ended::stepLimit);
    EXPECT_GT(r.output.size(), 0u);
    EXPECT_LT(r.output.size(), 3000u * 11);
    EXPECT_TRUE(r.output.starts_with("Result: 0\nResult: 0\n"));
}

}  // namespace
}  // namespace quelbrin::testing
