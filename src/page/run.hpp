#pragma once
// A run of the program in the page, as `quelbrin program.txt -run` gives
// it. The input is fed as the user gives it: a READ that finds none left
// stops the run until more is added or the input is closed. This is the
// one place the page drives -run's machine.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "page/page.hpp"

namespace quelbrin::page {

struct RunRequest {
    std::int32_t target = targetLinux;
    // Statements run before the page stops the program; 0 for no limit.
    std::uint64_t stepLimit = 0;
};

struct RunResult {
    enum class Ended { exited, cannotRun, stepLimit, needsInput };

    Ended ended = Ended::exited;
    int status = 0;       // as -run exits: the program's, 3 after a fault, 1 when it cannot run
    std::string output;   // the program's standard output so far
    std::string messages; // what -run says on standard error
    std::vector<Problem> problems;  // the same, taken apart
};

// A run that can wait for input: resume() runs on until the program ends,
// faults, reaches the step limit (counted over the whole run) or needs
// input it has not been given.
class ProgramRun {
public:
    ProgramRun(std::string_view program, const RunRequest& request);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    void addInput(std::string_view bytes);
    // No more input: a READ past what was added finds the end.
    void closeInput();
    RunResult resume();

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

// The whole run with all of its input given at the start.
RunResult runProgram(std::string_view program, std::string_view input, const RunRequest& request);

}  // namespace quelbrin::page
