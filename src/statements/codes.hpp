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
//                locals), a jumpTarget line, a routine, a variable read or written (the
//                scope word decides global or frame cell), a variableAddress
//                (the same, but only its address is taken), a frameCell that
//                is read for the address it holds, a literal, or an operand
//                that is ignored
//   stack        values the statement needs on the stack and the net change
//                of the depth it leaves (pushes, pops, combinesTwo, keeps);
//                CALL takesArguments: it also needs and removes the values
//                that PUSH announced since the previous CALL
//   operation    how it runs, which -run decodes and -warn's constant
//                following reads: announce (PUSH: the word is on the stack
//                already), the arithmetic of a and b (b the top, a beneath
//                it) and the comparisons (0 when a relation b holds, else 1;
//                statements/word_rules.hpp), call, jump, jumpIfZero, enter
//                (INIT), pushLiteral, ret, a word through the address in a
//                frame cell (loadIndirect, storeIndirect, readIndirect,
//                writeIndirect), and a variable's forms (load, loadAddress,
//                store, read, write), whose scope word picks a global or a
//                frame cell
//   flow         where control goes next: fallsThrough to the next line,
//                alsoToTarget (the next line or the target), toTargetInRoutine
//                (only the target in a routine; in main it ends the path), or
//                ends the path
//   part         whether the statement opensPart, the main program (on line
//                1) or a routine starting at its line, or continues the part
//                it is in
//   write        the template
//   cell         what it does to the frame cell its operand names, when
//                that is one: reads it (its value, or the address it holds),
//                writes it, or neither (untouched, the rows' default)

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

enum class Operation : std::uint8_t {
    announce,
    add, subtract, multiply, divide, modulo,
    equal, greater, less, greaterOrEqual, lessOrEqual, notEqual,
    call, jump, jumpIfZero, enter, pushLiteral, ret,
    loadIndirect, storeIndirect, readIndirect, writeIndirect,
    load, loadAddress, store, read, write,
};

enum class Flow : std::uint8_t { fallsThrough, alsoToTarget, toTargetInRoutine, ends };

enum class PartStart : std::uint8_t { continues, opensPart };

enum class CellUse : std::uint8_t { untouched, readsCell, writesCell };

struct Code {
    std::string_view mnemonic;
    int minTokens;
    int maxTokens;
    NumericOperand numeric;
    Replay replay;
    Names names;
    StackEffect stack;
    Operation operation;
    Flow flow;
    PartStart part;
    templates::Template write;
    CellUse cell = CellUse::untouched;
};

namespace codeColumns {
using enum NumericOperand;
using enum Replay;
using enum Names;
using enum Operation;
using enum Flow;
using enum PartStart;
using enum CellUse;
using namespace templates;

constexpr StackEffect pushes{0, +1};
constexpr StackEffect pops{1, -1};
constexpr StackEffect combinesTwo{2, -1};
constexpr StackEffect keeps{0, 0};
constexpr StackEffect takesArguments{0, 0, true};

inline constexpr auto codes = std::to_array<Code>({
    {"PUSH", 1, 3, none, never, nothing, keeps, announce, fallsThrough, continues, writePush},
    {"ADD", 1, 3, none, anywhere, nothing, combinesTwo, add, fallsThrough, continues, writeAdd},
    {"SUB", 1, 3, none, anywhere, nothing, combinesTwo, subtract, fallsThrough, continues, writeSub},
    {"MUL", 1, 3, none, anywhere, nothing, combinesTwo, multiply, fallsThrough, continues, writeMul},
    {"DIV", 1, 3, none, anywhere, nothing, combinesTwo, divide, fallsThrough, continues, writeDiv},
    {"MOD", 1, 3, none, anywhere, nothing, combinesTwo, modulo, fallsThrough, continues, writeMod},
    {"EQ", 1, 3, none, never, nothing, combinesTwo, equal, fallsThrough, continues, writeEq},
    {"GT", 1, 3, none, never, nothing, combinesTwo, greater, fallsThrough, continues, writeGt},
    {"LT", 1, 3, none, never, nothing, combinesTwo, less, fallsThrough, continues, writeLt},
    {"GE", 1, 3, none, never, nothing, combinesTwo, greaterOrEqual, fallsThrough, continues, writeGe},
    {"LE", 1, 3, none, never, nothing, combinesTwo, lessOrEqual, fallsThrough, continues, writeLe},
    {"NE", 1, 3, none, never, nothing, combinesTwo, notEqual, fallsThrough, continues, writeNe},
    {"CALL", 2, 2, none, never, routine, takesArguments, call, fallsThrough, continues, writeCall},
    {"JMP", 2, 2, none, withinScope, jumpTarget, keeps, jump, toTargetInRoutine, continues, writeJmp},
    {"JMC", 2, 2, none, anywhere, jumpTarget, pops, jumpIfZero, alsoToTarget, continues, writeJmc},
    {"INIT", 2, 2, first, never, count, keeps, enter, fallsThrough, opensPart, writeInit},
    {"LIT", 2, 2, none, anywhere, literal, pushes, pushLiteral, fallsThrough, continues, writeLit},
    {"RET", 2, 2, none, anywhere, ignored, keeps, ret, ends, continues, writeRet},
    {"LOADI", 2, 2, first, anywhere, frameCell, pushes, loadIndirect, fallsThrough, continues, writeLoadIndirect, readsCell},
    {"STOREI", 2, 2, first, anywhere, frameCell, pops, storeIndirect, fallsThrough, continues, writeStoreIndirect, readsCell},
    {"READI", 2, 2, first, anywhere, frameCell, keeps, readIndirect, fallsThrough, continues, writeReadIndirect, readsCell},
    {"WRITEI", 2, 2, first, anywhere, frameCell, keeps, writeIndirect, fallsThrough, continues, writeWriteIndirect, readsCell},
    {"LOAD", 3, 3, secondUnlessGlobal, anywhere, variable, pushes, load, fallsThrough, continues, writeLoad, readsCell},
    {"LOADA", 3, 3, secondUnlessGlobal, anywhere, variableAddress, pushes, loadAddress, fallsThrough, continues, writeLoadAddress},
    {"STORE", 3, 3, secondUnlessGlobal, anywhere, variable, pops, store, fallsThrough, continues, writeStore, writesCell},
    {"READ", 3, 3, secondUnlessGlobal, anywhere, variable, keeps, read, fallsThrough, continues, writeRead, writesCell},
    {"WRITE", 3, 3, secondUnlessGlobal, anywhere, variable, keeps, write, fallsThrough, continues, writeWrite, readsCell},
});
}  // namespace codeColumns

using codeColumns::codes;

// The row of an accepted statement's code.
inline const Code& rowOf(std::int32_t code) { return codes[static_cast<std::size_t>(code)]; }

// Index of the row whose mnemonic equals `token` exactly, or -1.
int lookupOpcode(std::string_view token);

}  // namespace quelbrin
