/*
 * Turns what happens in a run into text on two writers, plain_ and gnu_. A fixed message goes from
 * its enumerator through formsOf() to report(), while warnings and notes are put together from
 * small helpers that write to out(), which is gnu_ once useGnuForm() has been called and plain_
 * before. A refused statement needs two calls in order: statementFault() keeps the fault in
 * fault_, then unableToTranslate() writes the line with its cause and clears it. Warnings stay in
 * the buffers until endWarnings() or another sending call, and take their editor lines from
 * lines_, which is filled through editorLines().
 */
#include "messages.hpp"

#include <algorithm>
#include <charconv>

#include "near_miss.hpp"
#include "platform/platform.hpp"
#include "statements/codes.hpp"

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
// Stops before the options: help() appends them in brackets from the list it is given, so a new
// option needs no change here.
constexpr std::string_view usageStart = "usage: quelbrin (input) (output)";
constexpr std::string_view helpPaths =
    "options may stand anywhere, before, between or after the paths; \"--\" ends them\n"
    "a path \"-\" is standard input as the input, standard output as the output\n"
    "--help, -h: this text; --version: the version\n";

constexpr std::string_view noPlace = "quelbrin: ";
constexpr std::string_view errorKind = "error: ";
constexpr std::string_view warningKind = "warning: ";
constexpr std::string_view noteKind = "note: ";

// Both forms of a fixed message. The -gnu text names the input with {input},
// the output with {output} and the system's reason for the failure with
// {reason} (": " and the text, when the system gave one); where it is
// empty, the -gnu form says nothing.
struct MessageForms {
    enum class Shown { nowhere, program, standardOutput };

    std::string_view text;
    std::string_view gnu;
    Shown shown = Shown::nowhere;  // "quelbrin: ", "FILE:1:1: ", or the same text on standard output
    // What report() hands to reportGnu() in the -gnu form. When the same text is only a note
    // beside the console text, noteKind is passed in its place.
    std::string_view kind = errorKind;
};

// Shared by the two scratch file messages. Filled in, it reads: cannot make a scratch file in
// 'PATH' (VARIABLE): REASON, where the bracketed part and the reason each drop out when empty.
constexpr std::string_view scratchFileFailed = "cannot make a scratch file in {scratch}{reason}";

// The one table of fixed messages. The texts are string literals or views of them, so the returned
// views stay valid for the whole run. The switch has no default, which lets a compiler's switch
// warning point out an enumerator without a case.
MessageForms formsOf(Message message) {
    using enum MessageForms::Shown;
    switch (message) {
        case Message::tooFewArguments: return {"too few arguments\n", "too few arguments"};
        case Message::cannotReadInput:
            return {"could not read input file\n", "cannot open '{input}' for reading{reason}"};
        case Message::cannotOpenOutput:
            return {"could not open output file\n", "cannot open '{output}' for writing{reason}"};
        case Message::sameFile: return {"input and output are the same file\n", "'{output}' is the input file"};
        // The empty second text is what keeps progress messages such as this one out of the -gnu
        // form: reportGnu() returns before it writes a prefix.
        case Message::targetLinux: return {"target is linux\n", ""};
        case Message::targetWin32: return {"target is win32\n", ""};
        case Message::done: return {"\ndone\n", ""};
        case Message::failed: return {"\nfailed\n", ""};
        case Message::readError: return {"error: could not read input file\n", "cannot read '{input}'{reason}"};
        case Message::writeError:
            return {"error: could not write output file\n", "cannot write '{output}'{reason}"};
        case Message::outOfMemory: return {"error: out of memory\n", "out of memory"};
        case Message::noMain:
            // The place is the program's first line, so the -gnu form reads FILE:1:1: warning: the
            // program has no main. Its kind also makes report() set warned_.
            return {"warning: the program has no main\n", "the program has no main", program, warningKind};
        case Message::noMainToBuild:
            return {"error: the program has no main\n", "the program has no main", program};
        // With standardOutput, report() writes the first text to plain_ in either form, so the
        // empty -gnu text is not consulted.
        case Message::version: return {"quelbrin " QUELBRIN_VERSION "\n", "", standardOutput};
        case Message::inputPathUnnamable:
            return {"error: the input path cannot be named in debug information\n",
                    "the input path cannot be named in debug information"};
        case Message::assemblerFailed: return {"error: nasm failed\n", "nasm failed"};
        case Message::labelStripFailed: return {"error: objcopy failed\n", "objcopy failed"};
        case Message::linkingFailed: return {"error: linking failed\n", "linking failed"};
        case Message::linuxProgramsElsewhere:
            return {"error: linux programs are built on Linux; use -win32\n",
                    "linux programs are built on Linux; use -win32"};
        // The console form says what it said before the folder was named.
        case Message::noScratchForInput: return {formsOf(Message::readError).text, scratchFileFailed};
        case Message::noScratchForOutput: return {formsOf(Message::writeError).text, scratchFileFailed};
        // There is no console text, so in the console form this shows up only as a note on
        // standard error; saysMore() finds the brace of {reason} and lets it through.
        case Message::traceLost: return {"", "cannot write the trace{reason}"};
        case Message::programToPipe:
            return {"error: -exe makes a program, which cannot go to standard output\n",
                    "-exe makes a program, which cannot go to standard output"};
        case Message::warningsFailed:
            return {"error: warnings are treated as errors (-Werror)\n", "warnings are treated as errors (-Werror)"};
    }
    // Reached only by a value that is no enumerator. Both texts are then empty, and report()
    // writes nothing for it.
    return {};
}


constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view seeHelp = "see quelbrin --help for every option\n";

// A -gnu text that names a path or the system's reason says more than the
// console text, so the console form adds it as a note.
bool saysMore(const MessageForms& forms) { return forms.gnu.find('{') != std::string_view::npos; }

}  // namespace

std::string_view messageText(Message message) { return formsOf(message).text; }

// Works without a Console and so knows no paths: names in braces would come out unfilled, and the
// kind is "error: " whatever the table says. Message::outOfMemory gives "quelbrin: error: out of
// memory" and a line feed.
std::string gnuLine(Message message) {
    return std::string(noPlace) + std::string(errorKind) + std::string(formsOf(message).gnu) + "\n";
}

void Console::useGnuForm(std::string_view inputPath, std::string_view outputPath) {
    gnuForm_ = true;
    namePaths(inputPath, outputPath);
}

void Console::namePaths(std::string_view inputPath, std::string_view outputPath) {
    // Only views are kept, so the paths' characters must live as long as messages may still name
    // them.
    inputPath_ = inputPath;
    // Two names for one input: places start with <stdin>:3:1:, while {input} in a fixed text still
    // shows the "-" that was typed.
    inputName_ = inputPath == "-" ? "<stdin>" : inputPath;
    outputPath_ = outputPath;
}

// Writes to gnu_ in either form and leaves the line open; the caller adds the text and the line
// feed. Lines and columns count from 1, so callers that hold a byte offset add 1 first.
void Console::startAt(std::int64_t editorLine, std::int64_t column, std::string_view kind) {
    gnu_ << echoed(inputName_) << ':' << editorLine << ':' << column << ": " << kind;
}

void Console::startNowhere(std::string_view kind) { gnu_ << noPlace << kind; }

// Like the three functions after it, this one writes to gnu_ without sending, so an error and the
// notes that explain it can gather in the buffer in the order of the calls.
void Console::errorAt(std::int64_t editorLine, std::int64_t column, std::string_view text) {
    startAt(editorLine, column, errorKind);
    gnu_ << echoed(text) << '\n';
}

void Console::calledFrom(std::int64_t editorLine, std::int64_t column) {
    startAt(editorLine, column, noteKind);
    gnu_ << "called from here\n";
}

void Console::noteAt(std::int64_t editorLine, std::int64_t column, std::string_view text) {
    startAt(editorLine, column, noteKind);
    gnu_ << text << '\n';
}

void Console::callsNotShown(std::int64_t count) {
    startNowhere(noteKind);
    gnu_ << count << (count == 1 ? " more call in progress\n" : " more calls in progress\n");
}

