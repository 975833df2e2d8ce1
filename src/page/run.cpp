/*
 * Decodes a program once, when a run is made, then drives its machine in stretches. Each resume()
 * goes on from where the last one stopped, with the input added since, and reports the output and
 * messages gathered from the start. Both decoding and faults write their messages through a
 * console of their own into memory.
 */
#include "page/run.hpp"

#include <optional>

#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"
#include "run/decode.hpp"
#include "run/fault_report.hpp"
#include "run/machine.hpp"
#include "run/program.hpp"
#include "run/read_number.hpp"

namespace quelbrin::page {

namespace {

constexpr int exitCannotRun = 1;
constexpr int exitFaulted = 3;

// What -run says, in the -gnu form, as `say` writes it to the console.
template <typename Saying>
std::string messagesOf(Saying say) {
    MemorySink messages;
    {
        Console console(messages);
        console.useGnuForm(programName, "");
        say(console);
        console.allSent();
    }
    return messages.text();
}

}  // namespace

// The order matters: `out` is built on `output`, and the machine, built from the members above it,
// comes last so that it is destroyed first.
struct ProgramRun::Held {
    std::optional<run::Program> decoded;
    std::string decodeMessages;
    std::uint64_t stepLimit = 0;
    MemorySink output;
    OutputWriter out{output, 64 * 1024};
    run::MachineInput input;
    std::unique_ptr<run::Machine> machine;
};

ProgramRun::ProgramRun(std::string_view program, const RunRequest& request) : held_(std::make_unique<Held>()) {
    // No limit becomes the largest count, so resume() needs no case for it.
    held_->stepLimit = request.stepLimit == 0 ? UINT64_MAX : request.stepLimit;
    held_->decodeMessages = messagesOf([&](Console& console) {
        MemorySource source(program);
        held_->decoded = run::decodeProgram(source, {request.target}, console);
    });
    if (held_->decoded) held_->machine = std::make_unique<run::Machine>(*held_->decoded, held_->input, held_->out);
}

// Defaulted here, where Held is complete, as unique_ptr needs to delete it.
ProgramRun::~ProgramRun() = default;

void ProgramRun::addInput(std::string_view bytes) { held_->input.add(bytes); }

void ProgramRun::closeInput() { held_->input.close(); }

RunResult ProgramRun::resume() {
    RunResult result;
    result.messages = held_->decodeMessages;
    if (!held_->machine) {
        result.ended = RunResult::Ended::cannotRun;
        result.status = exitCannotRun;
    } else {
        run::Machine& machine = *held_->machine;
        const std::uint64_t run = machine.statementsRun();
        // With a limit of 1000 and 400 statements run, 600 are left; at the limit it is 0, where a
        // plain subtraction could wrap.
        const std::uint64_t left = held_->stepLimit > run ? held_->stepLimit - run : 0;
        const run::Stop stop = machine.run({left});
        // Bytes still in the writer's buffer must reach `output` before its text is taken below.
        held_->out.flush();
        if (stop == run::Stop::faulted) {
            result.messages += messagesOf([&](Console& console) { run::reportFault(machine, *held_->decoded, console); });
            // A fault leaves `ended` at exited, so the status tells it apart.
            result.status = exitFaulted;
        } else if (stop == run::Stop::stepsDone) {
            result.ended = RunResult::Ended::stepLimit;
        } else if (stop == run::Stop::needsInput) {
            result.ended = RunResult::Ended::needsInput;
        }
        result.output = held_->output.text();
    }
    result.problems = problemsOf(result.messages);
    return result;
}

RunResult runProgram(std::string_view program, std::string_view input, const RunRequest& request) {
    ProgramRun run(program, request);
    run.addInput(input);
    // Closed before the run starts, so that a READ finds the end instead of waiting.
    run.closeInput();
    return run.resume();
}

}  // namespace quelbrin::page
