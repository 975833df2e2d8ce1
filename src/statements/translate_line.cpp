/*
 * Translates one source line in steps: drop the terminator, split the rest into tokens, look up
 * the mnemonic, check the token count, read the numeric operand, and call the template of the
 * code's row. A check that fails reports one fault to the console and returns -1 before the
 * template runs, so a rejected line adds no assembly and leaves the context unchanged. The
 * statement's tokens are views into the line, which must outlive them.
 */
#include <optional>

#include "statements/codes.hpp"
#include "statements/operand.hpp"
#include "statements/operand_forms.hpp"
#include "statements/statements.hpp"
#include "statements/tokenizer.hpp"

namespace quelbrin {

namespace {

// A statement ends in ";", or in ";" and one more byte (normally the line feed).
std::optional<std::string_view> withoutTerminator(std::string_view line) {
    std::size_t size = line.size();
    // The last byte is tried first, so "LIT 0;;" loses only one semicolon.
    if (size >= 1 && line[size - 1] == ';') return line.substr(0, size - 1);
    if (size >= 2 && line[size - 2] == ';') return line.substr(0, size - 2);
    return std::nullopt;
}

// An unknown mnemonic is reported here only when it has too many tokens.
bool hasValidCount(int code, int tokenCount) {
    if (tokenCount >= Tokens::countLimit) return false;
    // A code below 0 has no row to ask, so it must return before rowOf.
    if (code < 0) return true;
    const Code& row = rowOf(code);
    return tokenCount >= row.minTokens && tokenCount <= row.maxTokens;
}

// The token the statement reads as a number, or null.
const std::string_view* numericToken(const Code& row, const Statement& statement) {
    switch (row.numeric) {
        case NumericOperand::none: return nullptr;
        case NumericOperand::first: return &statement.opcodes[1];
        case NumericOperand::secondUnlessGlobal:
            // A global is written by its token's text, so its number is not range-checked here and
            // value stays 0.
            return isGlobalScope(statement) ? nullptr : &statement.opcodes[2];
    }
    return nullptr;
}

int translateStatement(std::int32_t lineNumber, std::string_view statementText,
                       OutputWriter& out, context& state, Console& console,
                       Statement* accepted) {
    Tokens tokens = tokenize(statementText);
    if (tokens.count == 0) {
        console.statementFault({StatementFault::Kind::noMnemonic, statementText, {}});
        return -1;
    }
    const std::string_view mnemonic = tokens.first[0];
    const int code = lookupOpcode(mnemonic);
    if (!hasValidCount(code, tokens.count)) {
        console.statementFault({StatementFault::Kind::operandCount, statementText, mnemonic, code, tokens.count});
        return -1;
    }
    if (code < 0) {
        console.statementFault({StatementFault::Kind::unknownMnemonic, statementText, mnemonic, -1, tokens.count});
        return -1;
    }

    const Code& row = rowOf(code);
    Statement statement{code, lineNumber, tokens.first, 0};
    if (const std::string_view* token = numericToken(row, statement)) {
        OperandValue number = operandValue(*token);
        if (!number.inRange) {
            console.statementFault({StatementFault::Kind::numberOutOfRange, statementText, *token, code, tokens.count});
            return -1;
        }
        statement.value = number.value;
    }
    row.write(statement, out, state);
    // Set only after the template ran; a rejected line leaves the caller's statement as it was.
    if (accepted) *accepted = statement;
    return 0;
}

}  // namespace

int translateLine(std::int32_t lineNumber, std::string_view line, OutputWriter& out,
                  context& state, Console& console, Statement* accepted) {
    std::optional<std::string_view> statementText = withoutTerminator(line);
    if (!statementText) {
        console.statementFault({StatementFault::Kind::noTerminator, line, {}});
        return -1;
    }
    int result = translateStatement(lineNumber, *statementText, out, state, console, accepted);
    // A rejected statement still gets its line feed, so it leaves an empty line in `out`.
    out << '\n';
    return result;
}

}  // namespace quelbrin