// Fills the names in braces while it copies the -gnu text piece by piece. The kind is a parameter
// because report() uses one text both as an error and as a note under the console text.
void Console::reportGnu(Message message, std::string_view kind) {
    const MessageForms forms = formsOf(message);
    if (forms.gnu.empty()) return;
    if (forms.shown == MessageForms::Shown::program) {
        startAt(1, 1, kind);
    } else {
        startNowhere(kind);
    }
    std::string_view rest = forms.gnu;
    while (!rest.empty()) {
        const std::size_t open = rest.find('{');
        // With no brace left, open is npos and substr() gives the whole rest, so the tail is
        // written before the loop ends.
        gnu_ << rest.substr(0, open);
        if (open == std::string_view::npos) break;
        // Each '{' in the table needs its '}'. The name between them is then cut out, and the loop
        // goes on just behind the closing brace. A name that none of the tests below knows adds
        // nothing.
        const std::size_t close = rest.find('}', open);
        const std::string_view name = rest.substr(open + 1, close - open - 1);
        if (name == "input") gnu_ << echoed(inputPath_);
        if (name == "output") gnu_ << echoed(outputPath_);
        if (name == "scratch") {
            // The folder is looked up only when a message names it. The variable in brackets tells
            // the user which setting chose the folder, when there was one.
            const platform::ScratchFolder folder = platform::scratchFolder();
            gnu_ << '\'' << echoed(folder.path) << '\'';
            if (!folder.variable.empty()) gnu_ << " (" << folder.variable << ')';
        }
        if (name == "reason") {
            // The reason is asked for while the message is written, not handed in by the caller.
            // The ": " belongs to it, so a missing reason leaves no dangling colon.
            const std::string reason = platform::lastFailure();
            if (!reason.empty()) gnu_ << ": " << reason;
        }
        rest.remove_prefix(close + 1);
    }
    gnu_ << '\n';
}

// Chooses the streams for a fixed message. In the console form the text goes to standard output,
// and a -gnu text with names to fill in follows on standard error as a note: "could not read input
// file" is followed by "quelbrin: note: cannot open 'PATH' for reading" and the reason.
void Console::report(Message message) {
    const MessageForms forms = formsOf(message);
    if (forms.kind == warningKind) warned_ = true;
    if (forms.shown == MessageForms::Shown::standardOutput) {
        plain_ << forms.text;
    } else if (gnuForm_) {
        reportGnu(message, forms.kind);
    } else {
        if (message == Message::tooFewArguments) plain_ << bannerTitle << bannerUsage << '\n';
        plain_ << forms.text;
        if (saysMore(forms)) reportGnu(message, noteKind);
    }
    // Outside the choice of form, so the pointer to --help goes to standard error in both, after
    // the banner or the -gnu error.
    if (message == Message::tooFewArguments) {
        startNowhere(noteKind);
        gnu_ << seeHelp;
    }
    // Both writers are flushed at once, so a fixed message does not wait in a buffer, and whatever
    // was gathered before it goes out too.
    sendAll();
}

void Console::usageError(const UsageError& error) {
    // Picked once, before the prefix: startNowhere() writes to gnu_, and in the -gnu form out is
    // that same writer, so prefix and text end up on one line.
    OutputWriter& out = this->out();
    if (gnuForm_) {
        startNowhere(errorKind);
    } else {
        out << errorKind;
    }
    switch (error.kind) {
        case UsageError::Kind::unknownOption:
            out << "unknown option '" << echoed(error.argument) << "'";
            if (!error.suggestion.empty()) out << " (did you mean '" << error.suggestion << "'?)";
            break;
        case UsageError::Kind::unexpectedArgument: out << "unexpected argument '" << echoed(error.argument) << "'"; break;
        case UsageError::Kind::outputNeedsPath: out << "-o needs a path"; break;
        case UsageError::Kind::outputGivenTwice: out << "-o given twice"; break;
        case UsageError::Kind::notWithRun:
            out << echoed(error.argument) << " cannot go with -run, which writes no file";
            break;
        case UsageError::Kind::withoutRun: out << error.argument << " goes only with -run"; break;
        case UsageError::Kind::stepsNotACount:
            out << "-steps takes a positive number of statements, not '" << error.argument << "'";
            break;
        case UsageError::Kind::runFromStandardInput:
            out << "-run cannot read the program from standard input, which is the program's own";
            break;
    }
    out << '\n';
    sendAll();
}

