// The command line as people type it: options anywhere, "--", -o, standard
// output as the output, the messages of -gnu beside the console's, and
// -Werror.

#include <gtest/gtest.h>
#include <regex.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "run_quelbrin.hpp"

namespace quelbrin::testing {
namespace {

// Runs the translator on small programs and checks standard output, standard error and the exit
// status separately, since the console form and the -gnu form of a message go to different
// streams. Failures go through one helper that runs the same arguments twice, plain and with -gnu,
// so a table row holds both texts side by side. Later tests cover warnings, -Werror and
// translation onto standard output. The last test sends the failure table and the warning programs
// through a pattern for the -gnu form, so a row added to that table is tried there too.
const std::string program = "INIT 0;\nJMP 0;\n";
const std::string badProgram = "FOO;\n";

// The text for an errno value comes from the C library and can differ between systems, so the
// expected messages ask for it instead of fixing one wording.
std::string reason(int error) { return std::strerror(error); }

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    // Expected standard output; `errors` is standard error. Both are compared whole, so a message
    // in the wrong stream fails the case.
    std::string console;
    std::string errors;
    int status;
    std::vector<std::string> filesAfter;  // besides in.txt and bad.txt
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

// Compares the folder's complete list of entries, not just the expected output, so a scratch file
// left behind or an output created by a refused run fails the case too.
TEST_P(Arguments, GiveTheirMessagesStatusAndFiles) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", program);
    writeFile(folder / "bad.txt", badProgram);
    const ArgumentCase& c = GetParam();
    const Outcome run = runQuelbrin(c.arguments, folder.path());
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.status, c.status);
    std::vector<std::string> expected = c.filesAfter;
    expected.insert(expected.end(), {"bad.txt", "in.txt"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf(folder.path()), expected);
    EXPECT_EQ(readFile(folder / "in.txt"), program);
}

const std::string done = "target is linux\n\ndone\n";

// An empty list of files means that the run left no output. In PathTooMany sum.txt does not exist,
// yet the complaint is about the surplus argument: arguments are judged before a file is opened.
// FailedRunToStandardOutput gets its message in the -gnu form on standard error without giving
// -gnu, because standard output is kept for the translation.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Arguments,
    ::testing::Values(
        ArgumentCase{"OptionFirst", {"-win32", "in.txt", "out.asm"}, "target is win32\n\ndone\n", "", 0, {"out.asm"}},
        ArgumentCase{"OptionBetween", {"in.txt", "-win32", "out.asm"}, "target is win32\n\ndone\n", "", 0, {"out.asm"}},
        ArgumentCase{"OutputByO", {"in.txt", "-o", "out.asm"}, done, "", 0, {"out.asm"}},
        ArgumentCase{"OFirst", {"-o", "out.asm", "in.txt"}, done, "", 0, {"out.asm"}},
        ArgumentCase{"OTakesAWordLikeAnOption", {"in.txt", "-o", "-i"}, done, "", 0, {"-i"}},
        ArgumentCase{"DashDashEndsOptions", {"--", "in.txt", "out.asm"}, done, "", 0, {"out.asm"}},
        ArgumentCase{"AfterDashDashAnOptionIsAPath", {"-i", "--", "-win32", "out.asm"},
                     "could not read input file\n",
                     "quelbrin: note: cannot open '-win32' for reading: " + reason(ENOENT) + "\n", 1, {}},
        ArgumentCase{"SwappedLetters", {"in.txt", "out.asm", "-wran"},
                     "error: unknown option '-wran' (did you mean '-warn'?)\n", "", 2, {}},
        ArgumentCase{"AnotherCase", {"in.txt", "out.asm", "-EXE"},
                     "error: unknown option '-EXE' (did you mean '-exe'?)\n", "", 2, {}},
        ArgumentCase{"CapitalW", {"in.txt", "out.asm", "-exe", "-Win32"},
                     "error: unknown option '-Win32' (did you mean '-win32'?)\n", "", 2, {}},
        ArgumentCase{"DoubledDash", {"in.txt", "out.asm", "--exe"},
                     "error: unknown option '--exe' (did you mean '-exe'?)\n", "", 2, {}},
        ArgumentCase{"OneLetterOff", {"in.txt", "out.asm", "-wern"},
                     "error: unknown option '-wern' (did you mean '-warn'?)\n", "", 2, {}},
        ArgumentCase{"OneLetterMore", {"in.txt", "out.asm", "-Werrors"},
                     "error: unknown option '-Werrors' (did you mean '-Werror'?)\n", "", 2, {}},
        // A short option is too near every other to guess.
        ArgumentCase{"FarFromAny", {"in.txt", "out.asm", "-x"}, "error: unknown option '-x'\n", "", 2, {}},
        ArgumentCase{"FirstErrorOnly", {"-x", "in.txt", "out.asm", "extra", "-y"}, "error: unknown option '-x'\n", "",
                     2, {}},
        ArgumentCase{"PathTooMany", {"sum.txt", "-o", "sum", "extra"}, "error: unexpected argument 'extra'\n", "", 2,
                     {}},
        ArgumentCase{"ThirdPath", {"in.txt", "out.asm", "sum"}, "error: unexpected argument 'sum'\n", "", 2, {}},
        ArgumentCase{"ONeedsAPath", {"in.txt", "out.asm", "-o"}, "error: -o needs a path\n", "", 2, {}},
        ArgumentCase{"OTwice", {"in.txt", "-o", "a.asm", "-o", "b.asm"}, "error: -o given twice\n", "", 2, {}},
        ArgumentCase{"TraceWithoutRun", {"in.txt", "out.asm", "-trace"}, "error: -trace goes only with -run\n", "", 2,
                     {}},
        ArgumentCase{"StepsWithoutRun", {"in.txt", "out.asm", "-steps", "5"}, "error: -steps goes only with -run\n", "",
                     2, {}},
        ArgumentCase{"TooFewWithO", {"-o", "out.asm"},
                     "quelbrin: translates stack-machine code into 32-bit x86 assembly for NASM\n"
                     "Copyright (c) 2026 the quelbrin developers.\n"
                     "Free software under the MIT License; see the LICENSE file.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n"
                     "usage: quelbrin (input) (output) [-i] [-elf/-win32]\n"
                     "too few arguments\n",
                     "quelbrin: note: see quelbrin --help for every option\n", 2, {}},
        ArgumentCase{"GnuUsageError", {"-gnu", "in.txt", "out.asm", "-x"}, "", "quelbrin: error: unknown option '-x'\n",
                     2, {}},
        ArgumentCase{"GnuTooFew", {"in.txt", "-gnu"}, "",
                     "quelbrin: error: too few arguments\nquelbrin: note: see quelbrin --help for every option\n", 2, {}},
        ArgumentCase{"GnuDoneSaysNothing", {"in.txt", "out.asm", "-gnu"}, "", "", 0, {"out.asm"}},
        // Standard input is the null device here: an empty program.
        ArgumentCase{"DashInput", {"-", "out.asm"}, done, "", 0, {"out.asm"}},
        ArgumentCase{"FailedRunToStandardOutput", {"bad.txt", "-"}, "", "bad.txt:1:1: error: unknown mnemonic 'FOO'\n",
                     1, {}},
        ArgumentCase{"ProgramToStandardOutput", {"in.txt", "-o", "-", "-exe"}, "",
                     "quelbrin: error: -exe makes a program, which cannot go to standard output\n", 1, {}}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// Runs `arguments` without and with -gnu: each fails, the first with
// `console` on standard output and `notes` on standard error, the second
// with `gnu` alone on standard error.
void expectBothForms(std::vector<std::string> arguments, const std::filesystem::path& folder,
                     const std::string& console, const std::string& notes, const std::string& gnu,
                     const RunSetup& setup = {}) {
    // -gnu is added at the end, so `arguments` must not contain "--", after which it would be read
    // as a path, nor end in an option that takes a word. Both runs share the folder, and the
    // second meets whatever the first left there.
    const Outcome plain = runQuelbrin(arguments, folder, setup);
    EXPECT_EQ(plain.console, console);
    EXPECT_EQ(plain.errors, notes);
    EXPECT_EQ(plain.status, 1);
    arguments.push_back("-gnu");
    const Outcome tools = runQuelbrin(arguments, folder, setup);
    EXPECT_EQ(tools.console, "");
    EXPECT_EQ(tools.errors, gnu);
    EXPECT_EQ(tools.status, 1);
}

// Each failure of a statement in its two forms: the console's, and the line
// of -gnu with the editor's line, the byte column and the cause, which the
// console form gives as a note on standard error.
struct FailureCase {
    const char* name;
    std::string program;
    std::string console;  // between "target is linux\n" and "\nfailed\n"
    std::string gnu;      // after "p.txt:"
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Registered by the instantiation below as Statements/Failures. The plain TEST(Failures, ...)
// tests further down do not derive from this class and form a suite of their own.
class Failures : public ::testing::TestWithParam<FailureCase> {};

// The note is the -gnu text without its "error: ", so "3:1: error: JMC needs a target" becomes
// "quelbrin: note: 3:1: JMC needs a target". The numbers can differ within one case: the console
// counts statements and skips empty lines, while -gnu gives the line of the file.
TEST_P(Failures, AreToldInBothForms) {
    TemporaryFolder folder;
    const FailureCase& c = GetParam();
    writeFile(folder / "p.txt", c.program);
    std::string note = c.gnu;
    // Removes the 7 characters of "error: ". A row's `gnu` must contain them, since erase throws
    // std::out_of_range when find returns npos.
    note.erase(note.find("error: "), 7);
    expectBothForms({"p.txt", "out.asm"}, folder.path(), "target is linux\n" + c.console + "\nfailed\n",
                    "quelbrin: note: " + note + "\n", "p.txt:" + c.gnu + "\n");
}

// A line of 255 bytes, the most a piece holds, that ends in ';'.
const std::string fullPiece = "LIT 0" + std::string(249, ' ') + ";";
// Six bytes of statement and 249 blanks make 255 bytes again, but this piece ends in a blank. What
// follows on the line starts at byte 256, the column LongLine expects.
const std::string cutPiece = "LIT 0;" + std::string(249, ' ');

// Columns count bytes from 1: BlankAfterSemicolon points at byte 7, just past the six bytes of
// "LIT 0;", and NumberTooWide at byte 6, after "INIT ". The console echoes the statement with its
// last byte, so a line that does not end in ';' carries its line feed into the quotes. LongLine's
// console text ends without a line feed because the echoed piece was cut before one.
const FailureCase failureCases[] = {
    {"UnknownMnemonicAfterAnEmptyLine", "INIT 0;\n\nLAOD(GLOBAL,2);\n",
     "error: unable to translate line 2: LAOD(GLOBAL,2);\n", "3:1: error: unknown mnemonic 'LAOD' (did you mean 'LOAD'?)"},
    {"IndentedMnemonic", "INIT 0;\n\n\n   laod 1;\n", "error: unable to translate line 2:    LAOD 1;\n",
     "4:4: error: unknown mnemonic 'LAOD' (did you mean 'LOAD'?)"},
    {"CrLfLines", "INIT 0;\r\n\r\nJMC;\r\n", "error: invalid opcode 'JMC'\nerror: unable to translate line 2: JMC;\n",
     "3:1: error: JMC needs a target"},
    {"Tab", "INIT 0;\nLIT\t0;\n", "error: unable to translate line 2: LIT\t0;\n",
     "2:4: error: a tab is not a separator"},
    {"ByteOrderMark", "\xEF\xBB\xBFINIT 0;\n", "error: unable to translate line 1: \xEF\xBB\xBFINIT 0;\n",
     "1:1: error: the file starts with a UTF-8 byte order mark"},
    {"BlankAfterSemicolon", "INIT 0;\nLIT 0; \n",
     "error: invalid opcode 'LIT 0; \n' (missing ';' ?)\nerror: unable to translate line 2: LIT 0; \n",
     "2:7: error: text after ';'"},
    {"NoSemicolon", "INIT 0;\nLIT 0\n",
     "error: invalid opcode 'LIT 0\n' (missing ';' ?)\nerror: unable to translate line 2: LIT 0\n",
     "2:6: error: no ';' at the end of the statement"},
    {"LongLine", "INIT 0;\n" + cutPiece + "x;\n",
     "error: invalid opcode '" + cutPiece + "' (missing ';' ?)\nerror: unable to translate line 2: " + cutPiece,
     "2:256: error: the line is longer than 255 bytes"},
    // The second piece of editor line 2 is counted line 3; its columns go on.
    {"SecondPieceOfALongLine", "INIT 0;\n" + fullPiece + "FOO;\n", "error: unable to translate line 3: FOO;\n",
     "2:256: error: unknown mnemonic 'FOO'"},
    // Editor line 3 is counted line 4; its columns start again.
    {"LineAfterALongLine", "INIT 0;\n" + fullPiece + "LIT 0;\nFOO;\n", "error: unable to translate line 4: FOO;\n",
     "3:1: error: unknown mnemonic 'FOO'"},
    {"TooManyOperands", "INIT 0;\nADD 1,2,3;\n",
     "error: invalid opcode 'ADD'\nerror: unable to translate line 2: ADD 1,2,3;\n",
     "2:1: error: ADD takes at most two operands, which it ignores"},
    {"OneOperandTooMany", "INIT 0;\n  JMC 1 2;\n",
     "error: invalid opcode '  JMC'\nerror: unable to translate line 2:   JMC 1 2;\n",
     "2:3: error: JMC takes one operand"},
    {"NumberTooWide", "INIT 99999999999;\n",
     "error: number out of range '99999999999'\nerror: unable to translate line 1: INIT 99999999999;\n",
     "1:6: error: the number '99999999999' does not fit in 32 bits"},
    {"NoMnemonic", "INIT 0;\n ;\n", "error: unable to translate line 2:  ;\n", "2:1: error: no mnemonic before ';'"},
    {"CommentLine", "INIT 0;\n\n  // the sum\n",
     "error: invalid opcode '  // THE SUM\n' (missing ';' ?)\nerror: unable to translate line 2:   // THE SUM\n",
     "3:3: error: there are no comments: every line that is not empty is a statement"},
    {"SwappedLettersOfAShortMnemonic", "INIT 0;\nLIT 1;\nLIT 2;\nEL;\n", "error: unable to translate line 4: EL;\n",
     "4:1: error: unknown mnemonic 'EL' (did you mean 'LE'?)"},
};

INSTANTIATE_TEST_SUITE_P(Statements, Failures, ::testing::ValuesIn(failureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

// With -gnu and with -warn, every line that cannot be translated is named,
// twenty of them and then how many more; the console form alone stops at
// the first, as its text says.
TEST(Failures, AreAllNamedUnderGnuAndWarn) {
    TemporaryFolder folder;
    std::string program = "INIT 0;\n";
    for (int line = 2; line <= 23; ++line) program += "FOO;\n";
    writeFile(folder / "p.txt", program);
    std::string gnu, console, notes;
    for (int line = 2; line <= 21; ++line) {
        gnu += "p.txt:" + std::to_string(line) + ":1: error: unknown mnemonic 'FOO'\n";
        console += "error: unable to translate line " + std::to_string(line) + ": FOO;\n";
        notes += "quelbrin: note: " + std::to_string(line) + ":1: unknown mnemonic 'FOO'\n";
    }
    const Outcome tools = runQuelbrin({"p.txt", "out.asm", "-gnu"}, folder.path());
    // Under -gnu the closing note goes to standard error with the errors; under -warn it belongs
    // to the console text, and standard error holds just the causes.
    EXPECT_EQ(tools.errors, gnu + "quelbrin: note: 2 more lines cannot be translated\n");
    EXPECT_EQ(tools.status, 1);
    const Outcome warned = runQuelbrin({"p.txt", "out.asm", "-warn"}, folder.path());
    EXPECT_EQ(warned.console, "target is linux\n" + console + "note: 2 more lines cannot be translated\n\nfailed\n");
    EXPECT_EQ(warned.errors, notes);
    const Outcome plain = runQuelbrin({"p.txt", "out.asm"}, folder.path());
    EXPECT_EQ(plain.console, "target is linux\nerror: unable to translate line 2: FOO;\n\nfailed\n");
    EXPECT_EQ(plain.errors, "quelbrin: note: 2:1: unknown mnemonic 'FOO'\n");
}

// After a failed line the check judges nothing more, so a program whose
// first line fails (its main program would start at line 2) is named line by line
// under -warn and -run alike.
TEST(Failures, LeaveTheCheckNothingToJudge) {
    TemporaryFolder folder;
    writeFile(folder / "p.txt", "FOO;\nLIT 1;\nINIT 0;\nBAR;\nRET 0;\n");
    const Outcome warned = runQuelbrin({"p.txt", "out.asm", "-warn"}, folder.path());
    EXPECT_EQ(warned.console, "target is linux\nerror: unable to translate line 1: FOO;\n"
                              "error: unable to translate line 4: BAR;\n\nfailed\n");
    EXPECT_EQ(warned.errors, "quelbrin: note: 1:1: unknown mnemonic 'FOO'\nquelbrin: note: 4:1: unknown mnemonic 'BAR'\n");
    // -run takes no output path and reports in the -gnu form on standard error even without -gnu.
    const Outcome ran = runQuelbrin({"p.txt", "-run"}, folder.path());
    EXPECT_EQ(ran.errors, "p.txt:1:1: error: unknown mnemonic 'FOO'\np.txt:4:1: error: unknown mnemonic 'BAR'\n");
    EXPECT_EQ(ran.status, 1);
}

// Files that cannot be used, and the failures of -g and -exe, in both
// forms. A file's reason is the system's own; the commands of -exe are
// replaced by ones that fail or cannot be found.
struct RunCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* assembler;  // QUELBRIN_LINUX_ASSEMBLER, if set
    std::string console;
    std::string gnu;
    bool noted = false;  // the console form adds the -gnu text as a note: it names a path
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunFailures : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunFailures, AreToldInBothForms) {
    TemporaryFolder folder;
    writeFile(folder / "p.txt", program);
    // Linux allows a line feed in a file name. InputPathUnnamable uses this file, whose path -g
    // refuses to put into debug information.
    writeFile(folder / "line\nfeed.txt", program);
    writeFile(folder / "nomain.txt", "LIT 1;\n\nCALL 9;\n");
    std::filesystem::create_directory(folder / "adir");
    const RunCase& c = GetParam();
    // The lambda copies the pointer, so it keeps no reference to `c`. The last argument of setenv,
    // 1, replaces a value the variable already has, so an assembler named by a case wins over one
    // set in the developer's environment.
    const RunSetup setup{false, [assembler = c.assembler] {
                             if (assembler) ::setenv("QUELBRIN_LINUX_ASSEMBLER", assembler, 1);
                         }};
    // Here the word is replaced in place: "quelbrin: error: './p.txt' is the input file" is
    // expected as "quelbrin: note: './p.txt' is the input file". When `noted` is false, the
    // console run must leave standard error empty.
    std::string note = c.noted ? c.gnu : "";
    if (c.noted) note.replace(note.find("error: "), 7, "note: ");
    expectBothForms(c.arguments, folder.path(), c.console, note, c.gnu, setup);
}

// Paths that cannot be opened fail before the target line is printed, so their console text is a
// single line. FullDevice gets further: /dev/full opens, and ENOSPC comes from writing.
INSTANTIATE_TEST_SUITE_P(
    Files, RunFailures,
    ::testing::Values(
        RunCase{"MissingInput", {"x.txt", "out.asm"}, nullptr, "could not read input file\n",
                 "quelbrin: error: cannot open 'x.txt' for reading: " + reason(ENOENT) + "\n", true},
        RunCase{"FolderInput", {"adir", "out.asm"}, nullptr, "could not read input file\n",
                 "quelbrin: error: cannot open 'adir' for reading: " + reason(EISDIR) + "\n", true},
        RunCase{"MissingFolder", {"p.txt", "nowhere/out.asm"}, nullptr, "could not open output file\n",
                 "quelbrin: error: cannot open 'nowhere/out.asm' for writing: " + reason(ENOENT) + "\n", true},
        RunCase{"FolderOutput", {"p.txt", "adir"}, nullptr, "could not open output file\n",
                 "quelbrin: error: cannot open 'adir' for writing: " + reason(EISDIR) + "\n", true},
        // Nothing failed to say why: the path names no regular file.
        RunCase{"ProgramOverADevice", {"p.txt", "/dev/null", "-exe"}, nullptr, "could not open output file\n",
                "quelbrin: error: cannot open '/dev/null' for writing\n", true},
        RunCase{"SameFile", {"p.txt", "./p.txt"}, nullptr, "input and output are the same file\n",
                 "quelbrin: error: './p.txt' is the input file\n", true},
        RunCase{"FullDevice", {"p.txt", "/dev/full"}, nullptr,
                "target is linux\nerror: could not write output file\n\nfailed\n",
                 "quelbrin: error: cannot write '/dev/full': " + reason(ENOSPC) + "\n", true}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The standard command `false` starts and exits with a nonzero status, which gives AssemblerFails
// a command that runs and fails; AssemblerMissing names a path that cannot be run. The first
// message still says nasm, while the second names the command that was tried.
INSTANTIATE_TEST_SUITE_P(
    Builds, RunFailures,
    ::testing::Values(
        RunCase{"InputPathUnnamable", {"line\nfeed.txt", "out.asm", "-g"}, nullptr,
                  "target is linux\nerror: the input path cannot be named in debug information\n\nfailed\n",
                  "quelbrin: error: the input path cannot be named in debug information\n"},
        // Refused before the assembler runs; the empty line moves the call.
        RunCase{"UnassemblableProgram", {"nomain.txt", "prog", "-exe"}, nullptr,
                "target is linux\nerror: the program has no main\nerror: line 2: func_9 is not defined\n\nfailed\n",
                "nomain.txt:1:1: error: the program has no main\nnomain.txt:3:6: error: func_9 is not defined\n"},
        RunCase{"AssemblerFails", {"p.txt", "prog", "-exe"}, "false",
                  "target is linux\nerror: nasm failed\n\nfailed\n", "quelbrin: error: nasm failed\n"},
        RunCase{"AssemblerMissing", {"p.txt", "prog", "-exe"}, "/nowhere/nasm",
                  "target is linux\nerror: could not run /nowhere/nasm; install it (Debian: apt-get install nasm)\n"
                  "\nfailed\n",
                  "quelbrin: error: could not run /nowhere/nasm; install it (Debian: apt-get install nasm)\n"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Empty lines move the editor's lines away from the counted ones; the
// warnings name both where they name a statement.
const std::string warnedProgram = "INIT 0;\nJMP 0;\n\nINIT 0;\n\nJMC 1;\nLIT abc;\n\nINIT 0;\nRET 0;\n";

TEST(GnuWarnings, NameEditorLines) {
    TemporaryFolder folder;
    writeFile(folder / "w.txt", warnedProgram);
    const Outcome run = runQuelbrin({"-gnu", "-warn", "w.txt", "out.asm"}, folder.path());
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(run.errors,
              "w.txt:6:1: warning: JMC takes more values than the stack holds\n"
              "w.txt:6:5: warning: the jump to line 1 leaves the routine\n"
              "w.txt:7:1: warning: the routine of statement 3 (editor line 4) runs on into the routine of "
              "statement 6 (editor line 9)\n"
              "w.txt:7:5: warning: abc is not defined\n");
    EXPECT_EQ(run.status, 0);
}

const std::string stoppingProgram = "INIT 1;\n\nLIT 0;\nLIT 0;\nDIV;\nJMP 3;\n";
const std::string callingProgram =
    "INIT 1;\nLIT 1;\nPUSH;\nCALL 7;\nSTORE(GLOBAL,1);\nJMP 0;\n\nINIT 0;\nLOAD(LOCAL,-3);\nSTORE(LOCAL,-4);\nRET 0;\n";

TEST(GnuWarnings, AndNotesNameTheStatementsTheyNameByLine) {
    TemporaryFolder folder;
    writeFile(folder / "stops.txt", stoppingProgram);
    writeFile(folder / "calls.txt", callingProgram);
    Outcome run = runQuelbrin({"-gnu", "-warn", "stops.txt", "out.asm"}, folder.path());
    EXPECT_EQ(run.errors,
              "stops.txt:5:1: warning: DIV divides by 0, which stops the program\n"
              "stops.txt:6:5: warning: JMP 3 ends the program, as every JMP of the main program does; "
              "to go to statement 3 (editor line 4), write LIT 0; JMC 3;\n");
    run = runQuelbrin({"-gnu", "-warn", "calls.txt", "out.asm"}, folder.path());
    EXPECT_EQ(run.errors,
              "calls.txt:5:1: warning: STORE takes more values than the stack holds\n"
              "calls.txt:4:6: note: CALL 7 (editor line 8) leaves no result words: push 2 (LIT 0; each) before the "
              "arguments\n");
}

// The second piece of editor line 2 starts at its byte 256, and its operand
// four bytes on.
TEST(GnuWarnings, OnAPieceOfALongLinePointIntoIt) {
    TemporaryFolder folder;
    // The closing JMP 0 ends the main program, so no warning about running past its end joins the
    // expected one. Bytes 256 to 259 are "LIT ", which puts abc at 260.
    writeFile(folder / "w.txt", "INIT 0;\n" + fullPiece + "LIT abc;\nJMP 0;\n");
    const Outcome run = runQuelbrin({"-gnu", "-warn", "w.txt", "out.asm"}, folder.path());
    EXPECT_EQ(run.errors, "w.txt:2:260: warning: abc is not defined\n");
}

TEST(GnuWarnings, AboutTheWholeProgramNameItsFirstLine) {
    TemporaryFolder folder;
    writeFile(folder / "w.txt", "\nLIT 1;\n");
    const Outcome run = runQuelbrin({"-gnu", "-warn", "w.txt", "out.asm"}, folder.path());
    EXPECT_EQ(run.errors,
              "w.txt:1:1: warning: the program has no main\n"
              "w.txt:2:1: warning: the main program runs past the end of the program\n");
}

// The console form names a counted line's editor line where it differs.
const std::string warnings =
    "warning: line 4 (editor line 6): JMC takes more values than the stack holds\n"
    "warning: line 4 (editor line 6): the jump to line 1 leaves the routine\n"
    "warning: line 5 (editor line 7): the routine of line 3 (editor line 4) runs on into the routine of line 6 "
    "(editor line 9)\n"
    "warning: line 5 (editor line 7): abc is not defined\n";
const std::string fatalWarnings = "error: warnings are treated as errors (-Werror)\n";

// All warnings are printed, then the run fails and the old output stays.
TEST(WarningsAsErrors, FailTheRunAndKeepTheOldOutput) {
    // -Werror is given without -warn, so it has to switch the check on by itself. The old output
    // holds a text that is no translation, which tells an untouched file from a rewritten one.
    TemporaryFolder folder;
    writeFile(folder / "w.txt", warnedProgram);
    writeFile(folder / "clean.txt", program);
    writeFile(folder / "out.asm", "old\n");
    Outcome run = runQuelbrin({"w.txt", "out.asm", "-Werror"}, folder.path());
    EXPECT_EQ(run.console, "target is linux\n" + warnings + fatalWarnings + "\nfailed\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(folder / "out.asm"), "old\n");

    run = runQuelbrin({"clean.txt", "out.asm", "-Werror"}, folder.path());
    EXPECT_EQ(run.console, "target is linux\n\ndone\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(readFile(folder / "out.asm"), "old\n");
}

// Before anything is assembled: no command runs, and no program is made.
TEST(WarningsAsErrors, MakeNoProgram) {
    TemporaryFolder folder;
    writeFile(folder / "w.txt", warnedProgram);
    const Outcome run = runQuelbrin({"-exe", "-Werror", "w.txt", "prog"}, folder.path());
    EXPECT_EQ(run.console, "target is linux\n" + warnings + fatalWarnings + "\nfailed\n");
    EXPECT_EQ(run.status, 1);
    // Neither prog nor an intermediate file may remain beside the source.
    EXPECT_EQ(entriesOf(folder.path()), std::vector<std::string>{"w.txt"});
}

// Beyond what memory holds, the translation waits in a scratch file; on the
// pipe it is the file translation, byte for byte.
TEST(StandardOutput, GetsTheFileTranslation) {
    TemporaryFolder folder;
    std::string large = "INIT 1;\n";
    // The texts a WRITE puts before its value already take 37 bytes, and 200000 times 37 is
    // 7400000, well above the 4194304 bytes asked for below.
    for (int line = 0; line < 200000; ++line) large += "LOAD(GLOBAL,1);\nWRITE(GLOBAL,1);\n";
    large += "JMP 0;\n";
    writeFile(folder / "large.txt", large);
    ASSERT_EQ(runQuelbrin({"large.txt", "large.asm", "-i"}, folder.path()).status, 0);
    const std::string translation = readFile(folder / "large.asm");
    // Guards the premise of the test: a much smaller translation could fit in memory, and the
    // comparison below would no longer involve the scratch file.
    ASSERT_GT(translation.size(), 4u * 1024 * 1024);
    for (const char* output : {"-", "/dev/stdout"}) {
        const Outcome run = runQuelbrin({"-i", "large.txt", "-o", output}, folder.path());
        EXPECT_EQ(run.status, 0) << output;
        // EXPECT_TRUE is used because EXPECT_EQ would print both texts, several megabytes each, on
        // a mismatch. Equality also shows that no target line or "done" was mixed into the
        // translation.
        EXPECT_TRUE(run.console == translation) << output;
        EXPECT_EQ(run.errors, "") << output;
    }
}

// Standard output that is the input file (a shell's >>) is refused, as an
// output path naming the input is: the source stays as it was.
TEST(StandardOutput, ThatIsTheInputIsRefused) {
    TemporaryFolder folder;
    writeFile(folder / "p.txt", program);
    // Does what a shell does for >>: opens the file for appending and makes it descriptor 1. The
    // path is relative, so this has to run with the test's folder as the working directory.
    const auto appendToInput = [] { ::dup2(::open("p.txt", O_WRONLY | O_APPEND), 1); };
    for (const std::string output : {"-", "/dev/stdout"}) {
        const Outcome run = runQuelbrin({"p.txt", output}, folder.path(), {false, appendToInput});
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_EQ(run.errors, "quelbrin: error: '" + output + "' is the input file\n") << output;
        // Unchanged bytes also show that no message went to standard output, where it would have
        // been appended to the source.
        EXPECT_EQ(readFile(folder / "p.txt"), program) << output;
    }
}

// Every line of -gnu has the form tools read, a path with a drive letter
// and a colon in it too.
TEST(GnuForm, EveryLineHasThePlaceAndKind) {
    TemporaryFolder folder;
    // On Linux "C:" is an ordinary folder name, which gives paths of the drive-letter shape.
    std::filesystem::create_directory(folder / "C:");
    regex_t form;
    // The .+ may itself take in colons, so "C:/p.txt:3:1: error: " matches with C:/p.txt as the
    // path and 3 and 1 as the numbers. Messages without a place in a file match through the other
    // branch, "quelbrin".
    ASSERT_EQ(::regcomp(&form, "^(.+:[0-9]+:[0-9]+|quelbrin): (error|warning|note): ", REG_EXTENDED | REG_NOSUB), 0);
    std::size_t lines = 0;
    const auto check = [&](const std::string& path, const std::string& programText,
                           std::vector<std::string> arguments) {
        writeFile(folder / path, programText);
        arguments.insert(arguments.end(), {"-gnu", path, "out.asm"});
        const Outcome run = runQuelbrin(arguments, folder.path());
        std::istringstream text(run.errors);
        // Adds each line to the total checked at the end. std::getline yields no extra empty line
        // after the final line feed, so the pattern is not tried on one.
        for (std::string line; std::getline(text, line); ++lines) {
            EXPECT_EQ(::regexec(&form, line.c_str(), 0, nullptr, 0), 0) << line;
        }
    };
    for (const FailureCase& c : failureCases) check("C:/p.txt", c.program, {});
    check("C:/w.txt", warnedProgram, {"-warn"});
    check("C:/stops.txt", stoppingProgram, {"-warn"});
    check("C:/calls.txt", callingProgram, {"-warn"});
    check("p.txt", program, {"-x"});
    check("p.txt", program, {"-exe", "-o", "-"});
    ::regfree(&form);
    // Without a lower bound the test would pass if nothing were printed. The failure rows give at
    // least one line each and the warning programs 4, 2 and 2 more, so the bound leaves some room,
    // and a new row raises it through std::size.
    EXPECT_GE(lines, std::size(failureCases) + 6);
}

}  // namespace
}  // namespace quelbrin::testing
