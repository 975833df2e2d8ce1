// The page's calls as the worker's script sees them: texts in, plain
// objects out. Built for the browser only.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <string>
#include <vector>

#include "page/page.hpp"
#include "page/run.hpp"

namespace quelbrin::page {

namespace {

using emscripten::val;

// A copy the script keeps once the vector is gone.
template <typename Number>
val int32Array(const std::vector<Number>& numbers) {
    // typed_memory_view only points into the module's memory, so the Int32Array constructor has to
    // copy the elements before narrow is destroyed on return. The vector in between fixes the
    // width at 32 bits, since the sources of a translation come in as 64-bit numbers.
    std::vector<std::int32_t> narrow(numbers.begin(), numbers.end());
    return val::global("Int32Array").new_(emscripten::typed_memory_view(narrow.size(), narrow.data()));
}

val problemsArray(const std::vector<Problem>& problems) {
    val array = val::array();
    for (const Problem& problem : problems) {
        val shown = val::object();
        // Places go out as doubles because a 64-bit integer is not an ordinary script number; a
        // double holds whole numbers exactly up to 2 to the 53rd.
        shown.set("line", static_cast<double>(problem.line));
        shown.set("column", static_cast<double>(problem.column));
        shown.set("severity", problem.severity);
        shown.set("text", problem.text);
        array.call<void>("push", shown);
    }
    return array;
}

TranslateRequest requestOf(int target, bool listing, bool debug) {
    // Any number but targetWin32 counts as Linux, so a stray value from the script still picks one
    // of the two targets.
    return {target == targetWin32 ? targetWin32 : targetLinux, listing, debug};
}

val translateText(const std::string& program, int target, bool listing, bool debug) {
    const Translation translation = translate(program, requestOf(target, listing, debug));
    val result = val::object();
    result.set("translated", translation.translated);
    result.set("assembly", translation.assembly);
    result.set("problems", problemsArray(translation.problems));
    // One entry for each line of the assembly, in order, holding the program line it came from, or
    // 0 ahead of the first directive. After a failed translation the assembly and this array are
    // both empty, and problems tells why.
    result.set("sources", int32Array(translation.sources));
    return result;
}

std::string consoleOf(const std::string& program, int target, bool listing, bool debug) {
    return consoleText(program, requestOf(target, listing, debug));
}

// One number for each editor line, 0 for a blank one: "A", an empty line and "B" give 1, 0, 2, and
// a line feed after "B" adds a last 0.
val statementNumbersOf(const std::string& program) { return int32Array(statementNumbers(program)); }

const char* endedName(RunResult::Ended ended) {
    switch (ended) {
        case RunResult::Ended::exited: return "exited";
        case RunResult::Ended::cannotRun: return "cannotRun";
        case RunResult::Ended::stepLimit: return "stepLimit";
        case RunResult::Ended::needsInput: return "needsInput";
    }
    // For a value no case names; without it control would run off the end of a function that must
    // return something.
    return "exited";
}

RunRequest runRequestOf(int target, double stepLimit) {
    // Zero, negative numbers and NaN all fail the comparison and become 0, which keeps them out of
    // the cast to an unsigned type. A fraction is cut, so 2.9 gives 2 and 0.5 gives 0.
    return {target == targetWin32 ? targetWin32 : targetLinux, stepLimit > 0 ? static_cast<std::uint64_t>(stepLimit) : 0};
}

val resultOf(const RunResult& run) {
    val result = val::object();
    result.set("ended", std::string(endedName(run.ended)));
    result.set("status", run.status);
    result.set("output", run.output);
    result.set("messages", run.messages);
    result.set("problems", problemsArray(run.problems));
    return result;
}

// A run kept between the worker's messages, for a program that waits for input.
class Run {
public:
    Run(const std::string& program, int target, double stepLimit) : run_(program, runRequestOf(target, stepLimit)) {}
    void addInput(const std::string& bytes) { run_.addInput(bytes); }
    void closeInput() { run_.closeInput(); }
    // After needsInput the script adds bytes or closes the input, then calls this again on the
    // same object, since run_ keeps the state between calls.
    val resume() { return resultOf(run_.resume()); }

private:
    ProgramRun run_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(quelbrin_page) {
    emscripten::function("translate", &translateText);
    emscripten::function("consoleText", &consoleOf);
    emscripten::function("statementNumbers", &statementNumbersOf);
    emscripten::class_<Run>("Run")
        .constructor<const std::string&, int, double>()
        .function("addInput", &Run::addInput)
        .function("closeInput", &Run::closeInput)
        .function("resume", &Run::resume);
}

}  // namespace quelbrin::page
