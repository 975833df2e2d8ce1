#pragma once
// Reads the program once, line by line as the translation pass does, and
// translates each line as -exe would (so that a line the translator rejects,
// or that -warn judges, is rejected and judged the same); the statement the
// translator accepted is then decoded into one Instruction through its
// `codes` row. What would not assemble (a label, routine or global that is
// not defined; no main program) and the LIT operands -run cannot read are
// refused here, before anything runs.

#include <cstdint>
#include <optional>

#include "io/byte_stream.hpp"
#include "run/diagnostics.hpp"
#include "run/program.hpp"

namespace quelbrin {
class WarnCheck;
}

namespace quelbrin::run {

struct DecodeRequest {
    std::int32_t target = targetLinux;
    bool keepText = false;        // -trace shows each statement's text
    WarnCheck* check = nullptr;   // -warn
    bool warningsAreErrors = false;  // -Werror: a warning stops the run
};

// The program, or none when it cannot run; the reasons are in `report`.
std::optional<Program> decodeProgram(ByteSource& input, const DecodeRequest& request, Diagnostics& report);

// The most globals -run holds (64 MiB of them).
inline constexpr std::int32_t mostGlobals = 1 << 24;

}  // namespace quelbrin::run
