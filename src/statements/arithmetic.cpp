// Statements that work on the operand stack alone. b is the top of the stack,
// a the value beneath it; each two-operand statement computes a op b.

#include "fixed_text.hpp"
#include "statements/templates.hpp"

namespace quelbrin::templates {

void writeAdd(const Statement&, OutputWriter& out, context&) {
    out << "\tpop eax\n"
           "\tpop ebx\n"
           "\tadd ebx, eax\n"
           "\tpush ebx";
}

void writeSub(const Statement&, OutputWriter& out, context&) {
    out << "\tpop eax\n"
           "\tpop ebx\n"
           "\tsub ebx, eax\n"
           "\tpush ebx";
}

void writeMul(const Statement&, OutputWriter& out, context&) {
    out << "\tpop ebx\n"
           "\tpop eax\n"
           "\timul ebx\n"
           "\tpush eax";
}

// cdq sign-extends a into edx, so that negative dividends divide correctly.
void writeDiv(const Statement&, OutputWriter& out, context&) {
    out << "\tpop ebx\n"
           "\tpop eax\n"
           "\tcdq\n"
           "\tidiv ebx\n"
           "\tpush eax";
}

void writeMod(const Statement&, OutputWriter& out, context&) {
    out << "\tpop ebx\n"
           "\tpop eax\n"
           "\tcdq\n"
           "\tidiv ebx\n"
           "\tpush edx";
}

namespace {

// Pushes 0 when the relation holds and 1 when it does not, through two labels
// named after the statement's line.
void writeCompareTail(OutputWriter& out, std::int32_t lineNumber) {
    DecimalText field;
    const std::string_view lineNumStr = formatDecimal(lineNumber, field);
    out << " " << text::trueLabelPrefix << lineNumStr << "\n"
        << "\tpush dword 1\n"
        << "\tjmp " << text::falseLabelPrefix << lineNumStr << "\n"
        << text::trueLabelPrefix << lineNumStr << ":\n"
        << "\tpush dword 0\n"
        << text::falseLabelPrefix << lineNumStr << ":";
}

void writeComparison(std::string_view jumpIfHolds, const Statement& statement, OutputWriter& out) {
    out << "\tpop ebx\n"
           "\tpop eax\n"
           "\tcmp eax, ebx\n"
        << jumpIfHolds;
    writeCompareTail(out, statement.lineNumber);
}

}  // namespace

void writeEq(const Statement& s, OutputWriter& out, context&) { writeComparison("\tje", s, out); }
void writeGt(const Statement& s, OutputWriter& out, context&) { writeComparison("\tjg", s, out); }
void writeLt(const Statement& s, OutputWriter& out, context&) { writeComparison("\tjl", s, out); }
void writeGe(const Statement& s, OutputWriter& out, context&) { writeComparison("\tjge", s, out); }
void writeLe(const Statement& s, OutputWriter& out, context&) { writeComparison("\tjle", s, out); }
void writeNe(const Statement& s, OutputWriter& out, context&) { writeComparison("\tjne", s, out); }

// The constant is copied as written.
void writeLit(const Statement& s, OutputWriter& out, context&) { out << "\tpush dword " << s.opcodes[1]; }

}  // namespace quelbrin::templates
