/*
 * Decodes the whole program first, then executes it on the process's standard streams. An input
 * that cannot be opened or decoded ends the run before the output writer exists, so the program
 * has done nothing by then. The status is the one execute gives, save for a lost trace.
 */
#include "run/run_command.hpp"

#include <optional>
#include <string>

#include "cli/stream_copy.hpp"
#include "driver/warn_check.hpp"
#include "io/file_stream.hpp"
#include "platform/platform.hpp"
#include "run/decode.hpp"
#include "run/execute.hpp"

namespace quelbrin::run {

namespace {

constexpr int exitCannotRun = 1;

// The copy lives only as long as this call, so decoding finishes here and only the Program leaves.
std::optional<Program> decodeInput(const platform::Input& input, const Options& options, Console& console) {
    StreamCopy copy;
    ByteSource* source = copy.readTwice(input);
    if (!source) {
        console.report(copy.failure());
        return std::nullopt;
    }
    return decodeProgram(*source, {options.target, options.trace, options.warn, options.warningsFail}, console);
}

}  // namespace

int runProgram(const Options& options, std::string_view path, Console& console, ByteSink& errors) {
    platform::forgetFailure();
    const platform::Input input = platform::openInput(std::string(path).c_str());
    if (!input.file.isOpen()) {
        console.report(Message::cannotReadInput);
        return exitCannotRun;
    }
    const std::optional<Program> program = decodeInput(input, options, console);
    // Even a decoded program is not run while allSent() is false.
    if (!console.allSent() || !program) return exitCannotRun;

    const platform::FileHandle outputFile = platform::standardStream(platform::StandardStream::output);
    FileSink standardOutput(outputFile);
    OutputWriter output(standardOutput, 64 * 1024);
    const bool traceToTerminal = platform::isTerminal(platform::standardStream(platform::StandardStream::error));
    std::optional<OutputWriter> trace;
    // Without -trace the optional stays empty, and both users below get a null pointer.
    if (options.trace) trace.emplace(errors, 64 * 1024).escapeControls(traceToTerminal);
    FileSource standardInput(platform::standardStream(platform::StandardStream::input));
    ProgramInput programInput(standardInput, output, trace ? &*trace : nullptr);
    platform::writeErrorsAsAtStart();
    const ExecuteRequest request{trace ? &*trace : nullptr, 0, platform::isTerminal(outputFile), traceToTerminal};
    const int status = execute(*program, programInput, output, console, request);
    // traceLost is execute's marker, not a program's status: it is reported and becomes 1.
    if (status != traceLost) return status;
    console.report(Message::traceLost);
    return exitCannotRun;
}

}  // namespace quelbrin::run
