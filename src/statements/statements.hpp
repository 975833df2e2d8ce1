#pragma once
// The statement translator: one counted source line in, its assembly out.

#include <array>
#include <cstdint>
#include <string_view>

#include "fixed_text.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"

namespace quelbrin {

// With -g, the output says which line of which file each of its lines
// stands for. The program header that the main INIT writes is fixed text,
// not code of the statement: it stands for no line, and what the INIT
// writes after it for the statement again. A routine's INIT has its line
// start before the routine's label.
class DebugMarks {
public:
    virtual void fixedTextFollows() = 0;
    virtual void statementResumes() = 0;
    virtual void routineEntryFollows(std::int32_t routineLine) = 0;

protected:
    ~DebugMarks() = default;
};

// What the templates remember between statements of one translation.
struct context {
    std::int32_t routineLine = 1;  // line of the most recent INIT
    std::int32_t frameBytes = 0;   // local frame size of the current routine
    std::int32_t argBytes = 0;     // bytes pushed as call arguments so far
    std::int32_t globalCount = 0;  // globals declared by the main INIT
    std::int32_t target = targetLinux;
    DebugMarks* debug = nullptr;  // with -g

    // Before the first INIT, and after the INIT on line 1, statements are in
    // the main program.
    bool inRoutine() const { return routineLine != 1; }

    friend bool operator==(const context&, const context&) = default;
};

// One accepted statement as its template sees it.
struct Statement {
    std::int32_t code = -1;
    std::int32_t lineNumber = 0;
    // Tokens 0 to 2: the mnemonic and up to two operands.
    std::array<std::string_view, 3> opcodes;
    // The operand value of the statement's numeric operand, if it has one.
    std::int32_t value = 0;
};

// Translates one line (upper-cased except its last byte) into `out`, ending
// with one line feed unless the terminator is missing. Diagnostics go to
// `console`. Returns 0 when translated, and then stores the statement in
// `accepted` if given (its tokens are pieces of `line`); -1 when rejected.
int translateLine(std::int32_t lineNumber, std::string_view line, OutputWriter& out,
                  context& state, Console& console, Statement* accepted = nullptr);

}  // namespace quelbrin
