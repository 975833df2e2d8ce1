// Hostile inputs and paths through the built executable: each gets its clear
// message and exit status, and no file is touched that the user did not name
// as the output.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "expected_output.hpp"
#include "run_quelbrin.hpp"

namespace quelbrin::testing {
namespace {

namespace fs = std::filesystem;

const std::string addText = "\tpop eax\n\tpop ebx\n\tadd ebx, eax\n\tpush ebx\n";

// The longest piece of a line read at once.
constexpr std::size_t piece = 255;

std::string repeated(const std::string& text, std::size_t times) {
    std::string all;
    all.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) all += text;
    return all;
}

// Both passes upper-case every byte of a line but its last.
std::string upperCasedButLast(std::string line) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
    }
    return line;
}

std::string missingTerminatorOnLine1(const std::string& line) {
    return "target is linux\nerror: invalid opcode '" + line + "' (missing ';' ?)\n" +
           "error: unable to translate line 1: " + line + "\nfailed\n";
}

// 64 KiB of every byte value from a fixed seed, with two changes that keep the
// expected result simple: no J or j anywhere, so the pre-scan records
// nothing, and a first piece without line feed, NUL or terminator, so
// that line 1 is exactly the first 255 bytes and lacks its ";".
std::string randomBytes() {
    std::mt19937 generator(20261222);
    std::string bytes(64 * 1024, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    for (char& byte : bytes) {
        if (byte == 'J' || byte == 'j') byte = '#';
    }
    for (std::size_t i = 0; i < piece; ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\0' || bytes[i] == ';') bytes[i] = '#';
    }
    return bytes;
}

// A 10 MiB line with no line feed, made of 255-byte pieces that are each a
// statement: ADD, blanks and ";".
constexpr std::size_t longLinePieces = 10 * 1024 * 1024 / piece + 1;
std::string longLineOfStatements() { return repeated("ADD" + std::string(piece - 4, ' ') + ";", longLinePieces); }

std::string longLineOfJunk() { return std::string(10 * 1024 * 1024, 'x'); }

constexpr std::size_t million = 1000000;

// Each line from 3 on jumps to itself, so every one of them is a target.
std::string jumpsToDistinctLines() {
    std::string text = "INIT 0;\nINIT 0;\n";
    for (std::size_t line = 3; line < million + 3; ++line) text += "JMP " + std::to_string(line) + ";\n";
    return text;
}

std::string jumpsToDistinctLinesOutput() {
    std::string text = mainWithoutGlobals + routineOnLine2;
    for (std::size_t line = 3; line < million + 3; ++line) {
        const std::string number = std::to_string(line);
        text += "label_" + number + ":\n\tjmp label_" + number + "\n";
    }
    return text + runtime;
}

const std::string thirtyDigits = "123456789012345678901234567890";
// Thirty digits whose low 32 bits are 3: an operand value that wrapped would
// name line 3.
const std::string thirtyDigitsNamingLine3 = "100000000000000000001610612739";

const std::string program = "INIT 0;\nJMP 0;\n";

enum class Output {
    absent,     // out.asm is not created
    exact,      // out.asm holds exactly the expected text
    elsewhere,  // the output path is outside the folder
};

struct HostileCase {
    const char* name;
    std::function<std::string()> input;  // the bytes of in.txt
    std::vector<std::string> arguments;
    std::function<std::string()> console;
    int status;
    Output output;
    std::function<std::string()> expectedOutput = [] { return std::string(); };
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::function<std::string()> text(std::string value) {
    return [value] { return value; };
}

const std::vector<std::string> plainRun{"in.txt", "out.asm"};

const HostileCase hostileCases[] = {
    {"EmptyFile", text(""), plainRun, text("target is linux\n\ndone\n"), 0, Output::exact, text(runtime)},
    {"OnlyBlankLines", text("\n\n\n\n\n"), plainRun, text("target is linux\n\ndone\n"), 0, Output::exact,
     text(runtime)},
    {"RandomBytes", randomBytes, plainRun,
     [] { return missingTerminatorOnLine1(upperCasedButLast(randomBytes().substr(0, piece))); }, 1,
     Output::absent},
    // Every piece begins with NUL, so every line reads as empty and is skipped.
    {"OnlyNulBytes", text(std::string(4096, '\0')), plainRun, text("target is linux\n\ndone\n"), 0,
     Output::exact, text(runtime)},
    // The first line would be counted, and fail, if its text did not end at
    // its first byte; the third line ends before its ";".
    {"NulBytesEndTheLine", text(std::string("\0XJMPX\nINIT 0;\nLIT 1\0;\n", 23)), plainRun,
     text("target is linux\nerror: invalid opcode 'LIT 1' (missing ';' ?)\n"
          "error: unable to translate line 2: LIT 1\nfailed\n"),
     1, Output::absent},
    {"BytesAbove127AsMnemonic", text("\xff\xfe\x80;\n"), plainRun,
     text("target is linux\nerror: unable to translate line 1: \xff\xfe\x80;\n\nfailed\n"), 1, Output::absent},
    {"BytesAbove127AsConstant", text("INIT 0;\nLIT \xe9\xff;\nJMP 0;\n"), plainRun,
     text("target is linux\n\ndone\n"), 0, Output::exact,
     text(mainWithoutGlobals + "\tpush dword \xe9\xff\n" + linuxExit + runtime)},
    {"TenMegabyteLineOfStatements", longLineOfStatements, plainRun, text("target is linux\n\ndone\n"), 0,
     Output::exact, [] { return repeated(addText, longLinePieces) + runtime; }},
    {"TenMegabyteLineOfJunk", longLineOfJunk, plainRun,
     text(missingTerminatorOnLine1(std::string(piece - 1, 'X') + "x")), 1, Output::absent},
    {"MillionBlankLines", [] { return std::string(million, '\n') + "INIT 0;\nJMP 0;"; }, plainRun,
     text("target is linux\n\ndone\n"), 0, Output::exact, text(mainWithoutGlobals + linuxExit + runtime)},
    // The label list holds a million entries of 1; line 1 is labelled once.
    {"MillionJumpsToOneLine", [] { return "INIT 0;\nINIT 0;\n" + repeated("JMP 1;\n", million); }, plainRun,
     text("target is linux\n\ndone\n"), 0, Output::exact,
     [] {
         return "label_1:\n" + mainWithoutGlobals + routineOnLine2 + repeated("\tjmp label_1\n", million) +
                runtime;
     }},
    {"MillionJumpsToDistinctLines", jumpsToDistinctLines, plainRun, text("target is linux\n\ndone\n"), 0,
     Output::exact, jumpsToDistinctLinesOutput},
    // Without line feeds the file is one line; the carriage return before the
    // last byte is kept, and the statement has six tokens.
    {"CarriageReturnLineEnds", text("INIT 1;\rREAD(GLOBAL,1);\rJMP 0;\r"), plainRun,
     text("target is linux\nerror: invalid opcode 'INIT'\n"
          "error: unable to translate line 1: INIT 1;\rREAD(GLOBAL,1);\rJMP 0;\r\nfailed\n"),
     1, Output::absent},
    // A jump without a second piece names no target; the pass judges the line.
    {"FinalJumpWithoutLineFeed", text("INIT 0;\nJMP(0);"), plainRun, text("target is linux\n\ndone\n"), 0,
     Output::exact, text(mainWithoutGlobals + linuxExit + runtime)},
    {"JumpWithoutOperand", text("INIT 0;\n  JMP\nJMP 0;\n"), plainRun,
     text("target is linux\nerror: invalid opcode '  JMP\n' (missing ';' ?)\n"
          "error: unable to translate line 2:   JMP\n\nfailed\n"),
     1, Output::absent},
    {"DirectoryAsInput", text(program), {"adir", "out.asm"}, text("could not read input file\n"), 1,
     Output::absent},
    {"MissingInput", text(program), {"missing.txt", "out.asm"}, text("could not read input file\n"), 1,
     Output::absent},
    {"OutputInMissingFolder", text(program), {"in.txt", "nowhere/out.asm"}, text("could not open output file\n"),
     1, Output::absent},
    {"OutputIsDevFull", text(program), {"in.txt", "/dev/full"},
     text("target is linux\nerror: could not write output file\n\nfailed\n"), 1, Output::elsewhere},
    {"InputIsOutput", text(program), {"in.txt", "in.txt"}, text("input and output are the same file\n"), 1,
     Output::absent},
    {"OutputIsHardLinkToInput", text(program), {"in.txt", "hard.txt"},
     text("input and output are the same file\n"), 1, Output::absent},
    {"OutputIsSymbolicLinkToInput", text(program), {"in.txt", "soft.txt"},
     text("input and output are the same file\n"), 1, Output::absent},
    {"InputIsSymbolicLinkToOutput", text(program), {"soft.txt", "in.txt"},
     text("input and output are the same file\n"), 1, Output::absent},
    {"ThirtyDigitCount", text("INIT " + thirtyDigits + ";\n"), plainRun,
     text("target is linux\nerror: number out of range '" + thirtyDigits + "'\n" +
          "error: unable to translate line 1: INIT " + thirtyDigits + ";\n\nfailed\n"),
     1, Output::absent},
    {"ThirtyDigitNegativeCellOffset", text("INIT 0;\nINIT 0;\nLOAD(LOCAL,-" + thirtyDigitsNamingLine3 + ");\n"),
     plainRun,
     text("target is linux\nerror: number out of range '-" + thirtyDigitsNamingLine3 + "'\n" +
          "error: unable to translate line 3: LOAD(LOCAL,-" + thirtyDigitsNamingLine3 + ");\n\nfailed\n"),
     1, Output::absent},
    // Operands copied as text keep all their digits.
    {"ThirtyDigitTextOperands",
     text("INIT 0;\nLIT " + thirtyDigits + ";\nLOAD(GLOBAL," + thirtyDigits + ");\nJMP 0;\n"), plainRun,
     text("target is linux\n\ndone\n"), 0, Output::exact,
     text(mainWithoutGlobals + "\tpush dword " + thirtyDigits + "\n\tpush dword [glob" + thirtyDigits + "]\n" +
          linuxExit + runtime)},
    // The jump's target matches no line in the pre-scan, so line 3 gets no label.
    {"ThirtyDigitJumpTarget", text("INIT 0;\nINIT 0;\nJMP " + thirtyDigitsNamingLine3 + ";\n"), plainRun,
     text("target is linux\n\ndone\n"), 0, Output::exact,
     text(mainWithoutGlobals + routineOnLine2 + "\tjmp label_" + thirtyDigitsNamingLine3 + "\n" + runtime)},
};

// Every entry under `folder` but `except`: file contents, link targets, folders.
std::map<std::string, std::string> snapshot(const fs::path& folder, const std::string& except) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (name == except) continue;
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "folder";
        } else {
            entries[name] = readFile(entry.path());
        }
    }
    return entries;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, EndsWithItsMessageAndTouchesOnlyTheOutput) {
    const HostileCase& c = GetParam();
    TemporaryFolder folder;
    writeFile(folder / "in.txt", c.input());
    writeFile(folder / "other.txt", "left alone\n");
    fs::create_directory(folder / "adir");
    fs::create_hard_link(folder / "in.txt", folder / "hard.txt");
    fs::create_symlink("in.txt", folder / "soft.txt");
    const std::string written = c.output == Output::exact ? "out.asm" : "";
    const auto before = snapshot(folder.path(), written);

    Outcome run = runQuelbrin(c.arguments, folder.path());

    EXPECT_EQ(run.console, c.console());
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(snapshot(folder.path(), written) == before) << "a file not named as the output changed";
    if (c.output == Output::exact) {
        ASSERT_TRUE(fs::exists(folder / "out.asm"));
        const std::string output = readFile(folder / "out.asm");
        const std::string expected = c.expectedOutput();
        if (expected.size() < 4096) {
            EXPECT_EQ(output, expected);
        } else {
            EXPECT_TRUE(output == expected) << "out.asm differs (" << output.size() << " bytes, "
                                            << expected.size() << " expected)";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(hostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

// Root may write into a folder whatever its mode, so as root the read-only
// folder is /sys, where no one can create a file.
TEST(HostileOutputPath, ReadOnlyFolder) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", program);
    fs::create_directory(folder / "locked");
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    std::string output = "locked/out.asm";
    if (::geteuid() == 0) {
        output = "/sys/quelbrin-hostile-test.asm";
        int probe = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (probe >= 0) {
            ::close(probe);
            ::unlink(output.c_str());
            GTEST_SKIP() << "running as root and /sys accepts new files: no read-only folder to test with";
        }
    }
    const auto before = snapshot(folder.path(), "");

    Outcome run = runQuelbrin({"in.txt", output}, folder.path());

    EXPECT_EQ(run.console, "could not open output file\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(snapshot(folder.path(), "") == before);
    EXPECT_FALSE(fs::exists(fs::path(folder.path()) / output));
}

}  // namespace
}  // namespace quelbrin::testing
