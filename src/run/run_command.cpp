#include "run/run_command.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "cli/stream_copy.hpp"
#include "driver/warn_check.hpp"
#include "io/byte_stream.hpp"
#include "platform/platform.hpp"
#include "run/decode.hpp"
#include "run/diagnostics.hpp"
#include "run/execute.hpp"

namespace quelbrin::run {

namespace {

constexpr int exitCannotRun = 1;
constexpr int exitUsage = 2;

struct RunOptions {
    std::string_view path;
    std::int32_t target = targetLinux;
    bool warn = false;
    bool warningsAreErrors = false;
    bool trace = false;
};

// The options that cannot go with -run, because it writes no output file.
constexpr std::array<std::string_view, 4> refusedOptions = {"-exe", "-o", "-i", "-g"};

// The options, or the message that refuses them.
std::optional<RunOptions> readRunOptions(std::span<const char* const> arguments, std::string& refusal) {
    RunOptions options;
    bool havePath = false;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (argument == "-run" || argument == "-gnu") continue;
        if (argument == "-trace") {
            options.trace = true;
        } else if (argument == "-elf") {
            options.target = targetLinux;
        } else if (argument == "-win32") {
            options.target = targetWin32;
        } else if (argument == "-warn") {
            options.warn = true;
        } else if (argument == "-Werror") {
            options.warningsAreErrors = true;
            options.warn = true;
        } else if (std::ranges::find(refusedOptions, argument) != refusedOptions.end()) {
            refusal = std::string(argument) + " cannot go with -run, which writes no file";
            return std::nullopt;
        } else if (argument == "-") {
            refusal = "-run cannot read the program from standard input, which is the program's own";
            return std::nullopt;
        } else if (!havePath && !argument.starts_with("-")) {
            options.path = argument;
            havePath = true;
        } else {
            refusal = "unexpected argument '" + std::string(argument) + "'";
            return std::nullopt;
        }
    }
    if (!havePath) {
        refusal = "-run needs the program's path";
        return std::nullopt;
    }
    return options;
}

std::optional<Program> decodeInput(const platform::Input& input, const RunOptions& options, Diagnostics& report) {
    FileSource inPlace(input.file.handle());
    StreamCopy copy;
    if (!input.readableTwice && !copy.copy(input.file.handle())) {
        report.inFile(Severity::error, "could not read the program");
        return std::nullopt;
    }
    ByteSource& source = input.readableTwice ? static_cast<ByteSource&>(inPlace) : copy.source();
    std::optional<WarnCheck> check;
    if (options.warn) check.emplace();
    return decodeProgram(source, {options.target, options.trace, check ? &*check : nullptr, options.warningsAreErrors},
                         report);
}

}  // namespace

bool asksToRun(std::span<const char* const> arguments) {
    return std::any_of(arguments.begin() + std::min<std::ptrdiff_t>(1, std::ssize(arguments)), arguments.end(),
                       [](const char* argument) { return std::string_view(argument) == "-run"; });
}

int runCommand(std::span<const char* const> arguments) {
    FileSink errors(platform::standardStream(platform::StandardStream::error));
    std::string refusal;
    const std::optional<RunOptions> options = readRunOptions(arguments, refusal);
    if (!options) {
        Diagnostics report(errors, "");
        report.usage(refusal);
        report.flush();
        return exitUsage;
    }
    Diagnostics report(errors, options->path);
    const std::string path(options->path);
    const platform::Input input = platform::openInput(path.c_str());
    if (!input.file.isOpen()) {
        report.inFile(Severity::error, "could not read the program");
        report.flush();
        return exitCannotRun;
    }
    const std::optional<Program> program = decodeInput(input, *options, report);
    report.flush();
    if (!program) return exitCannotRun;

    FileSink standardOutput(platform::standardStream(platform::StandardStream::output));
    OutputWriter output(standardOutput, 64 * 1024);
    FileSource standardInput(platform::standardStream(platform::StandardStream::input));
    ProgramInput programInput(standardInput, output);
    std::optional<OutputWriter> trace;
    if (options->trace) trace.emplace(errors, 64 * 1024);
    const int status = execute(*program, programInput, output, report, {trace ? &*trace : nullptr, 0});
    report.flush();
    return status;
}

}  // namespace quelbrin::run