// Writes to plain_ whatever the form, since help that was asked for is output and not a fault. It
// walks the options twice: once for the usage line, which also finds the widest name, and once for
// the list that is aligned to that width.
void Console::help(std::span<const OptionHelp> options, std::span<const CommandVariableHelp> variables) {
    plain_ << bannerTitle << usageStart;
    // The width of an option as it is printed: "-o" with the word "OUT" counts 2 + 1 + 3 = 6, the
    // blank between them included.
    const auto shownSize = [](const OptionHelp& option) {
        return option.name.size() + (option.word.empty() ? 0 : option.word.size() + 1);
    };
    std::size_t nameWidth = 0;
    for (std::size_t index = 0; index < options.size(); ++index) {
        const OptionHelp& option = options[index];
        // Each separator closes the bracket before it, so the first option only opens one and the
        // last is closed after the loop. The options -i, -elf and -win32, the last one
        // withPrevious, give " [-i] [-elf/-win32]".
        if (index == 0) {
            plain_ << " [";
        } else {
            plain_ << (option.shown == OptionHelp::Shown::withPrevious ? "/" : "] [");
        }
        plain_ << option.name;
        if (!option.word.empty()) plain_ << ' ' << option.word;
        nameWidth = std::max(nameWidth, shownSize(option));
    }
    if (!options.empty()) plain_ << ']';
    plain_ << '\n';
    constexpr std::string_view blanks = "                                ";
    for (const OptionHelp& option : options) {
        plain_ << "  " << option.name;
        if (!option.word.empty()) plain_ << ' ' << option.word;
        // Pads to the widest option plus two blanks: with a width of 8, "-o OUT" takes 6 and gets
        // 4. The gap can be no longer than blanks, because substr() stops at its end; a much
        // longer option name would need a longer blanks.
        plain_ << blanks.substr(0, nameWidth - shownSize(option) + 2) << option.effect << '\n';
    }
    plain_ << helpPaths;
    if (!variables.empty()) plain_ << "with -exe, these environment variables name other commands to run:\n";
    std::size_t variableWidth = 0;
    for (const CommandVariableHelp& variable : variables) variableWidth = std::max(variableWidth, variable.variable.size());
    for (const CommandVariableHelp& variable : variables) {
        plain_ << "  " << variable.variable << blanks.substr(0, variableWidth - variable.variable.size() + 2)
               << "instead of " << variable.command << variable.when << '\n';
    }
    sendAll();
}

namespace {

// What a mnemonic's operand count needs, in words: "JMC needs a target".
std::string_view neededOperands(Names names) {
    // A mnemonic that names nothing leaves the switch for the general word below, so the sentence
    // "X needs ..." is always complete.
    switch (names) {
        case Names::count: return "a count";
        case Names::jumpTarget: return "a target";
        case Names::routine: return "a routine";
        case Names::variable:
        case Names::variableAddress: return "a scope and a number";
        case Names::frameCell: return "a frame cell";
        case Names::literal: return "a number";
        case Names::ignored: return "an operand";
        case Names::nothing: break;
    }
    return "operands";
}

std::string_view operandCountWord(int operands) {
    constexpr std::string_view words[] = {"no operand", "one operand", "two operands"};
    // Counts above two read as "two operands", which keeps the index inside the table. The count
    // must not be negative.
    return words[std::min(operands, 2)];
}

// Valid only when token is a view into the same bytes as line, as pointers are subtracted. In "
// JMC;" the token JMC gives 2.
std::size_t offsetIn(std::string_view line, std::string_view token) {
    return static_cast<std::size_t>(token.data() - line.data());
}

}  // namespace

void Console::statementFault(const StatementFault& fault) {
    // Kept before the early return, because unableToTranslate() needs it for the cause in both
    // forms. Only views are stored, so the statement's bytes must stay in place until that call.
    fault_ = fault;
    if (gnuForm_ || beyondShownFailures()) return;
    switch (fault.kind) {
        case StatementFault::Kind::noTerminator:
            plain_ << "error: invalid opcode '" << echoed(fault.line) << "' (missing ';' ?)\n";
            break;
        case StatementFault::Kind::operandCount:
            // Shows the statement only up to the end of its mnemonic: for "JMC;" the quoted text
            // is 'JMC'.
            plain_ << "error: invalid opcode '"
                   << echoed(fault.line.substr(0, offsetIn(fault.line, fault.token) + fault.token.size())) << "'\n";
            break;
        case StatementFault::Kind::numberOutOfRange:
            plain_ << "error: number out of range '" << echoed(fault.token) << "'\n";
            break;
        case StatementFault::Kind::noMnemonic:
        // Nothing is said here for these two; the line itself and its cause come from
        // unableToTranslate().
        case StatementFault::Kind::unknownMnemonic: break;
    }
    sendAll();
}

