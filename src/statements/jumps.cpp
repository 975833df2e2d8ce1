// Jumps to line labels. In the main program JMP ends the program instead.

#include "fixed_text.hpp"
#include "statements/templates.hpp"

namespace quelbrin::templates {

void writeJmp(const Statement& s, OutputWriter& out, context& state) {
    if (state.inRoutine()) {
        out << "\tjmp " << text::labelPrefix << s.opcodes[1];
    } else {
        out << text::forTarget(state.target).exitProgram;
    }
}

// Pops the top of the stack and jumps when it is 0, as a comparison leaves it
// when its relation holds.
void writeJmc(const Statement& s, OutputWriter& out, context&) {
    out << "\tpop ebx\n"
           "\tmov eax, 0\n"
           "\tcmp ebx, eax\n"
           "\tje "
        << text::labelPrefix << s.opcodes[1];
}

}  // namespace quelbrin::templates
