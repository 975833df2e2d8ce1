#pragma once
// The command line: options wherever they stand, the paths in between. One
// table (options.cpp) says how each option is read and how --help shows it.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fixed_text.hpp"
#include "messages.hpp"

namespace quelbrin {

struct Options {
    bool listing = false;
    std::int32_t target = targetLinux;
    bool warn = false;          // name the faults found in the program after translating it
    bool warningsFail = false;  // -Werror: a warning fails the run
    bool debug = false;         // -g: map the output's code to the program's lines
    bool executable = false;    // -exe: the output is the program, assembled and linked
    bool gnuMessages = false;   // -gnu: messages for tools, on standard error
    bool run = false;           // -run: execute the program instead of translating it
    bool trace = false;         // -trace: with -run, each statement on standard error
    std::uint64_t steps = 0;    // -steps N: with -run, the most statements run; 0 for no limit
    // How many paths the run takes, the input first, then the output; an
    // option that needs fewer sets it (-o names the last of them).
    std::uint8_t pathCount = 2;
};

struct CommandLine {
    enum class Asks { translate, help, version, tooFewPaths, usageError };

    Asks asks = Asks::translate;
    Options options;
    // With Asks::translate, Options::pathCount of them: the input first.
    std::vector<std::string_view> paths;
    UsageError error;  // with Asks::usageError, the first one met
};

// Reads the arguments after the program's name. An argument equal to an
// option is that option wherever it stands, but after "--" and as the word
// after -o; any other argument that starts with '-' (but "-" alone) is an
// unknown option. Of -elf and -win32 the later one wins.
CommandLine readCommandLine(std::span<const char* const> arguments);

// How --help shows every option, in the table's order.
std::span<const OptionHelp> optionHelp();

}  // namespace quelbrin
