#pragma once
// One translation: a pre-scan that collects jump targets, then a pass that
// numbers the lines, places labels and translates each statement.

#include <cstdint>
#include <string_view>

#include "driver/editor_lines.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"
#include "statements/statements.hpp"

namespace quelbrin {

class DebugLines;
class WarnCheck;

// Sees every counted line of the pass: as read, with the context before it
// is translated, and then the statement it translated to (its tokens pieces
// of the line, by then upper-cased) with where the line stands in the file.
class PassObserver {
public:
    virtual void lineCounted(std::string_view line, const context& before) = 0;
    virtual void translated(const Statement& statement, std::string_view line, const EditorPlace& place) = 0;

protected:
    ~PassObserver() = default;
};

// Whether lines met again are written from the line memory (always without
// a check, but for the tests that compare it with translating every line
// afresh).
enum class LineMemoryUse { on, off };

// The highest line number an input of `inputSize` bytes can count.
std::int32_t lastCountedLine(std::int64_t inputSize);

// Returns 0 when every line translated and the runtime was written, -1 when
// a line or a read failed. What was written stays written; the
// caller flushes `out`. With `check` (-warn), every label placed and every
// statement is also shown to it, and every line is translated afresh. With
// `debug` (-g, made for `out`), the output says where each of its lines
// comes from. With `observer` (-run's decoder), every line is translated
// afresh and shown to it.
int translateFile(ByteSource& input, OutputWriter& out, bool listing, std::int32_t target,
                  Console& console, WarnCheck* check = nullptr, DebugLines* debug = nullptr,
                  LineMemoryUse use = LineMemoryUse::on, PassObserver* observer = nullptr);

}  // namespace quelbrin
