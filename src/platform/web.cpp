// The page's side of the seam. In a browser there are no files, folders,
// commands or signals: the page hands the program over as text and takes the
// translation back as text, so of the seam only what the translator itself
// asks for exists here, and nothing the system could refuse ever fails.

#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace quelbrin::platform {

std::string lastFailure() { return {}; }

void forgetFailure() {}

// The page makes no scratch file, so no message of the page names a folder
// for one.
ScratchFolder scratchFolder() { return {}; }

// The page has no current folder: only a path from the root can be told.
std::string absolutePath(std::string_view path) {
    return path.starts_with('/') ? std::string(path) : std::string();
}

}  // namespace quelbrin::platform
