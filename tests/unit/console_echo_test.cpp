// What the console echoes of a program and a command line: byte for byte in
// the console form, unless it goes to a terminal; never a control byte in
// the -gnu form.

#include <gtest/gtest.h>

#include <string>

#include "cli/options.hpp"
#include "driver/translate_file.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"

namespace quelbrin {
namespace {

enum class Form { console, consoleAtTerminal, gnu };

// Standard output's text; the console form's notes go to standard error.
std::string consoleOf(const std::string& program, Form form) {
    MemorySource source(program);
    MemorySink outputSink, consoleSink, errorSink;
    OutputWriter out(outputSink);
    Console console(consoleSink, form == Form::gnu ? consoleSink : errorSink);
    if (form == Form::consoleAtTerminal) console.toTerminal();
    if (form == Form::gnu) console.useGnuForm("p\x1b.txt", "out.asm");
    translateFile(source, out, false, targetLinux, console);
    return consoleSink.text();
}

TEST(ConsoleEcho, ControlBytesReachNoTerminal) {
    const std::string clear = "\x1b[2J\x1b]0;owned\x07";
    const std::string clearUpper = "\x1b[2J\x1b]0;OWNED\x07";
    // The line is echoed upper-cased, its carriage return gone, and with
    // the line feed that ends it.
    const struct {
        const char* name;
        std::string program;
        Form form;
        std::string console;
    } cases[] = {
        {"LineToAFile", "INIT 0;\n" + clear + " 1;\n", Form::console,
         "error: unable to translate line 2: " + clearUpper + " 1;\n"},
        {"LineAtATerminal", "INIT 0;\n" + clear + " 1;\r\n", Form::consoleAtTerminal,
         "error: unable to translate line 2: \\x1b[2J\\x1b]0;OWNED\\x07 1;\n"},
        // The statement without its semicolon is the whole line, its line
        // feed included, which the console form shows inside the quotes.
        {"MissingSemicolonToAFile", "INIT 0;\nLIT 1\x1b\n", Form::console,
         "error: invalid opcode 'LIT 1\x1b\n' (missing ';' ?)\nerror: unable to translate line 2: LIT 1\x1b\n"},
        {"MissingSemicolonAtATerminal", "INIT 0;\nLIT 1\x1b\n", Form::consoleAtTerminal,
         "error: invalid opcode 'LIT 1\\x1b\\x0a' (missing ';' ?)\n"
         "error: unable to translate line 2: LIT 1\\x1b\n"},
        {"MnemonicAndPathInTheGnuForm", "INIT 0;\n" + clear + " 1;\n", Form::gnu,
         "p\\x1b.txt:2:1: error: unknown mnemonic '\\x1b[2J\\x1b]0;OWNED\\x07'\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(consoleOf(c.program, c.form), c.console) << c.name;
    }
}

TEST(ConsoleEcho, ArgumentsOfAUsageErrorAreEchoedAlike) {
    for (const bool atTerminal : {false, true}) {
        MemorySink sink;
        Console console(sink);
        if (atTerminal) console.toTerminal();
        console.usageError({UsageError::Kind::unknownOption, "-\x1b[2J"});
        EXPECT_EQ(sink.text(), atTerminal ? "error: unknown option '-\\x1b[2J'\n" : "error: unknown option '-\x1b[2J'\n");
    }
    MemorySink sink;
    Console console(sink);
    console.useGnuForm("", "");
    console.usageError({UsageError::Kind::unexpectedArgument, "a\x07"});
    EXPECT_EQ(sink.text(), "quelbrin: error: unexpected argument 'a\\x07'\n");
}

}  // namespace
}  // namespace quelbrin
