#pragma once
// The two ways a variable statement names its variable: a global by number,
// or a frame cell by its signed offset from ebp.

#include <cstdint>
#include <string>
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

// 4·|offset| as an unsigned 32-bit number: the displacement a cell
// reference writes after its prefix.
inline std::uint32_t cellDisplacement(std::int32_t offset) {
    const std::uint32_t cells = offset < 0 ? 0u - static_cast<std::uint32_t>(offset)
                                           : static_cast<std::uint32_t>(offset);
    return cells * 4u;
}

// The prefix, then the cell's displacement.
inline void writeCell(OutputWriter& out, CellPrefix prefix, std::int32_t offset) {
    out << (offset < 0 ? prefix.above : prefix.below) << cellDisplacement(offset);
}

// The memory operand itself, as the templates above write it inside their
// instructions: "[ebp-4]" for cell 1, "[ebp+8]" for cell -2.
inline std::string cellOperand(std::int32_t offset) {
    constexpr CellPrefix bare{"[ebp-", "[ebp+"};
    return std::string(offset < 0 ? bare.above : bare.below) + std::to_string(cellDisplacement(offset)) + "]";
}

}  // namespace quelbrin
