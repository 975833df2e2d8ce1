#pragma once
// The program is translated by the translation pass, as -exe translates it
// (so that a line the translator rejects, or that -warn judges, is rejected
// and judged the same), and each statement the pass accepts is decoded into
// one Instruction through its `codes` row. What would not assemble (-exe's check: a label, routine or
// global that is not defined; no main program), and the LIT operands and
// globals -run cannot hold, are refused here, before anything runs.

#include <cstdint>
#include <optional>

#include "io/byte_stream.hpp"
#include "messages.hpp"
#include "run/program.hpp"

namespace quelbrin::run {

struct DecodeRequest {
    std::int32_t target = targetLinux;
    bool keepText = false;        // -trace shows each statement's text
    bool warn = false;            // -warn: its warnings are printed
    bool warningsAreErrors = false;  // -Werror: a warning stops the run
};

// The program, or none when it cannot run; the reasons go to `console`, in
// its -gnu form.
std::optional<Program> decodeProgram(ByteSource& input, const DecodeRequest& request, Console& console);

// The most globals -run holds (64 MiB of them).
inline constexpr std::int32_t mostGlobals = 1 << 24;

}  // namespace quelbrin::run
