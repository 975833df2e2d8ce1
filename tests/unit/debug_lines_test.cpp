// -g: where the %line directives go, which line of the file each statement is
// given (empty lines, pieces of long lines, NULs and carriage returns), line
// 0 for the fixed text, the routines' entry labels, the runtime's trap flag,
// and that these are all that -g adds.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/debug_lines.hpp"
#include "expected_text.hpp"
#include "fixture_file.hpp"
#include "translation.hpp"

namespace quelbrin::testing {
namespace {

using namespace std::string_literals;

const std::string tail = expectedDebugRuntime();
const std::string fixed = "%line 0+0\n";
const std::string add = "\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n";
const std::string jmc2 = "\tpop ebx\n\tmov eax, 0\n\tcmp ebx, eax\n\tje label_2\n";

struct Reading {
    std::size_t readStep;        // bytes per read of the input
    std::size_t outputCapacity;  // a small one hands the output on in many blocks
};

// Whole reads into one block, and one byte at a time into blocks smaller
// than most statements.
const Reading readings[] = {{1 << 20, OutputWriter::defaultCapacity}, {1, 8}};

Translation translateWithLines(const std::string& input, bool listing, std::int32_t target, Reading reading,
                               bool debug = true) {
    TrickleSource source(input, reading.readStep);
    MemorySink outputSink, consoleSink;
    OutputWriter out(outputSink, reading.outputCapacity);
    Console console(consoleSink);
    std::optional<DebugLines> lines;
    if (debug) lines.emplace(out, "in.txt");
    Translation t;
    t.result = translateFile(source, out, listing, target, console, nullptr, lines ? &*lines : nullptr);
    out.flush();
    t.output = outputSink.text();
    t.console = consoleSink.text();
    return t;
}

struct PlacementCase {
    const char* name;
    std::string input;
    bool listing;
    std::int32_t target;
    std::string output;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, DirectivesStandWhereTheyBelong) {
    const PlacementCase& c = GetParam();
    for (const Reading reading : readings) {
        Translation t = translateWithLines(c.input, c.listing, c.target, reading);
        ASSERT_EQ(t.result, 0) << t.console;
        EXPECT_EQ(t.output, c.output) << "read step " << reading.readStep;
    }
}

// Fixed text stands for line 0: a debugger cannot stop in it. Only the
// first directive names the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlacementCase{"FirstStatementThenRuntime", "ADD;\n", false, targetLinux,
                      "%line 1+0 `in.txt`\n" + add + fixed + tail},
        PlacementCase{"BeforeTheLabel", "JMC 2;\nADD;\n", false, targetLinux,
                      "%line 1+0 `in.txt`\n" + jmc2 + "%line 2+0\nlabel_2:\n" + add +
                          fixed + tail},
        PlacementCase{"AfterTheListingComment", "JMC 2;\nadd;\n", true, targetLinux,
                      "; JMC 2;\n\n%line 1+0 `in.txt`\n" + jmc2 + "; add;\n\n%line 2+0\nlabel_2:\n" + add +
                          fixed + tail},
        PlacementCase{"RoutineInit", "ADD;\nINIT 3;\n", false, targetLinux,
                      "%line 1+0 `in.txt`\n" + add +
                          "%line 2+0\nfunc_2.entry:\n\tnop\nfunc_2:\n\tpush ebp\n\tmov ebp, esp\n"
                          "\tsub dword esp, 12\n" + fixed + tail},
        // The program header stands for no line, main's entry for the INIT
        // again.
        PlacementCase{"MainInitOnLinux", "INIT 1;\n", false, targetLinux,
                      "%line 1+0 `in.txt`\n"
                      "%line 0+0\n"
                      "segment .data\n"
                      "\tglob1 dd 0\n"
                      "segment .text\n"
                      "\tglobal main, print_int, read_int, print_string, print_nl\n"
                      "\textern printf, scanf, putchar, fflush\n"
                      "%line 1+0\n"
                      "main:\n\tpush ebp\n\tmov ebp, esp\n" +
                          fixed + tail},
        PlacementCase{"Win32HeadAndHeader", "INIT 2;\n", false, targetWin32,
                      "%line 0+0 `in.txt`\n"
                      "%define main _main\n%define scanf _scanf\n%define printf _printf\n%define putchar _putchar\n"
                      "%line 1+0\n"
                      "%line 0+0\n"
                      "segment .data\n"
                      "\tglob1 dd 0\n"
                      "\tglob2 dd 0\n"
                      "segment .text\n"
                      "\tglobal main, print_int, read_int, print_string, print_nl\n"
                      "\textern printf, scanf, putchar, _ExitProcess@4\n"
                      "%line 1+0\n"
                      "main:\n\tpush ebp\n\tmov ebp, esp\n" +
                          fixed + tail},
        PlacementCase{"LabelledMainInit", "INIT 0;\nJMC 1;\n", false, targetLinux,
                      "%line 1+0 `in.txt`\n"
                      "label_1:\n"
                      "%line 0+0\n"
                      "segment .data\n"
                      "segment .text\n"
                      "\tglobal main, print_int, read_int, print_string, print_nl\n"
                      "\textern printf, scanf, putchar, fflush\n"
                      "%line 1+0\n"
                      "main:\n\tpush ebp\n\tmov ebp, esp\n"
                      "%line 2+0\n"
                      "\tpop ebx\n\tmov eax, 0\n\tcmp ebx, eax\n\tje label_1\n" +
                          fixed + tail},
        PlacementCase{"EmptyInput", "", false, targetLinux, "%line 0+0 `in.txt`\n" + tail}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// The line numbers the statement directives name, in order.
std::vector<int> statementLines(const std::string& output) {
    std::vector<int> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("%line ")) continue;
        if (const int number = std::stoi(line.substr(6)); number != 0) lines.push_back(number);
    }
    return lines;
}