namespace {

// The mnemonic `token` nearly is, or empty: one edit off a name of three
// letters or more, or the two letters of a shorter one swapped.
std::string_view nearMnemonic(std::string_view token) {
    // The first match in the order of the table wins, even if a later name is just as near.
    for (const Code& row : codes) {
        const std::string_view name = row.mnemonic;
        // For a two-letter name one edit would match far too much, so only the swap counts: "BA"
        // finds a name "AB", but "AC" does not.
        const bool swapped = name.size() == 2 && token.size() == 2 && token[0] == name[1] && token[1] == name[0];
        if (swapped || (name.size() >= 3 && oneEditApart(token, name))) return name;
    }
    return {};
}

// Where a line that its writer meant as a comment starts its text, or npos:
// the language has no comments.
std::size_t commentStart(std::string_view line) {
    // Only blanks are skipped. A line that starts with a tab is not taken for a comment, whatever
    // follows, and is reported for its tab.
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return first;
    const std::string_view text = line.substr(first);
    // Text must follow the ';': a line of just ";" is an empty statement, not a comment, and is
    // reported as having no mnemonic. The search starts at 1 to pass the ';' itself.
    const bool textAfterSemicolon = text.starts_with(';') && text.find_first_not_of(" \n", 1) != std::string_view::npos;
    const bool comment = textAfterSemicolon || text.starts_with('#') || text.starts_with("//") || text.starts_with("--");
    return comment ? first : std::string_view::npos;
}

// The statement translator's fault, said as its cause: what the line holds
// that the translator cannot read is named before what it found.
void writeCause(OutputWriter& out, const StatementFault& fault, std::string_view line, const LinePlace& place,
                std::size_t& at) {
    using Kind = StatementFault::Kind;
    // The order of the tests decides which cause is named. Marks, comments and tabs come before
    // the translator's own finding, since they are often what led to it. The offset of the cause
    // in the line goes to `at`, 0 when it is the line's start.
    const std::size_t tab = line.find('\t');
    const std::size_t semicolon = line.rfind(';');
    at = 0;
    if (place.editorLine == 1 && place.columnBase == 0 && line.starts_with(byteOrderMark)) {
        out << "the file starts with a UTF-8 byte order mark";
    } else if (const std::size_t comment = commentStart(line); comment != std::string_view::npos) {
        out << "there are no comments: every line that is not empty is a statement";
        at = comment;
    } else if (fault.kind == Kind::noTerminator && place.cutAtLimit) {
        // Only when no ';' was found: a piece cut off by the limit has lost its end, so a missing
        // terminator says nothing about the statement. The place is just behind the piece; 255
        // bytes from column base 0 give column 256.
        out << "the line is longer than 255 bytes";
        at = line.size();
    } else if (tab != std::string_view::npos) {
        out << "a tab is not a separator";
        at = tab;
    } else if (fault.kind == Kind::noTerminator && semicolon != std::string_view::npos) {
        out << "text after ';'";
        // The last ';' counts. In "JMP 0; x" it stands at offset 5, so `at` is 6 and the reported
        // column 7.
        at = semicolon + 1;
    } else if (fault.kind == Kind::noTerminator) {
        out << "no ';' at the end of the statement";
        // Points to where the ';' belongs, before the line feed: "JMP 0" with a line feed is 6
        // bytes long, so `at` is 5 and the column 6.
        at = line.ends_with('\n') ? line.size() - 1 : line.size();
    } else if (fault.kind == Kind::noMnemonic) {
        out << "no mnemonic before ';'";
    } else if (fault.kind == Kind::numberOutOfRange) {
        out << "the number '" << echoed(fault.token) << "' does not fit in 32 bits";
        at = offsetIn(line, fault.token);
    } else if (fault.code < 0) {
        out << "unknown mnemonic '" << echoed(fault.token) << "'";
        const std::string_view near = nearMnemonic(fault.token);
        if (!near.empty()) out << " (did you mean '" << near << "'?)";
        at = offsetIn(line, fault.token);
    } else {
        const Code& row = rowOf(fault.code);
        // Token counts include the mnemonic, so one is taken off here and from the row's limits.
        // Too few operands are answered with what is needed, too many with what is taken: limits
        // of 2 and 3 tokens give "takes at most two operands".
        const int operands = fault.tokenCount - 1;
        out << row.mnemonic;
        if (operands < row.minTokens - 1) {
            out << " needs " << neededOperands(row.names);
        } else {
            out << " takes " << (row.minTokens == row.maxTokens ? "" : "at most ")
                << operandCountWord(row.maxTokens - 1);
            if (row.names == Names::nothing) out << ", which it ignores";
        }
        at = offsetIn(line, fault.token);
    }
}

}  // namespace

