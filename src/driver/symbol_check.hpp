#pragma once
// The -warn check: collects, during one translation, every reference the
// output makes to a jump label, a routine or a global, and every one of those
// the output defines. Afterwards it names each reference that nothing defines,
// with its source line, in the order the output makes them: the symbols the
// assembler would reject.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "messages.hpp"
#include "statements/statements.hpp"

namespace quelbrin {

class SymbolCheck {
public:
    // A statement whose template has run, with the context as it left it.
    void translated(const Statement& statement, const context& state);
    // The translation pass wrote "label_<line>:".
    void labelPlaced(std::int32_t line);

    // Prints the warnings, if any: first that there is no main program, then
    // one line per reference to a symbol that is never defined.
    void report(Console& console);

private:
    enum class Kind : std::uint8_t { label, routine, global };

    struct Reference {
        Kind kind;
        std::int32_t line;
        std::string operand;  // the text the output writes after the prefix
    };

    static std::string_view prefixOf(Kind kind);
    bool isDefined(const Reference& reference) const;

    std::vector<Reference> references_;
    std::vector<std::int32_t> labelledLines_;
    std::vector<std::int32_t> routineLines_;
    bool hasMain_ = false;
    std::int32_t globalCount_ = 0;  // glob1 to globN, never listed one by one
};

}  // namespace quelbrin
