#pragma once
// A debugging session in the page: the program's text in, a session over
// -run's machine out, or the reasons it cannot run, as the page's run
// gives them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "page/page.hpp"
#include "run/debugger.hpp"

namespace quelbrin::page {

struct DebugStart {
    std::unique_ptr<run::Debugger> session;  // none when the program cannot run
    std::string messages;                    // what -run says, in the -gnu form
    std::vector<Problem> problems;           // the same, taken apart
};

DebugStart startDebugging(std::string_view program, std::int32_t target);

// What -run says of the fault `session` stopped at, in the -gnu form.
std::string faultMessages(const run::Debugger& session);

}  // namespace quelbrin::page