void Console::unableToTranslate(std::int32_t lineNumber, std::string_view line, const LinePlace& place) {
    // Tested before the line is counted, as statementFault() does, so both agree on one line: the
    // 20th is still shown, the 21st only counted. The stored fault is dropped even then, or a
    // later line could be given its cause.
    if (beyondShownFailures()) {
        ++failedLines_;
        fault_ = {};
        return;
    }
    ++failedLines_;
    if (!gnuForm_) {
        // The line's own line feed, if any, ends the message.
        const std::size_t text = line.size() - (line.ends_with('\n') ? 1 : 0);
        // The line feed is written apart from the echoed text, because echoing may escape control
        // bytes and would then turn the end of the message into visible text. A line without one
        // leaves the message without one as well.
        plain_ << "error: unable to translate line " << lineNumber << ": " << echoed(line.substr(0, text))
               << line.substr(text);
    }
    // The cause is written after the place, which depends on it.
    MemorySink causeText;
    std::size_t at = 0;
    {
        OutputWriter cause(causeText, 512);
        // The escaping has to happen in this writer: the finished text is later copied to gnu_ as
        // it is, without echoed().
        cause.escapeControls(true);
        writeCause(cause, fault_, line, place, at);
        // Empties the writer into causeText, which is read below; without it the cause could still
        // sit in the writer's buffer.
        cause.flush();
    }
    // For a later piece of a long line the bytes before it are added: a base of 255 and an offset
    // of 3 give column 259.
    const std::int64_t column = place.columnBase + static_cast<std::int64_t>(at) + 1;
    if (gnuForm_) {
        startAt(place.editorLine, column, errorKind);
    } else {
        // The console form has already shown the line on standard output, so the cause is a note
        // on standard error: "quelbrin: note: 12:5: " and the text.
        startNowhere(noteKind);
        gnu_ << place.editorLine << ':' << column << ": ";
    }
    gnu_ << causeText.text() << '\n';
    fault_ = {};
    sendAll();
}

void Console::endFailedLines() {
    // At the limit exactly, nothing was held back and nothing is said. With 25 failed lines the
    // first 20 were named, and this reports "5 more lines".
    if (failedLines_ <= shownFailures) return;
    const std::int64_t more = failedLines_ - shownFailures;
    if (gnuForm_) startNowhere(noteKind);
    out() << (gnuForm_ ? "" : noteKind) << more << (more == 1 ? " more line" : " more lines")
          << " cannot be translated\n";
    sendAll();
}

void Console::couldNotRun(std::string_view command, std::string_view package) {
    OutputWriter& out = this->out();
    if (gnuForm_) {
        startNowhere(errorKind);
    } else {
        out << errorKind;
    }
    out << "could not run " << echoed(command) << "; install it";
    // Debian's package names mean nothing on Windows, where the tools come from elsewhere.
    if (platform::buildsLinuxPrograms) {
        out << " (Debian: apt-get install " << package << ")\n";
    } else {
        out << " and put its folder on PATH\n";
    }
    sendAll();
}

// The common start of warnings, notes and the undefined symbol error. The console form names the
// counted line and leaves at.offset unused; the -gnu form turns both into an editor line and
// column, for which lines_ must hold at.line.
void Console::startLine(TokenPlace at, std::string_view kind) {
    if (gnuForm_) {
        // A piece of a long line starts within its editor line.
        const EditorPlace place = lines_.of(at.line);
        startAt(place.line, place.columnBase + at.offset + 1, kind);
    } else {
        plain_ << kind << "line " << at.line;
        writeEditorLine(at.line);
        plain_ << ": ";
    }
}

void Console::startWarning(TokenPlace at) {
    // Only warnings set this. Notes and symbolNotDefined() go straight to startLine(), so they do
    // not change what warned() answers.
    warned_ = true;
    startLine(at, warningKind);
}

void Console::startNote(TokenPlace at) { startLine(at, noteKind); }

void Console::writeEditorLine(std::int32_t lineNumber) {
    // The number may come from an operand and name a line the program does not have, so holds() is
    // asked before of(). Without editor lines in use there is nothing to compare, and the plain
    // number stands.
    if (!editorLines() || !lines_.holds(lineNumber)) return;
    const std::int64_t editorLine = lines_.of(lineNumber).line;
    if (editorLine != lineNumber) out() << " (editor line " << editorLine << ')';
}

