#pragma once
// What the web page asks of the translator: a program's text in, the
// translation, the diagnostics and a run out, each as the command line would
// give them for a file named program.txt. Nothing here touches a file, the
// console or the process.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fixed_text.hpp"

namespace quelbrin::page {

// How the page names the program in its messages and in -g's directives,
// and the translation beside it.
inline constexpr std::string_view programName = "program.txt";
inline constexpr std::string_view assemblyName = "program.asm";

struct TranslateRequest {
    std::int32_t target = targetLinux;
    bool listing = false;  // -i
    bool debug = false;    // -g
};

// One message of the -gnu form: its place in the program (line 0 for one
// with no place), "error", "warning" or "note", and its text after those.
struct Problem {
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::string severity;
    std::string text;
    friend bool operator==(const Problem&, const Problem&) = default;
};

struct Translation {
    bool translated = false;
    // What `quelbrin program.txt program.asm` leaves in the output: the
    // whole translation, or nothing when a line failed.
    std::string assembly;
    // What `-warn -gnu` says on standard error.
    std::vector<Problem> problems;
    // For each line of the assembly, the program's line it is the code of
    // (counted as an editor counts), 0 for the fixed text: the map of -g's
    // directives.
    std::vector<std::int64_t> sources;
};

Translation translate(std::string_view program, const TranslateRequest& request);

// The console text of `quelbrin program.txt program.asm -warn`, as the
// command line prints it on standard output (not the causes it adds on
// standard error).
std::string consoleText(std::string_view program, const TranslateRequest& request);

// The statement number of each of the program's lines, as an editor counts
// them (one more than the line feeds): the number jumps and calls name, 0
// for a blank line. A line longer than a statement's limit counts as the
// statements its pieces are, its first one named.
std::vector<std::int32_t> statementNumbers(std::string_view program);

// The -gnu lines of `messages`, taken apart; a line that is no message of
// the program or of quelbrin is left out.
std::vector<Problem> problemsOf(std::string_view messages);

}  // namespace quelbrin::page
