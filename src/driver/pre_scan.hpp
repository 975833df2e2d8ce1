#pragma once
// The pre-scan: one read of the input before the translation pass, which
// records in jumpLabels the target of every line that names a jump, so that
// the pass can place each label before the line it names.

#include "driver/jump_labels.hpp"
#include "io/line_reader.hpp"

namespace quelbrin {

// Reads the input through `reader` to its end. False when reading failed.
bool preScan(LineReader& reader, JumpLabels& jumpLabels);

}  // namespace quelbrin
