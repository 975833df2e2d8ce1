/*
 * Turns the argument list into a CommandLine, driven by one table that gives the parser its
 * options, the help its text and unknown options their suggestions. readCommandLine walks the
 * arguments once, and readOption applies each option as it is met, while paths and the first error
 * gather in a Reading. Checks that depend on the whole line wait until the walk is over: checkRun
 * first, then countPaths if nothing has failed. A request for help or the version skips both.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "driver/letter_case.hpp"
#include "near_miss.hpp"

namespace quelbrin {

namespace {

struct OptionRow {
    OptionHelp help;
    // What the option does; with a word (help.word), the word after it is
    // read by `applyWord` instead, and -o's is the output's path.
    void (*apply)(Options&);
    // Returns why the word is refused, or nothing once it is stored. readOption takes a row with
    // both pointers null for -o, so any other row must set one of them.
    std::optional<UsageError::Kind> (*applyWord)(Options&, std::string_view) = nullptr;
};

constexpr std::string_view outputOption = "-o";
constexpr std::string_view stepsOption = "-steps";

// -steps N: N from 1 to 2^63 - 1, in decimal digits only.
std::optional<UsageError::Kind> readStepLimit(Options& options, std::string_view word) {
    constexpr std::uint64_t largest = INT64_MAX;
    std::uint64_t count = 0;
    for (const char digit : word) {
        if (digit < '0' || digit > '9') return UsageError::Kind::stepsNotACount;
        const auto value = static_cast<std::uint64_t>(digit - '0');
        // Tests before multiplying, so `count` cannot pass the limit or wrap. With
        // 922337203685477580 read so far, a 7 gives exactly 2^63 - 1 and is taken, while for an 8
        // the quotient drops to 922337203685477579 and the word is refused.
        if (count > (largest - value) / 10) return UsageError::Kind::stepsNotACount;
        count = count * 10 + value;
    }
    // An empty word ends up here as well as "0". Refusing zero lets checkRun read a nonzero
    // `steps` as a sign that -steps was given.
    if (count == 0) return UsageError::Kind::stepsNotACount;
    options.steps = count;
    return std::nullopt;
}
// Everything after the first one is a path, even a second "--" or a name that starts with a dash.
constexpr std::string_view endOfOptions = "--";

// Row order matters twice: the help entries are copied in this order, and suggestionFor offers the
// first row that comes near.
constexpr OptionRow optionTable[] = {
    {{.name = "-i", .effect = "copy each counted source line into the output as a comment"},
     [](Options& options) { options.listing = true; }},
    {{.name = "-elf", .effect = "target linux (the default)"},
     [](Options& options) { options.target = targetLinux; }},
    {{.name = "-win32", .effect = "target win32; of -elf and -win32 the later one wins",
      .shown = OptionHelp::Shown::withPrevious},
     [](Options& options) { options.target = targetWin32; }},
    {{.name = "-warn", .effect = "name the faults found: undefined symbols, the stack, jumps, frames"},
     [](Options& options) { options.warn = true; }},
    {{.name = "-Werror", .effect = "like -warn, and a warning fails the run"},
     [](Options& options) { options.warn = options.warningsFail = true; }},
    {{.name = "-g", .effect = "add debug information: each statement's code at its line in the input"},
     [](Options& options) { options.debug = true; }},
    {{.name = "-exe", .effect = "make the output a program: assemble and link the translation"},
     [](Options& options) { options.executable = true; }},
    {{.name = "-run", .effect = "run the program in quelbrin instead: (input) -run, no output file"},
     [](Options& options) {
         options.run = true;
         // countPaths reads this only after the whole line is read, so -run may stand before or
         // after its input.
         options.pathCount = 1;
     }},
    {{.name = "-trace", .effect = "with -run, each statement run on standard error, with the stack"},
     [](Options& options) { options.trace = true; }},
    {{.name = "-steps", .effect = "with -run, end the program after N statements, with exit status 4", .word = "N"},
     nullptr, readStepLimit},
    {{.name = "-gnu", .effect = "messages for tools, on standard error: FILE:LINE:COLUMN: error: TEXT"},
     [](Options& options) { options.gnuMessages = true; }},
    {{.name = outputOption, .effect = "name the output; the one other path is the input", .word = "OUT"}, nullptr},
};

// Answered at once, wherever they stand.
struct AnswerRow {
    std::string_view name;
    CommandLine::Asks asks;
};

constexpr AnswerRow answerTable[] = {
    {"--help", CommandLine::Asks::help},
    {"-h", CommandLine::Asks::help},
    {"--version", CommandLine::Asks::version},
};

// Built from the table at compile time, so a new row reaches the help by itself; optionHelp can
// return a span of it because it has static storage.
constexpr auto helpOfTable = [] {
    std::array<OptionHelp, std::size(optionTable)> help{};
    for (std::size_t index = 0; index < help.size(); ++index) help[index] = optionTable[index].help;
    return help;
}();

std::string folded(std::string_view text) {
    std::string copy(text);
    for (char& byte : copy) byte = upperCase(byte);
    return copy;
}

// A near miss of `name`: in another case, with a dash more or less, or, for
// a name of three letters or more, one edit off.
bool nearMisses(std::string_view argument, std::string_view name) {
    const std::string given = folded(argument);
    const std::string wanted = folded(name);
    // Both sides are folded, so "-WARN" matches -warn; "--warn" has a dash more, and "-help" a
    // dash less than --help.
    if (given == wanted || given == "-" + wanted || "-" + given == wanted) return true;
    // Counts what follows the leading dashes: 3 for "-elf", 1 for "-g". Without the minimum, any
    // other single letter after a dash would be one edit from -g. The name must hold something
    // besides dashes.
    const std::size_t letters = wanted.size() - wanted.find_first_not_of('-');
    return letters >= 3 && oneEditApart(given, wanted);
}

std::optional<std::string_view> suggestionFor(std::string_view argument) {
    for (const OptionRow& row : optionTable) {
        if (nearMisses(argument, row.help.name)) return row.help.name;
    }
    for (const AnswerRow& row : answerTable) {
        if (nearMisses(argument, row.name)) return row.name;
    }
    return std::nullopt;
}

const OptionRow* optionNamed(std::string_view argument) {
    const auto row = std::find_if(std::begin(optionTable), std::end(optionTable),
                                  [&](const OptionRow& option) { return argument == option.help.name; });
    return row == std::end(optionTable) ? nullptr : row;
}

const AnswerRow* answerNamed(std::string_view argument) {
    const auto row = std::find_if(std::begin(answerTable), std::end(answerTable),
                                  [&](const AnswerRow& answer) { return argument == answer.name; });
    return row == std::end(answerTable) ? nullptr : row;
}

// A lone "-" is a path, which checkRun later looks for, and so is an empty argument.
bool looksLikeOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

// What the words read so far give, before the paths are counted.
struct Reading {
    CommandLine line;
    std::optional<CommandLine::Asks> answer;  // --help, -h or --version
    std::optional<std::string_view> output;   // -o's path
    std::vector<std::string_view> others;     // the other paths, in order

    // Keeps the first error and drops later ones, so the order of the calls decides which one the
    // user sees.
    void fail(UsageError error) {
        if (line.asks != CommandLine::Asks::usageError) {
            line.asks = CommandLine::Asks::usageError;
            line.error = error;
        }
    }
};

// Reads `arguments[index]` as an option, or -o with its path; returns the
// index of the last argument it took.
std::size_t readOption(std::span<const char* const> arguments, std::size_t index, Reading& reading) {
    const std::string_view argument = arguments[index];
    if (const AnswerRow* answer = answerNamed(argument)) {
        // The first request wins: "--version --help" answers with the version.
        if (!reading.answer) reading.answer = answer->asks;
        return index;
    }
    const OptionRow* row = optionNamed(argument);
    if (row == nullptr) {
        reading.fail({UsageError::Kind::unknownOption, argument, suggestionFor(argument).value_or("")});
    } else if (row->apply != nullptr) {
        // Options take effect in the order given, which is how the later of -elf and -win32 wins.
        row->apply(reading.line.options);
    } else if (row->applyWord != nullptr) {
        // A missing word is read as an empty one, which readStepLimit refuses. A word that is
        // there is taken whatever it looks like: in "-steps -g" the "-g" is refused as a count and
        // never applied as an option.
        const std::string_view word = index + 1 == arguments.size() ? std::string_view("") : arguments[++index];
        if (const std::optional<UsageError::Kind> refused = row->applyWord(reading.line.options, word)) {
            reading.fail({.kind = *refused, .argument = word});
        }
    } else if (index + 1 == arguments.size()) {
        reading.fail({.kind = UsageError::Kind::outputNeedsPath});
    } else {
        if (reading.output) reading.fail({.kind = UsageError::Kind::outputGivenTwice});
        // The next argument is the path even if it starts with a dash; stepping `index` keeps the
        // caller from reading it again.
        reading.output = arguments[++index];
    }
    return index;
}

// The paths as the run takes them, -o's last; or why they are not.
void countPaths(Reading& reading) {
    CommandLine& line = reading.line;
    // -o fills one of the places. With a `pathCount` of 2, "a b -o c" leaves room for 1, so "b" is
    // reported as unexpected.
    const std::size_t room = line.options.pathCount - (reading.output ? 1 : 0);
    if (reading.others.size() > room) {
        line.asks = CommandLine::Asks::usageError;
        line.error = {.kind = UsageError::Kind::unexpectedArgument, .argument = reading.others[room]};
        return;
    }
    line.paths = reading.others;
    // The output goes last because translatePaths takes paths[0] as the input and paths[1] as the
    // output; "-o out in" and "in out" thus give the same paths.
    if (reading.output) line.paths.push_back(*reading.output);
    if (line.paths.size() < line.options.pathCount) line.asks = CommandLine::Asks::tooFewPaths;
}

// -run writes no file, and standard input is the program's; -trace is
// -run's alone.
void checkRun(Reading& reading) {
    const Options& options = reading.line.options;
    if (!options.run) {
        if (options.trace) reading.fail({.kind = UsageError::Kind::withoutRun, .argument = "-trace"});
        if (options.steps != 0) reading.fail({.kind = UsageError::Kind::withoutRun, .argument = stepsOption});
        return;
    }
    // The order here sets which clash is named, since only the first failure is kept: "-g -exe
    // -run" reports -exe.
    const std::pair<bool, std::string_view> refused[] = {
        {options.executable, "-exe"}, {reading.output.has_value(), outputOption},
        {options.listing, "-i"}, {options.debug, "-g"}};
    for (const auto& [given, name] : refused) {
        if (given) reading.fail({.kind = UsageError::Kind::notWithRun, .argument = name});
    }
    if (!reading.others.empty() && reading.others.front() == "-") {
        reading.fail({.kind = UsageError::Kind::runFromStandardInput});
    }
}

}  // namespace

CommandLine readCommandLine(std::span<const char* const> arguments) {
    Reading reading;
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (!optionsEnded && argument == endOfOptions) {
            optionsEnded = true;
        } else if (!optionsEnded && looksLikeOption(argument)) {
            // readOption returns the last index it used, so the loop's own increment moves past an
            // option's word too.
            index = readOption(arguments, index, reading);
        } else {
            reading.others.push_back(argument);
        }
    }
    // An answer also overrides an error already recorded: "--help" after an unknown option still
    // shows the help.
    if (reading.answer) {
        reading.line.asks = *reading.answer;
    } else {
        checkRun(reading);
        // countPaths sets `asks` and `error` directly, not through fail, so running it after an
        // error would replace the earlier reason.
        if (reading.line.asks != CommandLine::Asks::usageError) countPaths(reading);
    }
    return reading.line;
}

std::span<const OptionHelp> optionHelp() { return helpOfTable; }

}  // namespace quelbrin
