#pragma once
// The mnemonic table: one row per mnemonic, holding everything the rest of
// the program asks about it. A statement's code is its row's index.
//
// Columns, left to right:
//   mnemonic     the name, upper case
//   tokens       fewest and most tokens, the mnemonic included
//   numeric      which operand is read as a number
//   replay       whether a line's text, once written, may be written again for
//                the same line elsewhere: never (it depends on the line number
//                or the context, or changes the context), anywhere, or
//                withinScope (anywhere in the main program, or anywhere in
//                routines, but not from the one to the other)
//   names        what the operand names: nothing, a count (INIT's globals or
//                locals; the statement opens the main program or a routine),
//                a jumpTarget line, a routine, a variable read or written (the
//                scope word decides global or frame cell), a variableAddress
//                (the same, but only its address is taken), a frameCell that
//                is read for the address it holds, a literal, or an operand
//                that is ignored
//   stack        values the statement needs on the stack and the net change
//                of the depth it leaves (pushes, pops, combinesTwo, keeps);
//                CALL takesArguments: it also needs and removes the values
//                that PUSH announced since the previous CALL
//   flow         where control goes next: fallsThrough to the next line,
//                alsoToTarget (the next line or the target), toTargetInRoutine
//                (only the target in a routine; in main it ends the path), or
//                ends the path
//   write        the template

#include <array>
#include <cstdint>
#include <string_view>

#include "statements/templates.hpp"

namespace quelbrin {

enum class NumericOperand : std::uint8_t {
    none,
    first,               // token 1
    secondUnlessGlobal,  // token 2, unless token 1 is GLOBAL
};

enum class Replay : std::uint8_t { never, anywhere, withinScope };

enum class Names : std::uint8_t {
    nothing, count, jumpTarget, routine, variable, variableAddress, frameCell, literal, ignored
};

struct StackEffect {
    std::int8_t needs;
    std::int8_t leaves;
    bool removesArguments = false;
};

enum class Flow : std::uint8_t { fallsThrough, alsoToTarget, toTargetInRoutine, ends };

struct Code {
    std::string_view mnemonic;
    int minTokens;
    int maxTokens;
    NumericOperand numeric;
    Replay replay;
    Names names;
    StackEffect stack;
    Flow flow;
    templates::Template write;
};

namespace codeColumns {
using enum NumericOperand;
using enum Replay;
using enum Names;
using enum Flow;
using namespace templates;

constexpr StackEffect pushes{0, +1};
constexpr StackEffect pops{1, -1};
constexpr StackEffect combinesTwo{2, -1};
constexpr StackEffect keeps{0, 0};
constexpr StackEffect takesArguments{0, 0, true};

inline constexpr auto codes = std::to_array<Code>({
    {"PUSH", 1, 3, none, never, nothing, keeps, fallsThrough, writePush},
    {"ADD", 1, 3, none, anywhere, nothing, combinesTwo, fallsThrough, writeAdd},
    {"SUB", 1, 3, none, anywhere, nothing, combinesTwo, fallsThrough, writeSub},
    {"MUL", 1, 3, none, anywhere, nothing, combinesTwo, fallsThrough, writeMul},
    {"DIV", 1, 3, none, anywhere, nothing, combinesTwo, fallsThrough, writeDiv},
    {"MOD", 1, 3, none, anywhere, nothing, combinesTwo, fallsThrough, writeMod},
    {"EQ", 1, 3, none, never, nothing, combinesTwo, fallsThrough, writeEq},
    {"GT", 1, 3, none, never, nothing, combinesTwo, fallsThrough, writeGt},
    {"LT", 1, 3, none, never, nothing, combinesTwo, fallsThrough, writeLt},
    {"GE", 1, 3, none, never, nothing, combinesTwo, fallsThrough, writeGe},
    {"LE", 1, 3, none, never, nothing, combinesTwo, fallsThrough, writeLe},
    {"NE", 1, 3, none, never, nothing, combinesTwo, fallsThrough, writeNe},
    {"CALL", 2, 2, none, never, routine, takesArguments, fallsThrough, writeCall},
    {"JMP", 2, 2, none, withinScope, jumpTarget, keeps, toTargetInRoutine, writeJmp},
    {"JMC", 2, 2, none, anywhere, jumpTarget, pops, alsoToTarget, writeJmc},
    {"INIT", 2, 2, first, never, count, keeps, fallsThrough, writeInit},
    {"LIT", 2, 2, none, anywhere, literal, pushes, fallsThrough, writeLit},
    {"RET", 2, 2, none, anywhere, ignored, keeps, ends, writeRet},
    {"LOADI", 2, 2, first, anywhere, frameCell, pushes, fallsThrough, writeLoadIndirect},
    {"STOREI", 2, 2, first, anywhere, frameCell, pops, fallsThrough, writeStoreIndirect},
    {"READI", 2, 2, first, anywhere, frameCell, keeps, fallsThrough, writeReadIndirect},
    {"WRITEI", 2, 2, first, anywhere, frameCell, keeps, fallsThrough, writeWriteIndirect},
    {"LOAD", 3, 3, secondUnlessGlobal, anywhere, variable, pushes, fallsThrough, writeLoad},
    {"LOADA", 3, 3, secondUnlessGlobal, anywhere, variableAddress, pushes, fallsThrough, writeLoadAddress},
    {"STORE", 3, 3, secondUnlessGlobal, anywhere, variable, pops, fallsThrough, writeStore},
    {"READ", 3, 3, secondUnlessGlobal, anywhere, variable, keeps, fallsThrough, writeRead},
    {"WRITE", 3, 3, secondUnlessGlobal, anywhere, variable, keeps, fallsThrough, writeWrite},
});
}  // namespace codeColumns

using codeColumns::codes;

// The row of an accepted statement's code.
inline const Code& rowOf(std::int32_t code) { return codes[static_cast<std::size_t>(code)]; }

// Index of the row whose mnemonic equals `token` exactly, or -1.
int lookupOpcode(std::string_view token);

}  // namespace quelbrin
