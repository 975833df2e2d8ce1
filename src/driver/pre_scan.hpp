#pragma once
// The pre-scan: one read of the input before the translation pass, which
// records in jumpLabels the target of every line that names a jump, so that
// the pass can place each label before the line it names.

#include "driver/jump_labels.hpp"
#include "io/byte_stream.hpp"
#include "io/line_reader.hpp"

namespace quelbrin {

// Reads the input through `reader` to its end, or in parts side by side when
// it is large and `input` can hand them out. False when reading failed.
bool preScan(ByteSource& input, LineReader& reader, JumpLabels& jumpLabels);

}  // namespace quelbrin
