#pragma once
// The fixed text of every output, in one place: the program header, the
// exit sequences and the runtime that every successful translation ends with.
// Each piece is written as the lines it produces.

#include <cstdint>
#include <string_view>

namespace quelbrin {

// The output flavours, as the translation context holds them.
inline constexpr std::int32_t targetLinux = 0;
inline constexpr std::int32_t targetWin32 = 1;

}  // namespace quelbrin

namespace quelbrin::text {

// What differs between the two targets.
struct TargetText {
    std::string_view head;         // before the first line of the program
    std::string_view externTail;   // ends the header's extern line
    std::string_view exitProgram;  // a JMP of the main program
};

inline constexpr TargetText linuxText{
    "",
    // The exit system call skips the C runtime's buffers, so the program
    // flushes them itself before it.
    ", fflush",
    "\tpush dword 0\n"
    "\tcall fflush\n"
    "\tmov esp, ebp\n"
    "\tpop ebp\n"
    "\tmov ebx, 0\n"
    "\tmov eax, 1\n"
    "\tint 80h",
};

inline constexpr TargetText win32Text{
    "%define main _main\n"
    "%define scanf _scanf\n"
    "%define printf _printf\n"
    "%define putchar _putchar\n",
    ", _ExitProcess@4",
    "\tmov esp, ebp\n"
    "\tpop ebp\n"
    "\tpush dword 0\n"
    "\tcall _ExitProcess@4",
};

constexpr const TargetText& forTarget(std::int32_t target) {
    return target == targetWin32 ? win32Text : linuxText;
}

// The symbols the output defines and names, each a prefix and a number: the
// line a jump names, the line of a routine's INIT, a global's number.
inline constexpr std::string_view labelPrefix = "label_";
inline constexpr std::string_view routinePrefix = "func_";
inline constexpr std::string_view globalPrefix = "glob";
// A comparison's two labels, named after its line: where the relation
// holds, and where both of its paths go on.
inline constexpr std::string_view trueLabelPrefix = "ltrue_";
inline constexpr std::string_view falseLabelPrefix = "lfalse_";

inline constexpr std::string_view dataSegment = "segment .data\n";

inline constexpr std::string_view textHeader =
    "segment .text\n"
    "\tglobal main, print_int, read_int, print_string, print_nl\n"
    "\textern printf, scanf, putchar";

inline constexpr std::string_view mainPrologue =
    "main:\n"
    "\tpush ebp\n"
    "\tmov ebp, esp";

// With -g. gdb steps into a routine as far as the end of the line its
// first instruction belongs to, and a breakpoint on the INIT's line goes past
// the entry code of the function it is in: so the line of a routine's INIT
// starts one nop before the routine, at a label of its own, and a step into
// a CALL stops after the entry code, where the parameters are.
inline constexpr std::string_view routineEntryLabelEnd = ".entry:\n\tnop\n";

// With -g. Single-stepping sets the trap flag, which a pushf then saves and
// its popf restores: the program would go on stopping after every
// instruction. What the runtime saves is cleared of the flag after it.
inline constexpr std::string_view flagsSaved = "pushf\n";
inline constexpr std::string_view trapFlagCleared = "and dword [esp], ~0x100\n";

// read_int zeroes its slot first, so that a failed scanf reads as 0.
inline constexpr std::string_view runtimeTail =
    "print_int:\n"
    "enter 0,0\n"
    "pusha\n"
    "pushf\n"
    "push eax\n"
    "push dword format_int\n"
    "call printf\n"
    "pop ecx\n"
    "pop ecx\n"
    "popf\n"
    "popa\n"
    "leave\n"
    "ret\n"
    "read_int:\n"
    "enter 4,0\n"
    "mov dword [ebp-4], 0\n"
    "pusha\n"
    "pushf\n"
    "lea eax, [ebp-4]\n"
    "push eax\n"
    "push dword format_int\n"
    "call scanf\n"
    "pop ecx\n"
    "pop ecx\n"
    "popf\n"
    "popa\n"
    "mov eax, [ebp-4]\n"
    "leave\n"
    "ret\n"
    "print_string:\n"
    "enter 0,0\n"
    "pusha\n"
    "pushf\n"
    "push eax\n"
    "push dword format_string\n"
    "call printf\n"
    "pop ecx\n"
    "pop ecx\n"
    "popf\n"
    "popa\n"
    "leave\n"
    "ret\n"
    "print_nl:\n"
    "enter 0,0\n"
    "pusha\n"
    "pushf\n"
    "push dword 10\n"
    "call putchar\n"
    "pop\tecx\n"
    "popf\n"
    "popa\n"
    "leave\n"
    "ret\n"
    "segment .data\n"
    "\tformat_int db \"%i\",0\n"
    "\tformat_string db \"%s\",0\n"
    "\tmsg_in db \"Enter number: \",0\n"
    "\tmsg_out db \"Result: \",0";

}  // namespace quelbrin::text