void Console::writeStatement(std::int32_t lineNumber) {
    const bool sameLine = lines_.holds(lineNumber) && lines_.of(lineNumber).line == lineNumber;
    out() << (gnuForm_ && !sameLine ? "statement " : "line ") << lineNumber;
    writeEditorLine(lineNumber);
}

void Console::writeStatement(std::string_view number) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text must be a number that fits in 32 bits: "12x" stops early and "+5" is refused
    // by from_chars, so both are echoed as written. The console form echoes the text in any case.
    if (gnuForm_ && error == std::errc() && end == number.data() + number.size()) {
        writeStatement(value);
    } else {
        out() << "line " << echoed(number);
    }
}

void Console::writeCall(std::string_view mnemonic, std::int32_t routine) {
    out() << echoed(mnemonic) << " " << routine;
    writeEditorLine(routine);
}

void Console::writeValues(std::int64_t count) { out() << count << (count == 1 ? " value" : " values"); }

void Console::writeNotDefined(std::string_view symbol) { out() << echoed(symbol) << " is not defined\n"; }

void Console::undefinedSymbol(TokenPlace at, std::string_view symbol) {
    startWarning(at);
    writeNotDefined(symbol);
}

void Console::notARoutine(TokenPlace at, std::string_view mnemonic, std::int32_t routine) {
    // Speaks up only where counting empty lines explains the mistake: if the counted line and the
    // editor line agree, the note would mislead.
    if (!editorLines() || !lines_.holds(routine) || lines_.of(routine).line == routine) return;
    startNote(at);
    out() << mnemonic << " " << routine << " names ";
    writeStatement(routine);
    out() << ", which is no routine's INIT; empty lines are not counted\n";
}

void Console::symbolNotDefined(TokenPlace at, std::string_view symbol) {
    startLine(at, errorKind);
    writeNotDefined(symbol);
}

void Console::stackUnderflow(TokenPlace at, std::string_view mnemonic) {
    startWarning(at);
    out() << echoed(mnemonic) << " takes more values than the stack holds\n";
}

void Console::stackMismatch(TokenPlace at, std::int64_t had, std::int64_t arriving) {
    startWarning(at);
    out() << "the stack holds ";
    writeValues(had);
    out() << " on one path here and " << arriving << " on another\n";
}

void Console::jumpLeavesPart(TokenPlace at, std::int32_t target, bool fromMain) {
    startWarning(at);
    out() << "the jump to ";
    writeStatement(target);
    out() << (fromMain ? " leaves the main program\n" : " leaves the routine\n");
}

void Console::runsOn(TokenPlace at, std::int32_t partLine, std::int32_t nextRoutine) {
    startWarning(at);
    if (partLine == 1) {
        out() << "the main program";
    } else {
        out() << "the routine of ";
        writeStatement(partLine);
    }
    if (nextRoutine != 0) {
        out() << " runs on into the routine of ";
        writeStatement(nextRoutine);
        out() << "\n";
    } else {
        out() << " runs past the end of the program\n";
    }
}

void Console::cellOutsideFrame(TokenPlace at, std::int32_t cell) {
    startWarning(at);
    out() << "cell " << cell << " is outside the frame\n";
}

void Console::parameterBeyondStack(TokenPlace at, std::string_view mnemonic, std::int32_t routine,
                                   std::int64_t parameter, std::int64_t depth) {
    startWarning(at);
    writeCall(mnemonic, routine);
    // The parameter arrives as a negative cell number and is shown as a positive one: -3 reads
    // "reaches parameter 3". Being 64 bits wide, it can be negated even for the lowest 32-bit
    // cell.
    out() << " reaches parameter " << -parameter << ", but the stack holds only ";
    writeValues(depth);
    out() << " here\n";
}

void Console::unknownScope(TokenPlace at, std::string_view word) {
    startWarning(at);
    out() << "scope " << echoed(word) << " is neither GLOBAL nor LOCAL; it is taken as a frame cell\n";
}

void Console::numberTooWide(TokenPlace at, std::string_view number) {
    startWarning(at);
    out() << echoed(number) << " does not fit in 32 bits\n";
}

