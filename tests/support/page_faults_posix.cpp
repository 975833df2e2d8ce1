#include <sys/resource.h>

#include "support/page_faults.hpp"

namespace quelbrin::support {

// The minor faults: those that map a page without reading it from a disk.
long pageFaultsSoFar() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace quelbrin::support
