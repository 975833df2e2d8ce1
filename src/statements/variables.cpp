// Moving values between the operand stack and globals or frame cells, and
// through an address held in a frame cell (a parameter passed by reference).

#include "fixed_text.hpp"
#include "statements/operand.hpp"
#include "statements/operand_forms.hpp"
#include "statements/templates.hpp"
#include "statements/word_rules.hpp"

namespace quelbrin::templates {

namespace {
constexpr CellPrefix pushCell{"\tpush dword [ebp-", "\tpush dword [ebp+"};
constexpr CellPrefix popCell{"\tpop dword [ebp-", "\tpop dword [ebp+"};
constexpr CellPrefix addressInCell{"\tmov eax, [ebp-", "\tmov eax, [ebp+"};
}  // namespace

void writeLoad(const Statement& s, OutputWriter& out, context&) {
    if (isGlobalScope(s)) {
        out << "\tpush dword [" << text::globalPrefix << s.opcodes[2] << "]";
    } else {
        writeCell(out, pushCell, s.value);
        out << "]";
    }
}

void writeStore(const Statement& s, OutputWriter& out, context&) {
    if (isGlobalScope(s)) {
        out << "\tpop dword [" << text::globalPrefix << s.opcodes[2] << "]";
    } else {
        writeCell(out, popCell, s.value);
        out << "]";
    }
}

// Pushes the address of the word that LOAD with the same operands reads.
void writeLoadAddress(const Statement& s, OutputWriter& out, context&) {
    if (isGlobalScope(s)) {
        out << "\tpush dword " << text::globalPrefix << s.opcodes[2];
    } else {
        out << "\tmov eax, ebp\n"
            << "\tsub dword eax, " << rules::wrappingProduct(s.value, 4) << "\n"
            << "\tpush eax";
    }
}

void writeLoadIndirect(const Statement& s, OutputWriter& out, context&) {
    writeCell(out, addressInCell, s.value);
    out << "]\n"
           "\tpush dword [eax]";
}

void writeStoreIndirect(const Statement& s, OutputWriter& out, context&) {
    writeCell(out, addressInCell, s.value);
    out << "]\n"
           "\tpop dword [eax]";
}

}  // namespace quelbrin::templates
