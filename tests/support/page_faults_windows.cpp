#include <windows.h>
#include <psapi.h>

#include "support/page_faults.hpp"

namespace quelbrin::support {

// Every fault, soft or hard: Windows does not count them apart. A test that
// maps fresh pages makes soft ones only.
long pageFaultsSoFar() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PageFaultCount);
}

}  // namespace quelbrin::support
