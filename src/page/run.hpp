#pragma once
// A run of the program in the page, as `quelbrin program.txt -run` gives
// it with the whole input given at the start. This is the one place the page
// drives -run's machine, so that a machine that stops when the program wants
// more input changes only this file and its source.

#include <cstdint>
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
    enum class Ended { exited, cannotRun, stepLimit };

    Ended ended = Ended::exited;
    int status = 0;       // as -run exits: the program's, 3 after a fault, 1 when it cannot run
    std::string output;   // the program's standard output
    std::string messages; // what -run says on standard error
    std::vector<Problem> problems;  // the same, taken apart
};

RunResult runProgram(std::string_view program, std::string_view input, const RunRequest& request);

}  // namespace quelbrin::page
