#pragma once
// -run: the program executed inside quelbrin, with exactly the behaviour of
// the program that -exe builds from the same text, and every fault that
// program would crash on, corrupt memory with or survive by accident named
// at its line instead. What the native program does, and where that comes
// from:
//
// The stack (routines.cpp, variables.cpp)
//   - The operand stack is the processor stack, one 32-bit word per value,
//     growing down. The main INIT pushes ebp and sets ebp to esp, and
//     reserves no frame cells: the main program's variables are the globals.
//   - Globals are consecutive data words, glob1 at the lowest address.
//   - CALL pushes the return address and enters the routine's INIT, which
//     pushes ebp, sets ebp to esp and reserves 4 bytes per frame cell. Frame
//     cell n lies at ebp - 4n: 1 and up are the locals, 0 the saved ebp, -1
//     the return address, -2 and down the parameters, -2 the last pushed.
//   - After the call, CALL removes as many words as there are PUSH
//     statements written in the text since the previous CALL (its
//     `add esp, N`), whatever was executed. PUSH itself does nothing.
//   - RET drops the frame (esp = ebp, pop ebp) and returns.
//   - LOADA pushes an address: glob k's, or ebp - 4n. LOADI, STOREI, READI
//     and WRITEI take an address from a frame cell and use the word there.
// Arithmetic and jumps (arithmetic.cpp, jumps.cpp)
//   - ADD, SUB and MUL wrap around in 32 bits (MUL keeps the low word).
//   - DIV and MOD sign-extend the dividend (cdq) and divide with idiv,
//     truncating toward zero; idiv faults on a divisor of 0 and on
//     -2147483648 / -1, whose quotient does not fit in 32 bits.
//   - Comparisons push 0 when the relation holds and 1 when it does not;
//     JMC pops a word and jumps when it is 0.
//   - JMP of the main program ends the program with status 0 (on linux
//     after flushing the output); in a routine it jumps.
//   - LIT pushes its operand as NASM reads it: decimal (leading zeros
//     allowed), 0x10, 10h, 1_0, 0dh (13) and the other NASM forms,
//     4294967295 as -1.
//     Symbols and expressions are refused by -run before it starts.
// Console input and output (console_io.cpp, fixed_text.hpp's runtime)
//   - WRITE prints "Result: ", the value as printf's %i writes it, and a
//     line feed (putchar(10)), which the win32 program's C runtime writes as
//     a carriage return and a line feed.
//   - READ prints "Enter number: " and reads with scanf's %i into a word
//     zeroed first: 0 when nothing can be read. Out-of-range input gives
//     what each C runtime gives (see read_number.hpp). The prompt is shown
//     before input is awaited.
// Faults, exit status 3, each at its line with the calls in progress:
//   division by 0 and a quotient that does not fit; a frame cell that is not
//   live (a local beyond the INIT's count, a parameter that is not a word
//   the caller pushed, any cell in the main program) or that holds the
//   saved ebp or the return address and is written; a local read before
//   anything was written to it in its call (directly or through its
//   address: the built program reads whatever the stack held there); an
//   address used that is no global and no live stack word (or, written
//   through, a call's link word); a pop of a word
//   the running part did not push; running past the last statement or into
//   a routine's INIT; a stack of more than 8 MiB.
// Where -run gives what the built program gives only in its layout: an
// address (LOADA's, the saved ebp, the return address) is the one the
// layout above gives (see machine.hpp), which a native run places
// elsewhere. An address used as an address (LOADI, STOREI, a comparison of
// two) behaves the same; printed or computed with, it is a number the
// native program need not print, and no fault: a debugger shows the same
// kind of number. Globals are zeroed data, as in the built program.

#include <cstdint>
#include <string>
#include <vector>

#include "fixed_text.hpp"

namespace quelbrin::run {

// What a decoded statement does. Variable statements are split by scope,
// JMP and INIT by the part they are in. One list makes the enum and the
// machine's table of handlers, so that the two cannot disagree.
#define QUELBRIN_RUN_OPS(X)                                                                       \
    X(nothing) /* PUSH: the argument is on the stack already */                                   \
    X(add) X(subtract) X(multiply) X(divide) X(modulo)                                            \
    X(equal) X(greater) X(less) X(greaterOrEqual) X(lessOrEqual) X(notEqual)                      \
    X(call) X(endProgram) X(jump) X(jumpIfZero)                                                   \
    X(enterMain) X(enterRoutine)                                                                  \
    X(literal) X(ret)                                                                             \
    X(loadIndirect) X(storeIndirect) X(readIndirect) X(writeIndirect)                             \
    X(loadGlobal) X(loadCell) X(addressOfGlobal) X(addressOfCell)                                 \
    X(storeGlobal) X(storeCell) X(readGlobal) X(readCell) X(writeGlobal) X(writeCell)             \
    X(pastEnd) /* after the last statement */                                                     \
    /* The first statement of a straight run, run as one (straight_runs.hpp); */                  \
    /* never decoded from a statement. */                                                         \
    X(straightRun)

#define QUELBRIN_OP_ENUMERATOR(name) name,
enum class Op : std::uint8_t { QUELBRIN_RUN_OPS(QUELBRIN_OP_ENUMERATOR) };
#undef QUELBRIN_OP_ENUMERATOR

struct Instruction {
    Op op = Op::pastEnd;
    // How many statements it stands for: more than 1 for a straight run.
    std::uint8_t length = 1;
    // A literal, a global's index from 0, a frame cell, a jump's or call's
    // statement index plus 1, or an INIT's count; a straight run's number.
    std::int32_t operand = 0;
    // CALL: the words it removes after the call. A routine's INIT, among
    // straight runs (straight_runs.hpp): 1 + the run it enters, or 0.
    std::int32_t second = 0;
};

// The native layout's addresses: stack word i (from the first, which the C
// runtime pushed) at stackTop - 4(i + 1), growing down; glob k at
// globalBase + 4(k - 1); statement i's code at codeBase + 16i.
inline constexpr std::uint32_t stackTop = 0xFFFFE000u;
inline constexpr std::uint32_t globalBase = 0x0804C000u;
inline constexpr std::uint32_t codeBase = 0x08049000u;

// Where a statement is in the file, as an editor counts.
struct Place {
    std::int32_t line = 0;
    std::int32_t column = 0;
};

// The decoded program: statement i at index i, then one pastEnd.
struct Program {
    std::vector<Instruction> code;
    std::vector<Place> places;
    std::int32_t globals = 0;
    std::int32_t target = targetLinux;
    // With -trace: statement i's text is lines[offsets[i]..offsets[i + 1]).
    std::string lines;
    std::vector<std::uint32_t> offsets;
};

}  // namespace quelbrin::run
