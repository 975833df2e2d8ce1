#pragma once
// Everything the translator tells its user goes through Console, in the order
// it arises. User text is only ever copied, never used as a format. Each
// message has two forms: the console text on standard output, and with -gnu
// (or when the translation goes to standard output) a line on standard
// error that tools read, FILE:LINE:COLUMN: error: TEXT, or quelbrin: error:
// TEXT when the message has no place in the input.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "driver/editor_lines.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"

namespace quelbrin {

enum class Message {
    tooFewArguments,  // the banner, then the complaint
    cannotReadInput,
    cannotOpenOutput,
    sameFile,
    targetLinux,
    targetWin32,
    done,
    failed,
    readError,
    writeError,
    outOfMemory,
    noMain,  // a -warn warning: line 1 is not the main INIT
    version,
    inputPathUnnamable,   // -g: a %line directive cannot name the input path
    assemblerFailed,      // -exe: a command failed
    labelStripFailed,
    linkingFailed,
    linuxProgramsElsewhere,  // -exe for linux where only win32 programs are built
    noMainToBuild,           // -exe: line 1 is not the main INIT, so nothing would assemble
    programToPipe,           // -exe with standard output as the output
    warningsFailed,          // -Werror, after its warnings
    noScratchForInput,       // no scratch file for a copy of the input
    noScratchForOutput,      // no scratch file for a held output
    traceLost,               // -run: the trace could not be written
};

// A command line that cannot be run.
struct UsageError {
    enum class Kind {
        unknownOption,
        unexpectedArgument,
        outputNeedsPath,
        outputGivenTwice,
        notWithRun,            // an option that writes a file, beside -run
        withoutRun,            // an option of -run's alone, without it
        stepsNotACount,        // -steps' word is no number from 1 to 2^63 - 1
        runFromStandardInput,  // -run's program as "-"
    };

    Kind kind = Kind::unknownOption;
    std::string_view argument = {};    // the option or path at fault
    std::string_view suggestion = {};  // an option it nearly is, or empty
};

// Why a statement was refused, as the statement translator found it.
struct StatementFault {
    enum class Kind { noTerminator, noMnemonic, unknownMnemonic, operandCount, numberOutOfRange };

    Kind kind = Kind::noMnemonic;
    std::string_view line;   // the statement from its first byte (the whole line with noTerminator)
    std::string_view token;  // the mnemonic, or the number out of range
    std::int32_t code = -1;  // the mnemonic's row, when it is known
    int tokenCount = 0;
};

// Where a counted line stands in the input: its editor line, and the bytes
// of that line before it (more than 0 only for the pieces of a long line).
struct LinePlace {
    std::int64_t editorLine = 0;
    std::int64_t columnBase = 0;
    bool cutAtLimit = false;  // a piece that the line's length cut off
};

// A token of a counted line, for the -gnu form's column: the line, and the
// bytes of it before the token.
struct TokenPlace {
    std::int32_t line = 0;
    std::int32_t offset = 0;
};

// How --help shows one option.
struct OptionHelp {
    // An alternative to the option before it shares its brackets in the
    // usage line: [-elf/-win32].
    enum class Shown { alone, withPrevious };

    std::string_view name;
    std::string_view effect;
    Shown shown = Shown::alone;
    std::string_view word = {};  // what follows the option, as -o OUT, or empty
};

// How --help shows an environment variable that names a command -exe runs.
struct CommandVariableHelp {
    std::string_view variable;
    std::string_view command;  // the one run when the variable is not set
    std::string_view when;     // empty, or when the command runs at all
};

// The fixed console text of a message, its line feed included.
std::string_view messageText(Message message);
// The -gnu line of a fixed message that names no path, its line feed
// included.
std::string gnuLine(Message message);

class Console {
public:
    // Both forms to `sink` (the tests' console).
    explicit Console(ByteSink& sink) : Console(sink, sink) {}
    // Texts from the input and the command line keep no control byte in the
    // -gnu form, which tools and terminals read.
    Console(ByteSink& standardOutput, ByteSink& standardError)
        : plain_(standardOutput, 4096), gnu_(standardError, 4096) {
        gnu_.escapeControls(true);
    }
    // The console form goes to a terminal: its texts from the input and the
    // command line keep no control byte either.
    void toTerminal() { plain_.escapeControls(true); }

