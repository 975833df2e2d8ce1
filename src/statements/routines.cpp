// The program's frame: the main INIT with its globals and header, routine
// entries named after their INIT's line, arguments, calls and returns.

#include "fixed_text.hpp"
#include "statements/operand.hpp"
#include "statements/templates.hpp"
#include "statements/word_rules.hpp"

namespace quelbrin::templates {

namespace {

void writeMainProgram(const context& state, OutputWriter& out) {
    if (state.debug) state.debug->fixedTextFollows();
    out << text::dataSegment;
    for (std::int64_t global = 1; global <= state.globalCount; ++global) {
        out << "\t" << text::globalPrefix << global << " dd 0\n";
    }
    out << text::textHeader << text::forTarget(state.target).externTail << "\n";
    if (state.debug) state.debug->statementResumes();
    out << text::mainPrologue;
}

void writeRoutine(std::int32_t routineLine, std::int32_t frameBytes, const context& state, OutputWriter& out) {
    if (state.debug) state.debug->routineEntryFollows(routineLine);
    out << text::routinePrefix << routineLine << ":\n"
        << "\tpush ebp\n"
        << "\tmov ebp, esp\n"
        << "\tsub dword esp, " << frameBytes;
}

}  // namespace

// On line 1 the count is the number of globals; elsewhere it is the number of
// local cells the routine reserves.
void writeInit(const Statement& s, OutputWriter& out, context& state) {
    state.routineLine = s.lineNumber;
    if (state.routineLine == 1) {
        state.globalCount = s.value;
        writeMainProgram(state, out);
    } else {
        state.frameBytes = rules::wrappingProduct(s.value, 4);
        writeRoutine(state.routineLine, state.frameBytes, state, out);
    }
}

// The argument is already on the stack; PUSH only counts it for the next CALL.
void writePush(const Statement&, OutputWriter& out, context& state) {
    state.argBytes = rules::wrappingSum(state.argBytes, 4);
    out << "\tnop";
}

// The caller removes the arguments it pushed.
void writeCall(const Statement& s, OutputWriter& out, context& state) {
    out << "\tcall " << text::routinePrefix << s.opcodes[1] << "\n"
        << "\tadd esp, " << state.argBytes;
    state.argBytes = 0;
}

void writeRet(const Statement&, OutputWriter& out, context&) {
    out << "\tmov esp, ebp\n"
           "\tpop ebp\n"
           "\tret";
}

}  // namespace quelbrin::templates