struct FileLineCase {
    const char* name;
    std::string input;
    std::vector<int> lines;
};

void PrintTo(const FileLineCase& c, std::ostream* os) { *os << c.name; }

class FileLines : public ::testing::TestWithParam<FileLineCase> {};

TEST_P(FileLines, AreTheLinesAnEditorShows) {
    for (const Reading reading : readings) {
        Translation t = translateWithLines(GetParam().input, false, targetLinux, reading);
        ASSERT_EQ(t.result, 0) << t.console;
        EXPECT_EQ(statementLines(t.output), GetParam().lines) << "read step " << reading.readStep;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileLines,
    ::testing::Values(
        FileLineCase{"EmptyLinesCount", "\n\nADD;\n\n\nSUB;\nMUL;\n", {3, 6, 7}},
        FileLineCase{"CarriageReturns", "ADD;\r\n\r\nSUB;\r\n", {1, 3}},
        FileLineCase{"LastLineWithoutLineFeed", "ADD;\n\nSUB;", {1, 3}},
        // The text of a line ends at a NUL, the line itself at its line feed.
        FileLineCase{"TextEndsAtNul", "ADD;\0junk\nSUB;\n"s, {1, 2}},
        FileLineCase{"LineOfNulOnly", "\0\nSUB;\n"s, {2}},
        // Both 255-byte pieces of a long line are statements of line 1.
        FileLineCase{"PiecesOfALongLine", "ADD" + std::string(250, ' ') + ";x" + "SUB;\nMUL;\n", {1, 1, 2}}),
    [](const ::testing::TestParamInfo<FileLineCase>& info) { return std::string(info.param.name); });

// The statements' own numbering, which labels and comparisons use, still
// passes over empty lines.
TEST(FileLines, LeaveTheCountedNumbersAlone) {
    Translation t = translateWithLines("\n\nEQ;\n\nJMC 3;\nADD;\n", false, targetLinux, readings[0]);
    ASSERT_EQ(t.result, 0) << t.console;
    EXPECT_EQ(t.output,
              "%line 3+0 `in.txt`\n\tpop ebx\n\tpop eax\n\tcmp eax, ebx\n\tje ltrue_1\n\tpush dword 1\n"
              "\tjmp lfalse_1\nltrue_1:\n\tpush dword 0\nlfalse_1:\n"
              "%line 5+0\n\tpop ebx\n\tmov eax, 0\n\tcmp ebx, eax\n\tje label_3\n"
              "%line 6+0\nlabel_3:\n" + add + fixed + tail);
}

// Without the directives, the routines' entry labels and their nops, and the
// runtime's clearing of the trap flag.
std::string withoutDebugLines(const std::string& output) {
    std::string kept;
    std::istringstream in(output);
    bool afterEntry = false;
    for (std::string line; std::getline(in, line);) {
        const bool dropped = line.starts_with("%line ") || line.ends_with(".entry:") ||
                             (afterEntry && line == "\tnop") || line == "and dword [esp], ~0x100";
        afterEntry = line.ends_with(".entry:");
        if (!dropped) kept += line + (in.eof() ? "" : "\n");
    }
    return kept;
}

// Every fixture program, for both targets, with and without the listing.
TEST(DebugOutput, IsThePlainOutputWithDirectivesAdded) {
    int compared = 0;
    for (const std::string& name : fixtures::fixtureNames()) {
        std::string file, error;
        fixtures::FixtureCase fixture;
        ASSERT_TRUE(fixtures::readWhole(fixtures::fixtureDir / (name + ".fixture"), file));
        ASSERT_TRUE(fixtures::parseFixture(file, fixture, error)) << name << ": " << error;
        for (const std::int32_t target : {targetLinux, targetWin32}) {
            for (const bool listing : {false, true}) {
                Translation plain = translateWithLines(fixture.program, listing, target, readings[0], false);
                Translation debug = translateWithLines(fixture.program, listing, target, readings[0]);
                EXPECT_EQ(debug.result, plain.result) << name;
                EXPECT_EQ(debug.console, plain.console) << name;
                EXPECT_EQ(withoutDebugLines(debug.output), plain.output) << name;
                if (!plain.output.empty()) {
                    EXPECT_NE(debug.output, plain.output) << name;
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 20);
}


// The current folder from the root, with "/" between its names, and the
// path of `name` in it.
std::string inCurrentFolder(const std::string& name) {
    return std::filesystem::current_path().generic_string() + "/" + name;
}

struct NameCase {
    const char* name;
    std::string input;
    std::string output;
    std::optional<std::string> named;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class InputNames : public ::testing::TestWithParam<NameCase> {};

// NASM has the debugger start from the output's folder: an input there, or
// below it, is named from there; any other from the root.
TEST_P(InputNames, AreGivenFromTheOutputsFolder) {
    const NameCase& c = GetParam();
    EXPECT_EQ(DebugLines::inputNameBeside(c.input, c.output), c.named);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputNames,
    ::testing::Values(NameCase{"SameFolder", "in.txt", "out.asm", "in.txt"},
                      NameCase{"InputBelow", "src/in.txt", "out.asm", "src/in.txt"},
                      NameCase{"OutputBelow", "in.txt", "build/out.asm", inCurrentFolder("in.txt")},
                      NameCase{"SideBySide", "src/in.txt", "build/out.asm", inCurrentFolder("src/in.txt")},
                      NameCase{"DotsAreResolved", "build/../src/./in.txt", "./out.asm", "src/in.txt"},
                      NameCase{"AbsoluteInputBeside", inCurrentFolder("in.txt"), "out.asm", "in.txt"},
                      NameCase{"AbsoluteOutput", "in.txt", inCurrentFolder("build/out.asm"), inCurrentFolder("in.txt")},
                      NameCase{"NameThatStartsLikeTheFolder", "buildx/in.txt", "build/../build/out.asm",
                               inCurrentFolder("buildx/in.txt")},
                      NameCase{"StandardInput", "-", "build/out.asm", "-"},
                      NameCase{"LineFeedCannotBeNamed", "in\n.txt", "out.asm", std::nullopt},
                      NameCase{"TabIsNamed", "in\t.txt", "out.asm", "in\t.txt"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// -exe's assembly is in a folder that goes: the input is named from the root.
TEST(InputNames, AbsoluteNameStartsAtTheRoot) {
    EXPECT_EQ(DebugLines::absoluteInputName("src/../in.txt"), inCurrentFolder("in.txt"));
    EXPECT_EQ(DebugLines::absoluteInputName("-"), "-");
    EXPECT_EQ(DebugLines::absoluteInputName("in\r.txt"), std::nullopt);
}

}  // namespace
}  // namespace quelbrin::testing