    // From now on, messages take the -gnu form and name `inputPath` and
    // `outputPath`.
    void useGnuForm(std::string_view inputPath, std::string_view outputPath);
    // The paths the messages name, in either form: the console form names
    // them in the notes it adds on standard error.
    void namePaths(std::string_view inputPath, std::string_view outputPath);
    // From now on, every line that cannot be translated is named, not only
    // the first (as the -gnu form always does), up to a limit.
    void nameEveryFailedLine() { everyFailedLine_ = true; }
    bool namesEveryFailedLine() const { return gnuForm_ || everyFailedLine_; }
    // After the last line: how many failed lines were beyond the limit.
    void endFailedLines();
    // From now on (-warn) the console form's warnings name the editor line
    // beside a counted line where the two differ.
    void followEditorLines() { editorLinesFollowed_ = true; }
    // With the -gnu form or followed editor lines, the counted lines' editor
    // lines, for the warnings to name; null otherwise, when nothing needs them.
    EditorLines* editorLines() { return gnuForm_ || editorLinesFollowed_ ? &lines_ : nullptr; }

    void report(Message message);
    void usageError(const UsageError& error);
    // The banner without its usage line, then a usage line that names every
    // option, a line for each, and the environment variables of -exe.
    void help(std::span<const OptionHelp> options, std::span<const CommandVariableHelp> variables);
    // What the console form says at once; the -gnu form says it with the
    // line's place, in unableToTranslate().
    [[gnu::cold]] void statementFault(const StatementFault& fault);
    // The line as translated; its own line feed, if any, ends the message.
    // The console form adds the cause on standard error, as a note.
    [[gnu::cold]] void unableToTranslate(std::int32_t lineNumber, std::string_view line, const LinePlace& place);
    // -exe: `command` could not be started; the Debian `package` brings it.
    void couldNotRun(std::string_view command, std::string_view package);
    // False when any text could not be written. Both streams are flushed,
    // whatever the first gives.
    bool allSent() {
        const bool plainSent = plain_.flush();
        const bool gnuSent = gnu_.flush();
        return plainSent && gnuSent;
    }
    // Whether any warning was given.
    bool warned() const { return warned_; }

    // -warn warnings. They can be many, so they are sent a buffer at a time,
    // and all of them by endWarnings().
    // The output refers to `symbol` and never defines it.
    void undefinedSymbol(TokenPlace at, std::string_view symbol);
    // After a routine's symbol that is not defined: where the counted line
    // it names stands, when that is not its editor line.
    void notARoutine(TokenPlace at, std::string_view mnemonic, std::int32_t routine);
    void stackUnderflow(TokenPlace at, std::string_view mnemonic);
    void stackMismatch(TokenPlace at, std::int64_t had, std::int64_t arriving);
    void jumpLeavesPart(TokenPlace at, std::int32_t target, bool fromMain);
    // The part opened at `partLine` (1 for the main program) runs on into the
    // routine of `nextRoutine`, or past the end when that is 0.
    void runsOn(TokenPlace at, std::int32_t partLine, std::int32_t nextRoutine);
    void cellOutsideFrame(TokenPlace at, std::int32_t cell);
    void parameterBeyondStack(TokenPlace at, std::string_view mnemonic, std::int32_t routine,
                              std::int64_t parameter, std::int64_t depth);
    void unknownScope(TokenPlace at, std::string_view word);
    void numberTooWide(TokenPlace at, std::string_view number);
    // A JMP of the main program whose operand is not 0, and the loop that
    // goes to line `target` instead.
    void jumpEndsProgram(TokenPlace at, std::string_view mnemonic, std::string_view operand,
                         std::string_view target);
    // A division whose divisor is 0, or that divides -2147483648 by -1.
    void divisionStops(TokenPlace at, std::string_view mnemonic, std::int32_t dividend,
                       std::int32_t divisor);
    // Notes on a path to line `meets`, reached with two depths: its jump,
    // and the last statement on it that changed the depth to `depth`.
    void jumpBringsDepth(TokenPlace at, std::int32_t meets, std::int64_t depth);
    void depthLastChanged(TokenPlace at, std::int32_t meets, std::int64_t depth);
    // A routine's result, cell -p written at `at`, that the call on line
    // `callLine` removes as an argument; then the note on that call.
    void resultRemoved(TokenPlace at, std::int32_t p, std::int32_t callLine, std::string_view mnemonic,
                       std::int32_t routine);
    void callRemovesResult(TokenPlace at, std::string_view mnemonic, std::int32_t routine, std::int64_t arguments,
                           std::int32_t p);
    // A PUSH that announced no word of its own, so that the call on line
    // `callLine` removes its routine's result, cell -p, with its arguments.
    void earlyPush(TokenPlace at, std::string_view push, std::string_view call, std::int32_t routine,
                   std::int32_t callLine, std::int64_t arguments, std::int32_t p);
    // RET on a path of the main program, which returns to the C runtime.
    void returnFromMain(TokenPlace at, std::string_view mnemonic);
    // Local `cell` read on a path where nothing has written it.
    void localReadBeforeWritten(TokenPlace at, std::int32_t cell);
    // Notes on a CALL, after the stack warning its line explains: its routine
    // reaches `words` words below the arguments, which the caller did not push.
    void missingResultWords(TokenPlace at, std::string_view mnemonic, std::int32_t routine,
                            std::int64_t words);
    // ... or what the call removes and its routine leaves.
    void callTakesAndLeaves(TokenPlace at, std::string_view mnemonic, std::int32_t routine,
                            std::int64_t arguments, std::int64_t resultWords);
    // -exe: the output would refer to `symbol` and never define it, which the
    // assembler rejects. Sent with the warnings.
    void symbolNotDefined(TokenPlace at, std::string_view symbol);
    void endWarnings() { sendAll(); }

