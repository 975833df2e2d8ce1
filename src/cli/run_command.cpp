#include "cli/run_command.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cli/stream_copy.hpp"
#include "io/file_stream.hpp"
#include "platform/platform.hpp"
#include "run/decode.hpp"
#include "run/fault_report.hpp"
#include "run/machine.hpp"

namespace quelbrin {

namespace {

constexpr int exitCannotRun = 1;

std::optional<run::Program> decodeInput(const platform::Input& input, const Options& options, Console& console) {
    StreamCopy copy;
    ByteSource* source = copy.readTwice(input);
    if (!source) {
        console.report(copy.failure());
        return std::nullopt;
    }
    return run::decodeProgram(*source, {options.target, options.trace, options.warn, options.warningsFail}, console);
}

// The trace indents two blanks per call up to this depth, and beyond it
// names the depth, so that a deep recursion's lines stay short.
constexpr std::size_t deepestIndented = 40;

// -trace: each statement after it has run, at the depth of its calls, with
// the top of the running part's stack (at most 4 words, the top last) and
// the value it printed.
class Trace {
public:
    // `byLine`: each line sent at once, as at a terminal. `programOutput`:
    // the program's output when it shares the trace's file, sent before
    // each trace line so that it shows among them where it was written.
    Trace(const run::Program& program, OutputWriter& out, bool byLine, OutputWriter* programOutput)
        : program_(program), out_(out), byLine_(byLine || programOutput), programOutput_(programOutput) {}

    // Runs one statement and traces it, unless it did not complete.
    run::Stop step(run::Machine& machine, const run::RunLimits& limits) {
        const std::size_t depth = machine.callsInProgress();
        const auto statement = static_cast<std::size_t>(machine.nextStatement());
        const std::uint64_t written = machine.valuesWritten();
        const run::Stop stop = machine.run({1, limits.interruption});
        if (stop != run::Stop::stepsDone && stop != run::Stop::ended) return stop;
        if (programOutput_) programOutput_->flush();
        for (std::size_t level = 0; level < std::min(depth, deepestIndented); ++level) out_ << "  ";
        if (depth > deepestIndented) out_ << "[depth " << static_cast<std::int64_t>(depth) << "] ";
        const std::string_view text(program_.lines.data() + program_.offsets[statement],
                                    program_.offsets[statement + 1] - program_.offsets[statement]);
        out_ << program_.places[statement].line << ": " << echoed(text) << "  [";
        const std::vector<run::Word> top = machine.stack(4);
        for (std::size_t word = top.size(); word-- > 0;) {
            out_ << top[word].value;
            if (word != 0) out_ << " ";
        }
        out_ << "]";
        if (machine.valuesWritten() != written) out_ << "  wrote " << machine.lastWritten();
        out_ << "\n";
        return stop;
    }

    // False once the trace can no longer be written.
    bool written() { return byLine_ ? out_.flush() : !out_.failed(); }

private:
    const run::Program& program_;
    OutputWriter& out_;
    bool byLine_;
    OutputWriter* programOutput_;
};

struct Streams {
    OutputWriter& output;
    OutputWriter* trace;
    Console& console;
};

// What the run's end says, and its exit status.
int ended(run::Stop stop, const run::Machine& machine, const run::Program& program, std::uint64_t steps,
          Streams streams) {
    streams.output.flush();
    if (streams.trace) streams.trace->flush();
    switch (stop) {
        case run::Stop::ended: return 0;
        case run::Stop::faulted: run::reportFault(machine, program, streams.console); return exitFaulted;
        case run::Stop::stepsDone:
            run::reportAt(machine, program, "the program ran " + std::to_string(steps) + " statements without ending",
                          streams.console);
            return exitStepLimit;
        case run::Stop::interrupted: {
            const int signal = platform::takenStopSignal();
            run::reportAt(machine, program,
                          "the program was stopped here by " + std::string(platform::signalName(signal)),
                          streams.console, true);
            streams.console.allSent();
            platform::endBySignal(signal);
        }
        case run::Stop::needsInput:
        case run::Stop::breakpoint: break;  // neither happens to a run from standard input without breakpoints
    }
    return exitCannotRun;
}

int execute(const run::Program& program, const Options& options, Console& console, ByteSink& errors) {
    const platform::FileHandle outputFile = platform::standardStream(platform::StandardStream::output);
    FileSink standardOutput(outputFile);
    OutputWriter output(standardOutput, 64 * 1024);
    const bool traceToTerminal = platform::isTerminal(platform::standardStream(platform::StandardStream::error));
    std::optional<OutputWriter> traceOut;
    if (options.trace) traceOut.emplace(errors, 64 * 1024).escapeControls(traceToTerminal);
    FileSource standardInput(platform::standardStream(platform::StandardStream::input));
    run::MachineInput input(standardInput, &output, traceOut ? &*traceOut : nullptr);
    run::Machine machine(program, input, output);
    // At a terminal each line goes out at once, as the C runtime sends a
    // program's lines there.
    machine.sendEachLine(platform::isTerminal(outputFile));
    platform::writeErrorsAsAtStart();
    const run::RunLimits limits{options.steps == 0 ? UINT64_MAX : options.steps, platform::catchStopSignals()};
    input.stopWaitingWhen(limits.interruption);
    run::Stop stop;
    if (traceOut) {
        const bool sharedFile =
            platform::sameFile(outputFile, platform::standardStream(platform::StandardStream::error));
        Trace trace(program, *traceOut, traceToTerminal, sharedFile ? &output : nullptr);
        bool written = true;
        do {
            stop = trace.step(machine, limits);
            written = trace.written();
        } while (written && stop == run::Stop::stepsDone && machine.statementsRun() < limits.steps);
        if (!written || !traceOut->flush()) {
            output.flush();
            console.report(Message::traceLost);
            return exitCannotRun;
        }
    } else {
        stop = machine.run(limits);
    }
    // A READ that waited when the signal came stopped as if it had no input;
    // a signal that came as the program ended ends it too.
    if (*limits.interruption && stop != run::Stop::faulted) stop = run::Stop::interrupted;
    return ended(stop, machine, program, options.steps, {output, traceOut ? &*traceOut : nullptr, console});
}

}  // namespace

int runProgram(const Options& options, std::string_view path, Console& console, ByteSink& errors) {
    platform::forgetFailure();
    const platform::Input input = platform::openInput(std::string(path).c_str());
    if (!input.file.isOpen()) {
        console.report(Message::cannotReadInput);
        return exitCannotRun;
    }
    const std::optional<run::Program> program = decodeInput(input, options, console);
    if (!console.allSent() || !program) return exitCannotRun;
    return execute(*program, options, console, errors);
}

}  // namespace quelbrin
