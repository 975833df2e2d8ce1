// Statements that talk to the user of the generated program: READ prompts and
// reads an integer, WRITE prints "Result: ", the value and a line feed.

#include "fixed_text.hpp"
#include "statements/operand_forms.hpp"
#include "statements/templates.hpp"

namespace quelbrin::templates {

namespace {

constexpr CellPrefix readIntoCell{"\tmov dword [ebp-", "\tmov dword [ebp+"};
constexpr CellPrefix writeFromCell{"mov dword eax, [ebp-", "mov dword eax, [ebp+"};
constexpr CellPrefix addressInCell{"mov ebx, [ebp-", "mov ebx, [ebp+"};

constexpr std::string_view promptAndRead =
    "\tmov eax, msg_in\n"
    "\tcall print_string\n"
    "\tcall read_int\n";

constexpr std::string_view announceResult =
    "\tmov eax, msg_out\n"
    "\tcall print_string\n";

constexpr std::string_view printResult =
    "\tcall print_int\n"
    "\tcall print_nl";

}  // namespace

void writeRead(const Statement& s, OutputWriter& out, context&) {
    out << promptAndRead;
    if (isGlobalScope(s)) {
        out << "\tmov [" << text::globalPrefix << s.opcodes[2] << "], eax";
    } else {
        writeCell(out, readIntoCell, s.value);
        out << "], eax";
    }
}

void writeWrite(const Statement& s, OutputWriter& out, context&) {
    out << announceResult;
    if (isGlobalScope(s)) {
        out << "\tmov dword eax, [" << text::globalPrefix << s.opcodes[2] << "]\n";
    } else {
        out << "\t";
        writeCell(out, writeFromCell, s.value);
        out << "]\n";
    }
    out << printResult;
}

// Stores the integer read in the word whose address the cell holds.
void writeReadIndirect(const Statement& s, OutputWriter& out, context&) {
    out << promptAndRead << "\t";
    writeCell(out, addressInCell, s.value);
    out << "]\n"
           "\tmov [ebx], eax";
}

// Prints the word whose address the cell holds.
void writeWriteIndirect(const Statement& s, OutputWriter& out, context&) {
    out << announceResult << "\t";
    writeCell(out, addressInCell, s.value);
    out << "]\n"
           "\tmov eax, [ebx]\n"
        << printResult;
}

}  // namespace quelbrin::templates