    // -run, in the -gnu form: an error at an editor line and byte column (a
    // fault of the running program, or what it cannot run), then for a fault
    // a note for each call in progress, the innermost first, and how many
    // were not shown.
    void errorAt(std::int64_t editorLine, std::int64_t column, std::string_view text);
    void calledFrom(std::int64_t editorLine, std::int64_t column);
    void callsNotShown(std::int64_t count);
    void noteAt(std::int64_t editorLine, std::int64_t column, std::string_view text);

private:
    OutputWriter& out() { return gnuForm_ ? gnu_ : plain_; }
    void sendAll() {
        plain_.flush();
        gnu_.flush();
    }
    // The -gnu form's start: "FILE:LINE:COLUMN: " or "quelbrin: ", then the kind.
    void startAt(std::int64_t editorLine, std::int64_t column, std::string_view kind);
    void startNowhere(std::string_view kind);
    void startWarning(TokenPlace at);
    void startNote(TokenPlace at);
    // "warning: line N: ", or with -gnu the place of the token and the kind.
    void startLine(TokenPlace at, std::string_view kind);
    // A statement by its number: "line N", and where its editor line E
    // differs " (editor line E)"; with -gnu, "statement N (editor line E)",
    // "line N" where the two are the same, "statement N" for one the program
    // does not have; the same for a number as written, when it is one.
    void writeStatement(std::int32_t lineNumber);
    void writeStatement(std::string_view number);
    // " (editor line E)" after counted line `lineNumber`, where E differs.
    void writeEditorLine(std::int32_t lineNumber);
    // "CALL 20", and " (editor line 21)" where that differs.
    void writeCall(std::string_view mnemonic, std::int32_t routine);
    void writeNotDefined(std::string_view symbol);
    // "1 value", "2 values"
    void writeValues(std::int64_t count);
    // The -gnu form of a message with a fixed text, as `kind`.
    void reportGnu(Message message, std::string_view kind);
    // Whether the line about to be named is past the limit.
    bool beyondShownFailures() const { return failedLines_ >= shownFailures; }

    static constexpr std::int64_t shownFailures = 20;

    OutputWriter plain_;
    OutputWriter gnu_;
    bool gnuForm_ = false;
    bool editorLinesFollowed_ = false;
    bool warned_ = false;
    std::string_view inputPath_;
    std::string_view inputName_;  // where the input's lines are: the path, or <stdin>
    std::string_view outputPath_;
    EditorLines lines_;
    StatementFault fault_;  // the last one, until its line is reported
    bool everyFailedLine_ = false;
    std::int64_t failedLines_ = 0;
};

}  // namespace quelbrin
