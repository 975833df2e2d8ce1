#pragma once
// Everything the translator tells its user goes through Console, in the order
// it arises. User text is only ever copied, never used as a format.

#include <cstdint>
#include <span>
#include <string_view>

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
};

// How --help shows one option.
struct OptionHelp {
    // An alternative to the option before it shares its brackets in the
    // usage line: [-elf/-win32].
    enum class Shown { alone, withPrevious };

    std::string_view name;
    std::string_view effect;
    Shown shown = Shown::alone;
};

// How --help shows an environment variable that names a command -exe runs.
struct CommandVariableHelp {
    std::string_view variable;
    std::string_view command;  // the one run when the variable is not set
    std::string_view when;     // empty, or when the command runs at all
};

// The fixed text of a message, its line feed included.
std::string_view messageText(Message message);

class Console {
public:
    explicit Console(ByteSink& sink) : out_(sink, 4096) {}

    void report(Message message);
    // The banner without its usage line, then a usage line that names every
    // option, a line for each, and the environment variables of -exe.
    void help(std::span<const OptionHelp> options, std::span<const CommandVariableHelp> variables);
    // The statement up to the end of its mnemonic.
    void invalidOpcode(std::string_view statementStart);
    // The whole line, its line feed included.
    void missingTerminator(std::string_view line);
    void numberOutOfRange(std::string_view token);
    // The line as translated; its own line feed, if any, ends the message.
    void unableToTranslate(std::int32_t lineNumber, std::string_view line);
    // -exe: `command` could not be started; the Debian `package` brings it.
    void couldNotRun(std::string_view command, std::string_view package);
    // False when any text could not be written.
    bool allSent() { return out_.flush(); }

    // -warn warnings. They can be many, so they are sent a buffer at a time,
    // and all of them by endWarnings().
    void unknownOption(std::string_view argument);
    // The output refers to `symbol` and never defines it.
    void undefinedSymbol(std::int32_t lineNumber, std::string_view symbol);
    void stackUnderflow(std::int32_t lineNumber, std::string_view mnemonic);
    void stackMismatch(std::int32_t lineNumber, std::int64_t had, std::int64_t arriving);
    void jumpLeavesPart(std::int32_t lineNumber, std::int32_t target, bool fromMain);
    // The part opened at `partLine` (1 for the main program) runs on into the
    // routine of `nextRoutine`, or past the end when that is 0.
    void runsOn(std::int32_t lineNumber, std::int32_t partLine, std::int32_t nextRoutine);
    void cellOutsideFrame(std::int32_t lineNumber, std::int32_t cell);
    void parameterBeyondStack(std::int32_t lineNumber, std::string_view mnemonic, std::int32_t routine,
                              std::int64_t parameter, std::int64_t depth);
    void unknownScope(std::int32_t lineNumber, std::string_view word);
    void numberTooWide(std::int32_t lineNumber, std::string_view number);
    // A JMP of the main program whose operand is not 0, and the loop that
    // goes to line `target` instead.
    void jumpEndsProgram(std::int32_t lineNumber, std::string_view mnemonic, std::string_view operand,
                         std::string_view target);
    // A division whose divisor is 0, or that divides -2147483648 by -1.
    void divisionStops(std::int32_t lineNumber, std::string_view mnemonic, std::int32_t dividend,
                       std::int32_t divisor);
    // Notes on a CALL, after the stack warning its line explains: its routine
    // reaches `words` words below the arguments, which the caller did not push.
    void missingResultWords(std::int32_t lineNumber, std::string_view mnemonic, std::int32_t routine,
                            std::int64_t words);
    // ... or what the call removes and its routine leaves.
    void callTakesAndLeaves(std::int32_t lineNumber, std::string_view mnemonic, std::int32_t routine,
                            std::int64_t arguments, std::int64_t resultWords);
    // -exe: the output would refer to `symbol` and never define it, which the
    // assembler rejects. Sent with the warnings.
    void symbolNotDefined(std::int32_t lineNumber, std::string_view symbol);
    void endWarnings() { sendAll(); }

private:
    void sendAll() { out_.flush(); }
    void startWarning(std::int32_t lineNumber);
    void startNote(std::int32_t lineNumber);
    void writeNotDefined(std::string_view symbol);
    // "1 value", "2 values"
    void writeValues(std::int64_t count);

    OutputWriter out_;
};

}  // namespace quelbrin
