#pragma once
// The two ways a variable statement names its variable: a global by number,
// or a frame cell by its signed offset from ebp.

#include <cstdint>
#include <string_view>

#include "io/output_writer.hpp"
#include "statements/statements.hpp"

namespace quelbrin {

inline bool isGlobalScope(const Statement& statement) { return statement.opcodes[1] == "GLOBAL"; }

// The texts that open a cell reference: offsets 0 and up lie below ebp,
// negative ones (the return address and the parameters) above it.
struct CellPrefix {
    std::string_view below;
    std::string_view above;
};

// The prefix, then 4·|offset| as an unsigned 32-bit number.
inline void writeCell(OutputWriter& out, CellPrefix prefix, std::int32_t offset) {
    std::uint32_t cells = offset < 0 ? 0u - static_cast<std::uint32_t>(offset)
                                     : static_cast<std::uint32_t>(offset);
    out << (offset < 0 ? prefix.above : prefix.below) << static_cast<std::uint32_t>(cells * 4u);
}

}  // namespace quelbrin
