// -exe through the executable, with stand-in commands written here as shell
// scripts and named by the environment variables: the commands and their
// arguments, what the console shows (their own messages included) when one
// is missing or fails, that the output appears only when all succeeded and
// nothing else is left behind, the signals the commands start with, and an
// interrupt while one runs.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run_quelbrin.hpp"

namespace quelbrin::testing {
namespace {

namespace fs = std::filesystem;

const std::string program = "INIT 1;\nREAD(GLOBAL,1);\nWRITE(GLOBAL,1);\nJMP 0;\n";

// Each stand-in writes its arguments, one a line, to NAME.args beside it,
// and the folder it runs in to NAME.folder, and finds the programs it uses
// on a search path of its own.
const std::string recordArguments =
    "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > \"$0.args\"\npwd > \"$0.folder\"\n";
// Writes the file named after -o.
const std::string writeOutput =
    "next=\nfor word; do [ \"$next\" ] && printf '%s\\n' \"$next\" > \"$word\"; next=; "
    "[ \"$word\" = -o ] && next=\"$(basename \"$0\") output\"; done\ntrue\n";

// Writes a file of its own into the folder of its last argument.
const std::string notesBeside = "for last; do :; done\necho notes > \"$(dirname \"$last\")/wrapper.log\"\n";

struct StandIns {
    explicit StandIns(const TemporaryFolder& folder) : bin(folder / "bin"), empty(folder / "empty") {
        fs::create_directory(bin);
        fs::create_directory(empty);
        // The assembler keeps a copy of the assembly it was given.
        script("assembler", recordArguments + "for word; do case $word in *.asm) cp \"$word\" \"$0.copy\";; esac; done\n" +
                                writeOutput);
        script("objcopy", recordArguments);
        // The linker says how its signals were set, as a command it starts
        // gets them (the shell itself blocks every signal while it waits for
        // one), and gives its program bits of its own.
        script("linker", recordArguments + "grep '^Sig' /proc/self/status > \"$0.signals\"\n" + writeOutput +
                             "for word; do case $word in *.exe) chmod 751 \"$word\";; esac; done\ntrue\n");
        // The assembler run through a wrapper that keeps notes beside the
        // file it makes.
        script("notingAssembler", recordArguments + notesBeside + writeOutput);
        // ... or makes a folder of its own there, with a folder in it.
        script("foldingAssembler", recordArguments + "for last; do :; done\nnotes=\"$(dirname \"$last\")/notes/deeper\"\n"
                                   "mkdir -p \"$notes\" && echo notes > \"$notes/log\"\n" + writeOutput);
        script("broken", "#!/bin/sh\necho \"broken: it broke\" >&2\nexit 3\n");
        script("killed", "#!/bin/sh\nkill -9 $$\n");
    }
    void script(const std::string& name, const std::string& text) const {
        writeFile(bin / name, text);
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    std::string path(const std::string& name) const { return (bin / name).string(); }

    fs::path bin;
    fs::path empty;  // a search path without any command
};

// The child's environment, and its standard error on its standard output, so
// that the commands' messages are seen in order.
RunSetup environment(std::vector<std::pair<std::string, std::string>> variables) {
    return {false, [variables] {
                ::dup2(1, 2);
                for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
            }};
}

struct OutcomeCase {
    const char* name;
    std::vector<std::string> options;
    // The variables, as NAME=stand-in, NAME=/path, or PATH=empty.
    std::vector<std::pair<std::string, std::string>> variables;
    std::string console;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class ExeOutcome : public ::testing::TestWithParam<OutcomeCase> {};

// The console text and status; the program only after a success, the old
// output kept after a failure, and no other file left in the folder.
TEST_P(ExeOutcome, ShowsWhatHappenedAndLeavesOnlyTheProgram) {
    const OutcomeCase& c = GetParam();
    TemporaryFolder folder;
    StandIns standIns(folder);
    writeFile(folder / "in.txt", program);
    writeFile(folder / "bad.txt", "FOO;\n");
    writeFile(folder / "out", "old\n");
    std::vector<std::pair<std::string, std::string>> variables;
    for (const auto& [name, value] : c.variables) {
        variables.emplace_back(name, value == "empty" ? standIns.empty.string()
                                     : value.starts_with("/") || value == "false" ? value
                                                                                  : standIns.path(value));
    }
    std::vector<std::string> arguments{c.options.front(), "out", "-exe"};
    arguments.insert(arguments.end(), c.options.begin() + 1, c.options.end());
    const std::vector<std::string> before = entriesOf(folder.path());

    Outcome run = runQuelbrin(arguments, folder.path(), environment(variables));
    const bool done = c.console.ends_with("\ndone\n");
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.status, done ? 0 : 1);
    EXPECT_EQ(readFile(folder / "out"), done ? "linker output\n" : "old\n");
    EXPECT_EQ(entriesOf(folder.path()), before);
}

const std::string linuxTarget = "target is linux\n";
const std::string win32Target = "target is win32\n";
const std::string failed = "\nfailed\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ExeOutcome,
    ::testing::Values(
        OutcomeCase{"Linux", {"in.txt"}, {{"QUELBRIN_LINUX_ASSEMBLER", "assembler"}, {"QUELBRIN_LINUX_LINKER", "linker"}},
                    linuxTarget + "\ndone\n"},
        OutcomeCase{"LinuxWithDebug", {"in.txt", "-g"},
                    {{"QUELBRIN_LINUX_ASSEMBLER", "assembler"}, {"QUELBRIN_LINUX_OBJCOPY", "objcopy"},
                     {"QUELBRIN_LINUX_LINKER", "linker"}},
                    linuxTarget + "\ndone\n"},
        OutcomeCase{"Win32", {"in.txt", "-win32"},
                    {{"QUELBRIN_WIN32_ASSEMBLER", "assembler"}, {"QUELBRIN_WIN32_LINKER", "linker"}},
                    win32Target + "\ndone\n"},
        // Whatever else is in the build folder goes with it.
        OutcomeCase{"CommandLeavesAFile", {"in.txt"},
                    {{"QUELBRIN_LINUX_ASSEMBLER", "notingAssembler"}, {"QUELBRIN_LINUX_LINKER", "linker"}},
                    linuxTarget + "\ndone\n"},
        OutcomeCase{"CommandLeavesAFolder", {"in.txt"},
                    {{"QUELBRIN_LINUX_ASSEMBLER", "foldingAssembler"}, {"QUELBRIN_LINUX_LINKER", "linker"}},
                    linuxTarget + "\ndone\n"},
        OutcomeCase{"CommandLeavesAFolderThenLinkingFails", {"in.txt"},
                    {{"QUELBRIN_LINUX_ASSEMBLER", "foldingAssembler"}, {"QUELBRIN_LINUX_LINKER", "false"}},
                    linuxTarget + "error: linking failed\n" + failed},
        OutcomeCase{"CommandLeavesAFileThenLinkingFails", {"in.txt"},
                    {{"QUELBRIN_LINUX_ASSEMBLER", "notingAssembler"}, {"QUELBRIN_LINUX_LINKER", "false"}},
                    linuxTarget + "error: linking failed\n" + failed},
        OutcomeCase{"NoAssemblerOnThePath", {"in.txt"}, {{"PATH", "empty"}},
                    linuxTarget + "error: could not run nasm; install it (Debian: apt-get install nasm)\n" + failed},
        OutcomeCase{"NoWin32AssemblerOnThePath", {"in.txt", "-win32"}, {{"PATH", "empty"}},
                    win32Target + "error: could not run nasm; install it (Debian: apt-get install nasm)\n" + failed},
        OutcomeCase{"NoLinkerOnThePath", {"in.txt"}, {{"QUELBRIN_LINUX_ASSEMBLER", "assembler"}, {"PATH", "empty"}},
                    linuxTarget + "error: could not run gcc; install it (Debian: apt-get install gcc-multilib)\n" +
                        failed},
        OutcomeCase{"NoWin32LinkerOnThePath", {"in.txt", "-win32"},
                    {{"QUELBRIN_WIN32_ASSEMBLER", "assembler"}, {"PATH", "empty"}},
                    win32Target +
                        "error: could not run i686-w64-mingw32-gcc; install it (Debian: apt-get install "
                        "gcc-mingw-w64-i686)\n" +
                        failed},
        OutcomeCase{"NoObjcopyOnThePath", {"in.txt", "-g"},
                    {{"QUELBRIN_LINUX_ASSEMBLER", "assembler"}, {"QUELBRIN_LINUX_LINKER", "linker"}, {"PATH", "empty"}},
                    linuxTarget + "error: could not run objcopy; install it (Debian: apt-get install binutils)\n" +
                        failed},
        OutcomeCase{"VariableNamesNoCommand", {"in.txt"}, {{"QUELBRIN_LINUX_ASSEMBLER", "/no/such/nasm"}},
                    linuxTarget + "error: could not run /no/such/nasm; install it (Debian: apt-get install nasm)\n" +
                        failed},
        OutcomeCase{"AssemblerFails", {"in.txt"}, {{"QUELBRIN_LINUX_ASSEMBLER", "broken"}},
                    linuxTarget + "broken: it broke\nerror: nasm failed\n" + failed},
        OutcomeCase{"AssemblerKilled", {"in.txt", "-win32"}, {{"QUELBRIN_WIN32_ASSEMBLER", "killed"}},
                    win32Target + "error: nasm failed\n" + failed},
        OutcomeCase{"LinkerIsFalse", {"in.txt"}, {{"QUELBRIN_LINUX_ASSEMBLER", "assembler"}, {"QUELBRIN_LINUX_LINKER", "false"}},
                    linuxTarget + "error: linking failed\n" + failed},
        OutcomeCase{"Win32LinkerFails", {"in.txt", "-win32"},
                    {{"QUELBRIN_WIN32_ASSEMBLER", "assembler"}, {"QUELBRIN_WIN32_LINKER", "broken"}},
                    win32Target + "broken: it broke\nerror: linking failed\n" + failed},
        OutcomeCase{"ObjcopyFails", {"in.txt", "-g"},
                    {{"QUELBRIN_LINUX_ASSEMBLER", "assembler"}, {"QUELBRIN_LINUX_OBJCOPY", "broken"}},
                    linuxTarget + "broken: it broke\nerror: objcopy failed\n" + failed},
        // No command runs: the assembler would be missing.
        OutcomeCase{"FailedTranslation", {"bad.txt"}, {{"PATH", "empty"}},
                    linuxTarget + "error: unable to translate line 1: FOO;\nquelbrin: note: 1:1: unknown mnemonic 'FOO'\n" +
                        failed},
        OutcomeCase{"SameFile", {"out"}, {}, "input and output are the same file\nquelbrin: note: 'out' is the input file\n"}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// -exe runs -warn's check of the symbols, and stops before the assembler
// at what it would reject, with the line: a routine, label or global that
// the output never defines, a word as a number, no main program.
struct RefusalCase {
    const char* name;
    std::string program;
    std::vector<std::string> options;
    std::string console;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ExeRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ExeRefusal, StopsBeforeTheAssembler) {
    const RefusalCase& c = GetParam();
    TemporaryFolder folder;
    StandIns standIns(folder);
    standIns.script("ran", "#!/bin/sh\necho \"$(basename \"$0\") ran\"\nexit 1\n");
    writeFile(folder / "in.txt", c.program);
    std::vector<std::string> arguments{"in.txt", "out", "-exe"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    Outcome run = runQuelbrin(arguments, folder.path(),
                              environment({{"QUELBRIN_LINUX_ASSEMBLER", standIns.path("ran")},
                                           {"QUELBRIN_WIN32_ASSEMBLER", standIns.path("ran")}}));
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(entriesOf(folder.path()), (std::vector<std::string>{"bin", "empty", "in.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExeRefusal,
    ::testing::Values(
        // Line 4 is a RET, not a routine's INIT.
        RefusalCase{"CallOfNoRoutine", "INIT 0;\nCALL 4;\nJMP 0;\nRET 0;\n", {},
                    linuxTarget + "error: line 2: func_4 is not defined\n" + failed},
        RefusalCase{"CallPastTheEnd", "INIT 0;\nCALL 11;\nJMP 0;\n", {"-win32"},
                    win32Target + "error: line 2: func_11 is not defined\n" + failed},
        // Without a blank, the jump gives no line a label; with a leading
        // zero, it names one the output does not define.
        RefusalCase{"JumpWithoutBlank", "INIT 0;\nLIT 0;\nJMC(4);\nJMP 0;\n", {},
                    linuxTarget + "error: line 3: label_4 is not defined\n" + failed},
        RefusalCase{"JumpWithLeadingZero", "INIT 0;\nCALL 4;\nJMP 0;\nINIT 0;\nJMP 007;\nRET 0;\nRET 0;\n", {},
                    linuxTarget + "error: line 5: label_007 is not defined\n" + failed},
        RefusalCase{"GlobalBeyondInit", "INIT 2;\nLOAD(GLOBAL,5);\nLOAD(GLOBAL,01);\nJMP 0;\n", {},
                    linuxTarget + "error: line 2: glob5 is not defined\nerror: line 3: glob01 is not defined\n" +
                        failed},
        RefusalCase{"WordAsANumber", "INIT 0;\nlit one;\nJMP 0;\n", {},
                    linuxTarget + "error: line 2: ONE is not defined\n" + failed},
        // A register is pushed as it is, and refused only when misspelt.
        RefusalCase{"RegisterAndAMisspeltOne", "INIT 0;\nlit eax;\nlit eaxx;\nJMP 0;\n", {},
                    linuxTarget + "error: line 3: EAXX is not defined\n" + failed},
        RefusalCase{"EmptyProgram", "", {}, linuxTarget + "error: the program has no main\n" + failed},
        RefusalCase{"NoMain", "LIT 1;\nLOAD(GLOBAL,1);\nJMP 0;\n", {},
                    linuxTarget + "error: the program has no main\nerror: line 2: glob1 is not defined\n" + failed},
        // -warn's warnings come first, as on every run.
        RefusalCase{"WithWarnings", "INIT 0;\nCALL 11;\nADD;\nJMP 0;\n", {"-warn"},
                    linuxTarget + "warning: line 2: func_11 is not defined\n"
                                  "warning: line 3: ADD takes more values than the stack holds\n"
                                  "error: line 2: func_11 is not defined\n" +
                        failed}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

struct CommandsCase {
    const char* name;
    std::vector<std::string> options;
    std::string assembler;  // the arguments each got, one a line; none when it did not run
    std::string objcopy;
    std::string linker;
};

void PrintTo(const CommandsCase& c, std::ostream* os) { *os << c.name; }

class ExeCommands : public ::testing::TestWithParam<CommandsCase> {};

TEST_P(ExeCommands, AreTheOnesTheReadmeShows) {
    const CommandsCase& c = GetParam();
    TemporaryFolder folder;
    StandIns standIns(folder);
    writeFile(folder / "in.txt", program);
    std::vector<std::string> arguments{"in.txt", "out", "-exe"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    Outcome run = runQuelbrin(arguments, folder.path(),
                              environment({{"QUELBRIN_LINUX_ASSEMBLER", standIns.path("assembler")},
                                           {"QUELBRIN_LINUX_OBJCOPY", standIns.path("objcopy")},
                                           {"QUELBRIN_LINUX_LINKER", standIns.path("linker")},
                                           {"QUELBRIN_WIN32_ASSEMBLER", standIns.path("assembler")},
                                           {"QUELBRIN_WIN32_LINKER", standIns.path("linker")}}));
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(readFile(standIns.bin / "assembler.args"), c.assembler);
    EXPECT_EQ(readFile(standIns.bin / "objcopy.args"), c.objcopy);
    EXPECT_EQ(readFile(standIns.bin / "linker.args"), c.linker);
    // Each runs in the build folder, which has no random name.
    const std::string buildFolder = (folder / ".out.build").string() + "\n";
    EXPECT_EQ(readFile(standIns.bin / "assembler.folder"), buildFolder);
    EXPECT_EQ(readFile(standIns.bin / "linker.folder"), buildFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ExeCommands,
    ::testing::Values(
        CommandsCase{"Linux", {},
                     "-O1\n-f\nelf32\nprogram.asm\n-o\nprogram.o\n", "",
                     "-m32\n-no-pie\n-z\nnoexecstack\nprogram.o\n-o\nprogram.exe\n"},
        CommandsCase{"LinuxWithDebug", {"-g"},
                     "-O1\n-f\nelf32\n-g\n-F\ndwarf\nprogram.asm\n-o\nprogram.o\n",
                     "--wildcard\n--strip-symbol=label_*\n--strip-symbol=ltrue_*\n--strip-symbol=lfalse_*\n"
                     "program.o\nprogram-stripped.o\n",
                     "-m32\n-no-pie\n-z\nnoexecstack\n-g\nprogram-stripped.o\n-o\nprogram.exe\n"},
        CommandsCase{"Win32", {"-win32"},
                     "-O1\n-f\nwin32\nprogram.asm\n-o\nprogram.o\n", "",
                     "program.o\n-o\nprogram.exe\n-lkernel32\n-Wl,--no-insert-timestamp\n"},
        CommandsCase{"Win32WithDebug", {"-win32", "-g"},
                     "-O1\n-f\nwin32\n-g\n-F\ncv8\nprogram.asm\n-o\nprogram.o\n", "",
                     "-g\nprogram.o\n-o\nprogram.exe\n-lkernel32\n-Wl,--no-insert-timestamp\n"}),
    [](const ::testing::TestParamInfo<CommandsCase>& info) { return std::string(info.param.name); });

// An output in a folder whose name starts with "-", named after "--": the
// commands run in the build folder and are given the names of its files,
// never an option.
TEST(ExeFiles, AFolderNamedLikeAnOptionIsAPath) {
    TemporaryFolder folder;
    StandIns standIns(folder);
    writeFile(folder / "in.txt", program);
    fs::create_directory(folder / "-o");
    const Outcome run = runQuelbrin({"-exe", "-g", "--", "in.txt", "-o/out"}, folder.path(),
                                    environment({{"QUELBRIN_LINUX_ASSEMBLER", standIns.path("assembler")},
                                                 {"QUELBRIN_LINUX_OBJCOPY", standIns.path("objcopy")},
                                                 {"QUELBRIN_LINUX_LINKER", standIns.path("linker")}}));
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(readFile(standIns.bin / "assembler.args"), "-O1\n-f\nelf32\n-g\n-F\ndwarf\nprogram.asm\n-o\nprogram.o\n");
    EXPECT_EQ(readFile(standIns.bin / "assembler.folder"), (folder / "-o" / ".out.build").string() + "\n");
    EXPECT_EQ(readFile(folder / "-o" / "out"), "linker output\n");
    EXPECT_EQ(entriesOf(folder / "-o"), std::vector<std::string>{"out"});
}

// The assembler is given the translation -g writes, whose directives name
// the input by its absolute path: the build folder goes, and the assembler's
// messages name the program's lines.
TEST(ExeFiles, TheAssemblerReadsTheTranslationWithLines) {
    TemporaryFolder folder;
    StandIns standIns(folder);
    writeFile(folder / "in.txt", program);
    const RunSetup tools = environment(
        {{"QUELBRIN_LINUX_ASSEMBLER", standIns.path("assembler")}, {"QUELBRIN_LINUX_OBJCOPY", standIns.path("objcopy")},
         {"QUELBRIN_LINUX_LINKER", standIns.path("linker")}});
    // -g names an input outside the output's folder by its absolute path.
    fs::create_directory(folder / "sub");
    const std::string absoluteInput = (folder / "in.txt").string();
    for (const std::string option : {"-i", "-g"}) {
        ASSERT_EQ(runQuelbrin({"in.txt", "sub/debug.asm", option, "-g"}, folder.path()).status, 0);
        ASSERT_EQ(runQuelbrin({"in.txt", "out", option, "-exe"}, folder.path(), tools).status, 0);
        const std::string assembled = readFile(standIns.bin / "assembler.copy");
        EXPECT_EQ(assembled, readFile(folder / "sub" / "debug.asm")) << option;
        EXPECT_TRUE(assembled.find("%line 1+0 `" + absoluteInput + "`\n") != std::string::npos) << assembled;
    }
}

// The program keeps the bits its linker gave it, not the old file's, and
// through a symbolic link the file it leads to is replaced.
TEST(ExeFiles, TheProgramReplacesTheFileALinkLeadsTo) {
    TemporaryFolder folder;
    StandIns standIns(folder);
    writeFile(folder / "in.txt", program);
    writeFile(folder / "real", "old\n");
    fs::permissions(folder / "real", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real", folder / "out");
    Outcome run = runQuelbrin({"in.txt", "out", "-exe"}, folder.path(),
                              environment({{"QUELBRIN_LINUX_ASSEMBLER", standIns.path("assembler")},
                                           {"QUELBRIN_LINUX_LINKER", standIns.path("linker")}}));
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(fs::is_symlink(folder / "out"));
    EXPECT_EQ(readFile(folder / "real"), "linker output\n");
    EXPECT_EQ(modeOf(folder / "real"), 0751u);
}

// Refused without a command run: a folder, and what is not a regular file.
TEST(ExeFiles, AnOutputThatIsNoFileIsRefused) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", program);
    fs::create_directory(folder / "adir");
    const std::pair<std::string, std::string> outputs[] = {
        {"adir", ": " + std::string(std::strerror(EISDIR))},
        {"/dev/null", ""},
        {"missing/out", ": " + std::string(std::strerror(ENOENT))}};
    for (const auto& [output, reason] : outputs) {
        Outcome run = runQuelbrin({"in.txt", output, "-exe"}, folder.path(), environment({{"PATH", "/nowhere"}}));
        EXPECT_EQ(run.console, "could not open output file\nquelbrin: note: cannot open '" + output + "' for writing" +
                                   reason + "\n")
            << output;
        EXPECT_EQ(run.status, 1) << output;
    }
    EXPECT_EQ(entriesOf(folder.path()), (std::vector<std::string>{"adir", "in.txt"}));
}

// The signal set on the line of /proc/PID/status that starts with `field`,
// or nothing when there is no such line.
std::optional<std::uint64_t> signalSet(const std::string& status, const std::string& field) {
    const std::size_t line = status.find("\n" + field + ":");
    if (line == std::string::npos) return std::nullopt;
    return std::stoull(status.substr(line + field.size() + 2), nullptr, 16);
}

bool hasSignal(std::uint64_t set, int signal) { return (set >> (signal - 1) & 1) != 0; }

// quelbrin ignores SIGPIPE and SIGXFSZ and holds interrupts back while it
// starts a command; the command gets neither. It starts in a group of its
// own, in the terminal's background, with SIGTTOU ignored, so that its
// messages cannot stop it.
TEST(ExeFiles, CommandsStartWithTheDefaultSignals) {
    TemporaryFolder folder;
    StandIns standIns(folder);
    writeFile(folder / "in.txt", program);
    Outcome run = runQuelbrin({"in.txt", "out", "-exe"}, folder.path(),
                              environment({{"QUELBRIN_LINUX_ASSEMBLER", standIns.path("assembler")},
                                           {"QUELBRIN_LINUX_LINKER", standIns.path("linker")}}));
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string signals = readFile(standIns.bin / "linker.signals");
    const std::optional<std::uint64_t> ignored = signalSet(signals, "SigIgn");
    const std::optional<std::uint64_t> blocked = signalSet(signals, "SigBlk");
    ASSERT_TRUE(ignored && blocked) << signals;
    for (int signal : {SIGPIPE, SIGXFSZ}) EXPECT_FALSE(hasSignal(*ignored, signal)) << signal << " " << signals;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) EXPECT_FALSE(hasSignal(*blocked, signal)) << signal << " " << signals;
    EXPECT_TRUE(hasSignal(*ignored, SIGTTOU)) << signals;
}

// Started with SIGCHLD ignored, as by a parent that does not wait for its
// children, quelbrin still learns how each command ended.
TEST(ExeFiles, AFailedCommandIsSeenWhenChildrenWereIgnored) {
    TemporaryFolder folder;
    StandIns standIns(folder);
    writeFile(folder / "in.txt", program);
    RunSetup setup = environment({{"QUELBRIN_LINUX_ASSEMBLER", standIns.path("assembler")},
                                  {"QUELBRIN_LINUX_LINKER", "false"}});
    setup.inChild = [withVariables = setup.inChild] {
        withVariables();
        ::signal(SIGCHLD, SIG_IGN);
    };
    Outcome run = runQuelbrin({"in.txt", "out", "-exe"}, folder.path(), setup);
    EXPECT_EQ(run.console, "target is linux\nerror: linking failed\n\nfailed\n");
    EXPECT_EQ(run.status, 1);
}

// Ended: no such process, or one that waits only to be reaped.
bool isGone(pid_t process) {
    if (::kill(process, 0) != 0 && errno == ESRCH) return true;
    const std::string status = readFile("/proc/" + std::to_string(process) + "/stat");
    const std::size_t nameEnd = status.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < status.size() && status[nameEnd + 2] == 'Z';
}

pid_t pidIn(const fs::path& file) { return static_cast<pid_t>(std::stol(readFile(file))); }

class ExeInterrupted : public ::testing::TestWithParam<int> {};

// A linker that runs until it is stopped, with a program of its own in the
// background, as a compiler driver has. The interrupt ends quelbrin by
// that signal, ends both, and leaves the folder as it was.
TEST_P(ExeInterrupted, EndsTheRunningCommandAndRemovesTheFolder) {
    const int signal = GetParam();
    TemporaryFolder folder;
    StandIns standIns(folder);
    // A shell without job control starts a background command with SIGINT
    // ignored, so that one outlives the interrupt passed on and is killed.
    // It keeps no console open, so that quelbrin's end is seen at once.
    // It keeps notes in the build folder, which go with it.
    standIns.script("slow", "#!/bin/sh\n" + notesBeside +
                                "sleep 60 >/dev/null 2>&1 &\necho $! > \"$0.child\"\necho $$ > \"$0.pid\"\nwait\n");
    writeFile(folder / "in.txt", program);
    writeFile(folder / "out", "old\n");
    const std::vector<std::string> before = entriesOf(folder.path());
    Running run({"in.txt", "out", "-exe"}, folder.path(),
                environment({{"QUELBRIN_LINUX_ASSEMBLER", standIns.path("assembler")},
                             {"QUELBRIN_LINUX_LINKER", standIns.path("slow")}}));
    ASSERT_TRUE(eventually([&] {
        return !readFile(standIns.bin / "slow.child").empty() && !readFile(standIns.bin / "slow.pid").empty();
    }));
    const pid_t linker = pidIn(standIns.bin / "slow.pid");
    const pid_t background = pidIn(standIns.bin / "slow.child");
    ::kill(run.pid(), signal);
    Outcome ended = run.wait();
    EXPECT_EQ(ended.signal, signal) << ended.console;
    EXPECT_EQ(ended.console, "target is linux\n");
    EXPECT_TRUE(eventually([&] { return isGone(linker) && isGone(background); }));
    EXPECT_EQ(readFile(folder / "out"), "old\n");
    const std::vector<std::string> after = entriesOf(folder.path());
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Signals, ExeInterrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1));

// A SIGKILL of quelbrin, which no handler sees, alone or with its whole job
// as a CI runner or `timeout` sends it: the keeper of the command ends it
// and what it started, so that nothing is left running, writing into the
// build folder, and then removes the folder.
TEST(ExeKilled, LeavesNoCommandRunningAndNoBuildFolder) {
    for (const bool wholeJob : {true, false}) {
        TemporaryFolder folder;
        StandIns standIns(folder);
        // Without the console, so that quelbrin's end is seen at once.
        standIns.script("slow",
                        "#!/bin/sh\nexec >/dev/null 2>&1\nsleep 60 &\necho $! > \"$0.child\"\necho $$ > \"$0.pid\"\nwait\n");
        writeFile(folder / "in.txt", program);
        writeFile(folder / "out", "old\n");
        const std::vector<std::string> before = entriesOf(folder.path());
        RunSetup setup = environment({{"QUELBRIN_LINUX_ASSEMBLER", standIns.path("assembler")},
                                      {"QUELBRIN_LINUX_LINKER", standIns.path("slow")}});
        setup.inChild = [withVariables = setup.inChild] {
            withVariables();
            ::setpgid(0, 0);  // a job of its own
        };
        Running run({"in.txt", "out", "-exe"}, folder.path(), setup);
        ASSERT_TRUE(eventually([&] {
            return !readFile(standIns.bin / "slow.child").empty() && !readFile(standIns.bin / "slow.pid").empty();
        }));
        const pid_t linker = pidIn(standIns.bin / "slow.pid");
        const pid_t background = pidIn(standIns.bin / "slow.child");
        ::kill(wholeJob ? -run.pid() : run.pid(), SIGKILL);
        EXPECT_EQ(run.wait().signal, SIGKILL);
        EXPECT_TRUE(eventually([&] { return isGone(linker) && isGone(background); })) << "whole job " << wholeJob;
        EXPECT_TRUE(eventually([&] { return entriesOf(folder.path()) == before; })) << "whole job " << wholeJob;
        EXPECT_EQ(readFile(folder / "out"), "old\n");
        ::kill(linker, SIGKILL);
        ::kill(background, SIGKILL);
    }
}

// A process's state as /proc/PID/stat shows it: 'T' when it is stopped.
char stateOf(pid_t process) {
    const std::string status = readFile("/proc/" + std::to_string(process) + "/stat");
    const std::size_t nameEnd = status.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < status.size() ? status[nameEnd + 2] : '?';
}

// Ctrl-Z stops quelbrin and the command it waits for; when quelbrin goes
// on, so does the command, and the build is done.
TEST(ExeStopped, StopsTheCommandWhichGoesOnWithQuelbrin) {
    TemporaryFolder folder;
    StandIns standIns(folder);
    // It waits without starting another process, which a stop could catch
    // half started, its shell still waiting for it.
    standIns.script("waiting", "#!/bin/sh\nexec >/dev/null 2>&1\necho $$ > \"$0.pid\"\n"
                               "while [ ! -e \"$0.go\" ]; do :; done\n" + writeOutput);
    writeFile(folder / "in.txt", program);
    RunSetup setup = environment({{"QUELBRIN_LINUX_ASSEMBLER", standIns.path("assembler")},
                                  {"QUELBRIN_LINUX_LINKER", standIns.path("waiting")}});
    setup.inChild = [withVariables = setup.inChild] {
        withVariables();
        ::setpgid(0, 0);  // a job of its own, as a shell starts it, which a stop can stop
    };
    Running run({"in.txt", "out", "-exe"}, folder.path(), setup);
    ASSERT_TRUE(eventually([&] { return !readFile(standIns.bin / "waiting.pid").empty(); }));
    const pid_t linker = pidIn(standIns.bin / "waiting.pid");
    ::kill(run.pid(), SIGTSTP);
    EXPECT_TRUE(eventually([&] { return stateOf(run.pid()) == 'T' && stateOf(linker) == 'T'; }))
        << stateOf(run.pid()) << stateOf(linker);
    ::kill(run.pid(), SIGCONT);
    EXPECT_TRUE(eventually([&] { return stateOf(run.pid()) != 'T' && stateOf(linker) != 'T'; }));
    writeFile(standIns.bin / "waiting.go", "");
    const Outcome ended = run.wait();
    EXPECT_EQ(ended.console, "target is linux\n\ndone\n");
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(readFile(folder / "out"), "waiting output\n");
}

// The commands read the null device, never quelbrin's own input.
TEST(ExeFiles, CommandsReadTheNullDevice) {
    TemporaryFolder folder;
    StandIns standIns(folder);
    standIns.script("reader", recordArguments + "readlink /proc/self/fd/0 > \"$0.input\"\n" + writeOutput);
    writeFile(folder / "in.txt", program);
    RunSetup setup = environment(
        {{"QUELBRIN_LINUX_ASSEMBLER", standIns.path("reader")}, {"QUELBRIN_LINUX_LINKER", standIns.path("linker")}});
    setup.inputFromPipe = true;
    Running run({"in.txt", "out", "-exe"}, folder.path(), setup);
    ASSERT_EQ(run.wait().status, 0);
    EXPECT_EQ(readFile(standIns.bin / "reader.input"), "/dev/null\n");
}

}  // namespace
}  // namespace quelbrin::testing
