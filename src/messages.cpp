#include "messages.hpp"

#include <algorithm>

namespace quelbrin {

namespace {

constexpr std::string_view bannerTitle =
    "quelbrin: translates stack-machine code into 32-bit x86 assembly for NASM\n"
    "Copyright (c) 2026 the quelbrin developers.\n"
    "Free software under the MIT License; see the LICENSE file.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The usage line of the too-few-arguments banner stays as it always was;
// --help names every option.
constexpr std::string_view bannerUsage = "usage: quelbrin (input) (output) [-i] [-elf/-win32]";
constexpr std::string_view usageStart = "usage: quelbrin (input) (output)";

}  // namespace

std::string_view messageText(Message message) {
    switch (message) {
        case Message::tooFewArguments: return "too few arguments\n";
        case Message::cannotReadInput: return "could not read input file\n";
        case Message::cannotOpenOutput: return "could not open output file\n";
        case Message::sameFile: return "input and output are the same file\n";
        case Message::targetLinux: return "target is linux\n";
        case Message::targetWin32: return "target is win32\n";
        case Message::done: return "\ndone\n";
        case Message::failed: return "\nfailed\n";
        case Message::readError: return "error: could not read input file\n";
        case Message::writeError: return "error: could not write output file\n";
        case Message::outOfMemory: return "error: out of memory\n";
        case Message::noMain: return "warning: the program has no main\n";
        case Message::version: return "quelbrin " QUELBRIN_VERSION "\n";
        case Message::inputPathUnnamable: return "error: the input path cannot be named in debug information\n";
        case Message::assemblerFailed: return "error: nasm failed\n";
        case Message::labelStripFailed: return "error: objcopy failed\n";
        case Message::linkingFailed: return "error: linking failed\n";
        case Message::linuxProgramsElsewhere: return "error: linux programs are built on Linux; use -win32\n";
        case Message::noMainToBuild: return "error: the program has no main\n";
    }
    return {};
}

void Console::report(Message message) {
    if (message == Message::tooFewArguments) out_ << bannerTitle << bannerUsage << '\n';
    out_ << messageText(message);
    sendAll();
}

void Console::help(std::span<const OptionHelp> options, std::span<const CommandVariableHelp> variables) {
    out_ << bannerTitle << usageStart;
    std::size_t nameWidth = 0;
    for (std::size_t index = 0; index < options.size(); ++index) {
        const OptionHelp& option = options[index];
        if (index == 0) {
            out_ << " [";
        } else {
            out_ << (option.shown == OptionHelp::Shown::withPrevious ? "/" : "] [");
        }
        out_ << option.name;
        nameWidth = std::max(nameWidth, option.name.size());
    }
    if (!options.empty()) out_ << ']';
    out_ << '\n';
    constexpr std::string_view blanks = "                                ";
    for (const OptionHelp& option : options) {
        out_ << "  " << option.name << blanks.substr(0, nameWidth - option.name.size() + 2) << option.effect << '\n';
    }
    if (!variables.empty()) out_ << "with -exe, these environment variables name other commands to run:\n";
    std::size_t variableWidth = 0;
    for (const CommandVariableHelp& variable : variables) variableWidth = std::max(variableWidth, variable.variable.size());
    for (const CommandVariableHelp& variable : variables) {
        out_ << "  " << variable.variable << blanks.substr(0, variableWidth - variable.variable.size() + 2)
             << "instead of " << variable.command << variable.when << '\n';
    }
    sendAll();
}

void Console::invalidOpcode(std::string_view statementStart) {
    out_ << "error: invalid opcode '" << statementStart << "'\n";
    sendAll();
}

void Console::missingTerminator(std::string_view line) {
    out_ << "error: invalid opcode '" << line << "' (missing ';' ?)\n";
    sendAll();
}

void Console::numberOutOfRange(std::string_view token) {
    out_ << "error: number out of range '" << token << "'\n";
    sendAll();
}

void Console::unableToTranslate(std::int32_t lineNumber, std::string_view line) {
    out_ << "error: unable to translate line " << lineNumber << ": " << line;
    sendAll();
}

void Console::couldNotRun(std::string_view command, std::string_view package) {
    out_ << "error: could not run " << command << "; install it (Debian: apt-get install " << package << ")\n";
    sendAll();
}

void Console::startWarning(std::int32_t lineNumber) { out_ << "warning: line " << lineNumber << ": "; }

void Console::startNote(std::int32_t lineNumber) { out_ << "note: line " << lineNumber << ": "; }

void Console::writeValues(std::int64_t count) { out_ << count << (count == 1 ? " value" : " values"); }

void Console::unknownOption(std::string_view argument) {
    out_ << "warning: option " << argument << " is not known and was ignored\n";
}

void Console::writeNotDefined(std::string_view symbol) { out_ << symbol << " is not defined\n"; }

void Console::undefinedSymbol(std::int32_t lineNumber, std::string_view symbol) {
    startWarning(lineNumber);
    writeNotDefined(symbol);
}

void Console::symbolNotDefined(std::int32_t lineNumber, std::string_view symbol) {
    out_ << "error: line " << lineNumber << ": ";
    writeNotDefined(symbol);
}

void Console::stackUnderflow(std::int32_t lineNumber, std::string_view mnemonic) {
    startWarning(lineNumber);
    out_ << mnemonic << " takes more values than the stack holds\n";
}

void Console::stackMismatch(std::int32_t lineNumber, std::int64_t had, std::int64_t arriving) {
    startWarning(lineNumber);
    out_ << "the stack holds ";
    writeValues(had);
    out_ << " on one path here and " << arriving << " on another\n";
}

void Console::jumpLeavesPart(std::int32_t lineNumber, std::int32_t target, bool fromMain) {
    startWarning(lineNumber);
    out_ << "the jump to line " << target << (fromMain ? " leaves the main program\n" : " leaves the routine\n");
}

void Console::runsOn(std::int32_t lineNumber, std::int32_t partLine, std::int32_t nextRoutine) {
    startWarning(lineNumber);
    if (partLine == 1) {
        out_ << "the main program";
    } else {
        out_ << "the routine of line " << partLine;
    }
    if (nextRoutine != 0) {
        out_ << " runs on into the routine of line " << nextRoutine << "\n";
    } else {
        out_ << " runs past the end of the program\n";
    }
}

void Console::cellOutsideFrame(std::int32_t lineNumber, std::int32_t cell) {
    startWarning(lineNumber);
    out_ << "cell " << cell << " is outside the frame\n";
}

void Console::parameterBeyondStack(std::int32_t lineNumber, std::string_view mnemonic, std::int32_t routine,
                                   std::int64_t parameter, std::int64_t depth) {
    startWarning(lineNumber);
    out_ << mnemonic << " " << routine << " reaches parameter " << -parameter << ", but the stack holds only ";
    writeValues(depth);
    out_ << " here\n";
}

void Console::unknownScope(std::int32_t lineNumber, std::string_view word) {
    startWarning(lineNumber);
    out_ << "scope " << word << " is neither GLOBAL nor LOCAL; it is taken as a frame cell\n";
}

void Console::numberTooWide(std::int32_t lineNumber, std::string_view number) {
    startWarning(lineNumber);
    out_ << number << " does not fit in 32 bits\n";
}

void Console::jumpEndsProgram(std::int32_t lineNumber, std::string_view mnemonic, std::string_view operand,
                              std::string_view target) {
    startWarning(lineNumber);
    out_ << mnemonic << " " << operand << " ends the program, as every " << mnemonic
         << " of the main program does; to go to line " << target << ", write LIT 0; JMC " << target << ";\n";
}

void Console::divisionStops(std::int32_t lineNumber, std::string_view mnemonic, std::int32_t dividend,
                            std::int32_t divisor) {
    startWarning(lineNumber);
    out_ << mnemonic << " divides ";
    if (divisor != 0) out_ << dividend << " ";
    out_ << "by " << divisor << ", which stops the program\n";
}

void Console::missingResultWords(std::int32_t lineNumber, std::string_view mnemonic, std::int32_t routine,
                                 std::int64_t words) {
    startNote(lineNumber);
    out_ << mnemonic << " " << routine;
    if (words == 1) {
        out_ << " leaves no result word: push one (LIT 0;) before the arguments\n";
    } else {
        out_ << " leaves no result words: push " << words << " (LIT 0; each) before the arguments\n";
    }
}

void Console::callTakesAndLeaves(std::int32_t lineNumber, std::string_view mnemonic, std::int32_t routine,
                                 std::int64_t arguments, std::int64_t resultWords) {
    startNote(lineNumber);
    out_ << mnemonic << " " << routine << " takes " << arguments << (arguments == 1 ? " argument" : " arguments")
         << " and leaves ";
    if (resultWords == 0) {
        out_ << "no result word\n";
    } else {
        out_ << resultWords << (resultWords == 1 ? " result word\n" : " result words\n");
    }
}

}  // namespace quelbrin
