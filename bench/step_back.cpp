// Going back in a debugging session after a long run: how long one step
// back takes after 10,000,000 statements, against running them all again
// from the start (what going back without snapshots would cost) and against
// the page's 200 ms. Prints its figures; never fails on a slow machine.
//
//     quelbrin_step_back [TURNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "page/debug.hpp"

namespace {

using namespace quelbrin;
using Clock = std::chrono::steady_clock;

// A loop that calls a routine each turn: 19 statements a turn.
std::string loopProgram(long turns) {
    return "INIT 2;\n"              // 1
           "LOAD(GLOBAL,1);\n"      // 2
           "PUSH;\n"                // 3
           "CALL 14;\n"             // 4
           "LOAD(GLOBAL,1);\n"      // 5
           "LIT 1;\n"               // 6
           "ADD;\n"                 // 7
           "STORE(GLOBAL,1);\n"     // 8
           "LOAD(GLOBAL,1);\n"      // 9
           "LIT " + std::to_string(turns) + ";\n"  // 10
           "LT;\n"                  // 11
           "JMC 2;\n"               // 12
           "JMP 0;\n"               // 13
           "INIT 1;\n"              // 14
           "LOAD(LOCAL,-2);\n"      // 15
           "LIT 3;\n"               // 16
           "MUL;\n"                 // 17
           "STORE(LOCAL,1);\n"      // 18
           "LOAD(LOCAL,1);\n"       // 19
           "STORE(GLOBAL,2);\n"     // 20
           "RET 0;\n";              // 21
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // 1 + 19 * 526316 = 10,000,005 statements before the JMP.
    const long turns = argc > 1 ? std::atol(argv[1]) : 526316;
    page::DebugStart session = page::startDebugging(loopProgram(turns), targetLinux);
    if (!session.session) {
        std::fputs(session.messages.c_str(), stderr);
        return 1;
    }
    run::Debugger& debugger = *session.session;
    Clock::time_point start = Clock::now();
    const run::Stop stop = debugger.continueRun();
    const double runMs = millisecondsSince(start);
    const std::uint64_t statements = debugger.statementCount();

    constexpr int backs = 21;
    std::vector<double> times;
    for (int back = 0; back < backs; ++back) {
        start = Clock::now();
        debugger.stepBack();
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    const double median = times[backs / 2];
    const double slowest = times.back();

    std::printf("statements run: %llu (%s)\n", static_cast<unsigned long long>(statements),
                stop == run::Stop::ended ? "then the end" : "the run did not end as meant");
    std::printf("snapshots kept: %zu\n", debugger.snapshotCount());
    std::printf("run from the start, with snapshots: %.1f ms\n", runMs);
    std::printf("step back, median of %d: %.3f ms, slowest %.3f ms\n", backs, median, slowest);
    std::printf("slowest step back / 200 ms: %.4f\n", slowest / 200.0);
    std::printf("slowest step back / run from the start: %.4f\n", slowest / runMs);
    return 0;
}
