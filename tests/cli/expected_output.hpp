#pragma once
// Pieces of output that the command-line tests expect, written by hand.

#include <string>

#include "expected_text.hpp"

namespace quelbrin::testing {

inline const std::string runtime = expectedRuntime();

// INIT 0; on line 1 for linux, with its line feed.
inline const std::string mainWithoutGlobals =
    "segment .data\nsegment .text\n\tglobal main, print_int, read_int, print_string, print_nl\n"
    "\textern printf, scanf, putchar, fflush\nmain:\n\tpush ebp\n\tmov ebp, esp\n";

// INIT 0; on line 2, with its line feed.
inline const std::string routineOnLine2 = "func_2:\n\tpush ebp\n\tmov ebp, esp\n\tsub dword esp, 0\n";

// JMP in the main program for linux, with its line feed.
inline const std::string linuxExit =
    "\tpush dword 0\n\tcall fflush\n\tmov esp, ebp\n\tpop ebp\n\tmov ebx, 0\n\tmov eax, 1\n\tint 80h\n";

// A small program and everything its translation for linux writes.
inline const std::string smallProgram = "INIT 0;\nJMP 0;\n";
inline const std::string smallProgramOutput = mainWithoutGlobals + linuxExit + runtime;

}  // namespace quelbrin::testing
