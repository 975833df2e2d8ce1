/*
 * Declares the functions that write the assembly of an accepted statement, all of one signature so
 * that a code's table row can hold a pointer to its own. They return nothing, so a statement's
 * faults must be found before its template is called. The context passed along ties them together:
 * INIT sets the routine that JMP later depends on, and PUSH gathers the bytes that CALL takes off
 * the stack.
 */
#pragma once
// The output template of every mnemonic. Each writes its text without a
// closing line feed and cannot fail.

#include "io/output_writer.hpp"
#include "statements/statements.hpp"

namespace quelbrin::templates {

using Template = void (*)(const Statement&, OutputWriter&, context&);

// Stack arithmetic, comparisons and literals.
void writeAdd(const Statement&, OutputWriter&, context&);
void writeSub(const Statement&, OutputWriter&, context&);
void writeMul(const Statement&, OutputWriter&, context&);
void writeDiv(const Statement&, OutputWriter&, context&);
void writeMod(const Statement&, OutputWriter&, context&);
void writeEq(const Statement&, OutputWriter&, context&);
void writeGt(const Statement&, OutputWriter&, context&);
void writeLt(const Statement&, OutputWriter&, context&);
void writeGe(const Statement&, OutputWriter&, context&);
void writeLe(const Statement&, OutputWriter&, context&);
void writeNe(const Statement&, OutputWriter&, context&);
void writeLit(const Statement&, OutputWriter&, context&);

// Routines and calls.
void writePush(const Statement&, OutputWriter&, context&);
// Two PUSH statements before it give "add esp, 8"; the count then returns to 0 for the next call.
void writeCall(const Statement&, OutputWriter&, context&);
void writeInit(const Statement&, OutputWriter&, context&);
void writeRet(const Statement&, OutputWriter&, context&);

// Variable access.
void writeLoad(const Statement&, OutputWriter&, context&);
// Offset -2 gives "sub dword eax, -8", which is ebp + 8.
void writeLoadAddress(const Statement&, OutputWriter&, context&);
void writeStore(const Statement&, OutputWriter&, context&);
void writeLoadIndirect(const Statement&, OutputWriter&, context&);
void writeStoreIndirect(const Statement&, OutputWriter&, context&);

// Console input and output.
void writeRead(const Statement&, OutputWriter&, context&);
void writeWrite(const Statement&, OutputWriter&, context&);
void writeReadIndirect(const Statement&, OutputWriter&, context&);
void writeWriteIndirect(const Statement&, OutputWriter&, context&);

// Jumps.
void writeJmp(const Statement&, OutputWriter&, context&);
void writeJmc(const Statement&, OutputWriter&, context&);

}  // namespace quelbrin::templates
