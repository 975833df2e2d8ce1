#include "cli/options.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace quelbrin {

namespace {

struct OptionRow {
    OptionHelp help;
    void (*apply)(Options&);
};

constexpr OptionRow optionTable[] = {
    {{"-i", "copy each counted source line into the output as a comment"},
     [](Options& options) { options.listing = true; }},
    {{"-elf", "target linux (the default)"},
     [](Options& options) { options.target = targetLinux; }},
    {{"-win32", "target win32; of -elf and -win32 the later one wins", OptionHelp::Shown::withPrevious},
     [](Options& options) { options.target = targetWin32; }},
    {{"-warn", "name the faults found: undefined symbols, the stack, jumps, frames"},
     [](Options& options) { options.warn = true; }},
    {{"-g", "add debug information: each statement's code at its line in the input"},
     [](Options& options) { options.debug = true; }},
    {{"-exe", "make the output a program: assemble and link the translation"},
     [](Options& options) { options.executable = true; }},
    // -run takes the whole command line before these options are read
    // (src/run/run_command.cpp); its rows are here for --help.
    {{"-run", "run the program in quelbrin instead: (input) -run, no output file"},
     [](Options&) {}},
    {{"-trace", "with -run, each statement run on standard error, with the stack"},
     [](Options&) {}},
};

constexpr auto helpOfTable = [] {
    std::array<OptionHelp, std::size(optionTable)> help{};
    for (std::size_t index = 0; index < help.size(); ++index) help[index] = optionTable[index].help;
    return help;
}();

}  // namespace

Options readOptions(std::span<const char* const> arguments) {
    Options options;
    for (std::size_t index = 3; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        const auto row = std::find_if(std::begin(optionTable), std::end(optionTable),
                                      [&](const OptionRow& option) { return argument == option.help.name; });
        if (row != std::end(optionTable)) {
            row->apply(options);
        } else {
            options.unknown.push_back(argument);
        }
    }
    return options;
}

std::span<const OptionHelp> optionHelp() { return helpOfTable; }

}  // namespace quelbrin
