#include "statements/codes.hpp"

namespace quelbrin {

using enum NumericOperand;
using namespace templates;

const std::array<Code, 27> codes{{
    {"PUSH", 1, 3, none, writePush},
    {"ADD", 1, 3, none, writeAdd},
    {"SUB", 1, 3, none, writeSub},
    {"MUL", 1, 3, none, writeMul},
    {"DIV", 1, 3, none, writeDiv},
    {"MOD", 1, 3, none, writeMod},
    {"EQ", 1, 3, none, writeEq},
    {"GT", 1, 3, none, writeGt},
    {"LT", 1, 3, none, writeLt},
    {"GE", 1, 3, none, writeGe},
    {"LE", 1, 3, none, writeLe},
    {"NE", 1, 3, none, writeNe},
    {"CALL", 2, 2, none, writeCall},
    {"JMP", 2, 2, none, writeJmp},
    {"JMC", 2, 2, none, writeJmc},
    {"INIT", 2, 2, first, writeInit},
    {"LIT", 2, 2, none, writeLit},
    {"RET", 2, 2, none, writeRet},
    {"LOADI", 2, 2, first, writeLoadIndirect},
    {"STOREI", 2, 2, first, writeStoreIndirect},
    {"READI", 2, 2, first, writeReadIndirect},
    {"WRITEI", 2, 2, first, writeWriteIndirect},
    {"LOAD", 3, 3, secondUnlessGlobal, writeLoad},
    {"LOADA", 3, 3, secondUnlessGlobal, writeLoadAddress},
    {"STORE", 3, 3, secondUnlessGlobal, writeStore},
    {"READ", 3, 3, secondUnlessGlobal, writeRead},
    {"WRITE", 3, 3, secondUnlessGlobal, writeWrite},
}};

int lookupOpcode(std::string_view token) {
    for (std::size_t index = 0; index < codes.size(); ++index) {
        if (codes[index].mnemonic == token) return static_cast<int>(index);
    }
    return -1;
}

}  // namespace quelbrin