void Console::jumpEndsProgram(TokenPlace at, std::string_view mnemonic, std::string_view operand,
                              std::string_view target) {
    startWarning(at);
    out() << echoed(mnemonic) << " " << echoed(operand) << " ends the program, as every " << echoed(mnemonic)
          << " of the main program does; to go to ";
    writeStatement(target);
    // The advice works because LIT 0 gives JMC the value it tests, so the jump to the target is
    // taken each time.
    out() << ", write LIT 0; JMC " << echoed(target) << ";\n";
}

void Console::divisionStops(TokenPlace at, std::string_view mnemonic, std::int32_t dividend,
                            std::int32_t divisor) {
    startWarning(at);
    out() << echoed(mnemonic) << " divides ";
    // With a divisor of 0 the dividend does not matter and is left out: "divides by 0". Otherwise
    // both are shown, as in "-2147483648 by -1", whose quotient 2147483648 is one more than 32
    // signed bits hold.
    if (divisor != 0) out() << dividend << " ";
    out() << "by " << divisor << ", which stops the program\n";
}

void Console::jumpBringsDepth(TokenPlace at, std::int32_t meets, std::int64_t depth) {
    startNote(at);
    out() << "this jump brings ";
    writeValues(depth);
    out() << " to ";
    writeStatement(meets);
    out() << "\n";
}

void Console::depthLastChanged(TokenPlace at, std::int32_t meets, std::int64_t depth) {
    startNote(at);
    out() << "the path that brings ";
    writeValues(depth);
    out() << " to ";
    writeStatement(meets);
    out() << " last changed the depth here\n";
}

void Console::resultRemoved(TokenPlace at, std::int32_t p, std::int32_t callLine, std::string_view mnemonic,
                            std::int32_t routine) {
    startWarning(at);
    // p is the positive distance, and the minus sign is part of the text: 3 is shown as "cell -3".
    // callRemovesResult() and earlyPush() write it the same way, so the warning and its note name
    // the same cell.
    out() << "the routine's result in cell -" << p << " is never read: " << mnemonic << " " << routine << " on ";
    writeStatement(callLine);
    out() << " removes that cell as an argument\n";
}

void Console::callRemovesResult(TokenPlace at, std::string_view mnemonic, std::int32_t routine,
                                std::int64_t arguments, std::int32_t p) {
    startNote(at);
    writeCall(mnemonic, routine);
    out() << " removes the " << arguments << (arguments == 1 ? " argument" : " arguments")
          << " pushed since the last CALL, cell -" << p << " among them\n";
}

void Console::earlyPush(TokenPlace at, std::string_view push, std::string_view call, std::int32_t routine,
                        std::int32_t callLine, std::int64_t arguments, std::int32_t p) {
    startWarning(at);
    out() << push << " announces no word since the " << push << " before it, so " << call << " " << routine << " on ";
    writeStatement(callLine);
    out() << " removes " << arguments << " words, its routine's result in cell -" << p << " among them\n";
}

void Console::returnFromMain(TokenPlace at, std::string_view mnemonic) {
    startWarning(at);
    out() << mnemonic << " in the main program returns to the C runtime with no status; end the main program with JMP 0;\n";
}

void Console::localReadBeforeWritten(TokenPlace at, std::int32_t cell) {
    startWarning(at);
    out() << "local " << cell
          << " can be read before it is written; the built program would read whatever the stack held there\n";
}

void Console::missingResultWords(TokenPlace at, std::string_view mnemonic, std::int32_t routine,
                                 std::int64_t words) {
    startNote(at);
    writeCall(mnemonic, routine);
    // One word gets its own sentence because the advice changes with the count, not just the
    // plural: a single LIT 0; or one for each of the words.
    if (words == 1) {
        out() << " leaves no result word: push one (LIT 0;) before the arguments\n";
    } else {
        out() << " leaves no result words: push " << words << " (LIT 0; each) before the arguments\n";
    }
}

void Console::callTakesAndLeaves(TokenPlace at, std::string_view mnemonic, std::int32_t routine,
                                 std::int64_t arguments, std::int64_t resultWords) {
    startNote(at);
    writeCall(mnemonic, routine);
    out() << " takes " << arguments << (arguments == 1 ? " argument" : " arguments")
         << " and leaves ";
    if (resultWords == 0) {
        out() << "no result word\n";
    } else {
        out() << resultWords << (resultWords == 1 ? " result word\n" : " result words\n");
    }
}

}  // namespace quelbrin
