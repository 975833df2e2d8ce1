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

// The program's run, its messages in -gnu form to `console`.
RunResult runDecoded(std::string_view program, std::string_view input, const RunRequest& request,
                     Console& console) {
    RunResult result;
    MemorySource source(program);
    const std::optional<run::Program> decoded = run::decodeProgram(source, {request.target}, console);
    if (!decoded) {
        result.ended = RunResult::Ended::cannotRun;
        result.status = exitCannotRun;
        return result;
    }
    MemorySink output;
    {
        OutputWriter out(output, 64 * 1024);
        MemorySource given(input);
        run::MachineInput programInput(given, &out);
        run::Machine machine(*decoded, programInput, out);
        const run::Stop stop = machine.run({request.stepLimit == 0 ? UINT64_MAX : request.stepLimit});
        out.flush();
        result.status = 0;
        if (stop == run::Stop::faulted) {
            run::reportFault(machine, *decoded, console);
            result.status = exitFaulted;
        } else if (stop == run::Stop::stepsDone) {
            result.ended = RunResult::Ended::stepLimit;
        }
    }
    result.output = output.text();
    return result;
}

}  // namespace

RunResult runProgram(std::string_view program, std::string_view input, const RunRequest& request) {
    MemorySink messages;
    RunResult result;
    {
        Console console(messages);
        console.useGnuForm(programName, "");
        result = runDecoded(program, input, request, console);
        console.allSent();
    }
    result.messages = messages.text();
    result.problems = problemsOf(result.messages);
    return result;
}

}  // namespace quelbrin::page
