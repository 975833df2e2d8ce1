#pragma once
// The page faults of this process so far, for tests that prove memory is
// mapped only where it is used. The count, unlike a clock, does not depend
// on the machine's load. One source file per system, chosen by the build.

namespace quelbrin::support {

long pageFaultsSoFar();

}  // namespace quelbrin::support
