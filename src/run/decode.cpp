/*
 * Turns program text into the instruction list that execute runs: decodeProgram drives
 * translateFile with a Decoder as its observer and drops the assembly text. The Decoder relies on
 * lineCounted coming before translated for the same line, because the first saves the context that
 * the second decodes by. Each accepted statement adds one instruction and one place, so both lists
 * share an index, and with keepText the offsets follow it too. Operands that cannot be held are
 * gathered in refusals_, and finish reports them together at the end. Jump and call operands stay
 * line numbers from 1, while global operands become indexes from 0.
 */
#include "run/decode.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "driver/translate_file.hpp"
#include "driver/warn_check.hpp"
#include "messages.hpp"
#include "run/nasm_number.hpp"
#include "statements/codes.hpp"
#include "statements/operand_forms.hpp"
#include "statements/statements.hpp"
#include "statements/word_rules.hpp"

namespace quelbrin::run {

namespace {

// The decoded form of a row's operation. `other` is the form its `names`
// column selects: a GLOBAL variable, the main INIT, the JMP of the main
// program.
constexpr Op decodedOp(Operation operation, bool other) {
    // Operations with a single form ignore `other`, so decodeStatement can take the plain form
    // first and ask again with true once the operands select the other. A value outside the list
    // comes out as pastEnd, which ends the run with a fault.
    switch (operation) {
        case Operation::announce: return Op::nothing;
        case Operation::add: return Op::add;
        case Operation::subtract: return Op::subtract;
        case Operation::multiply: return Op::multiply;
        case Operation::divide: return Op::divide;
        case Operation::modulo: return Op::modulo;
        case Operation::equal: return Op::equal;
        case Operation::greater: return Op::greater;
        case Operation::less: return Op::less;
        case Operation::greaterOrEqual: return Op::greaterOrEqual;
        case Operation::lessOrEqual: return Op::lessOrEqual;
        case Operation::notEqual: return Op::notEqual;
        case Operation::call: return Op::call;
        case Operation::jump: return other ? Op::endProgram : Op::jump;
        case Operation::jumpIfZero: return Op::jumpIfZero;
        case Operation::enter: return other ? Op::enterMain : Op::enterRoutine;
        case Operation::pushLiteral: return Op::literal;
        case Operation::ret: return Op::ret;
        case Operation::loadIndirect: return Op::loadIndirect;
        case Operation::storeIndirect: return Op::storeIndirect;
        case Operation::readIndirect: return Op::readIndirect;
        case Operation::writeIndirect: return Op::writeIndirect;
        case Operation::load: return other ? Op::loadGlobal : Op::loadCell;
        case Operation::loadAddress: return other ? Op::addressOfGlobal : Op::addressOfCell;
        case Operation::store: return other ? Op::storeGlobal : Op::storeCell;
        case Operation::read: return other ? Op::readGlobal : Op::readCell;
        case Operation::write: return other ? Op::writeGlobal : Op::writeCell;
    }
    return Op::pastEnd;
}

// The templates' text is not needed; only what they do to the context.
class DiscardingSink final : public ByteSink {
public:
    // Each write reports success, so the OutputWriter over this sink has no lost output to report.
    bool write(const char*, std::size_t) override { return true; }
};

// Trims spaces and tabs at both ends and returns a view into the same text, so the text must
// outlive the result. A word of blanks alone becomes empty.
std::string_view withoutBlanks(std::string_view word) {
    while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
    while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.remove_suffix(1);
    return word;
}

// Decodes each statement the translation pass accepted.
class Decoder final : public PassObserver {
public:
    explicit Decoder(const DecodeRequest& request) : request_(request) { program_.target = request.target; }

    void lineCounted(std::string_view line, const context& before) override;
    void translated(const Statement& statement, std::string_view line, const EditorPlace& place) override;

    // Refuses what -run cannot hold; then the program, ended by pastEnd.
    std::optional<Program> finish(Console& console);

private:
    struct Refusal {
        Refusal(Place at, std::string said) : place(at), text(std::move(said)) {}
        Place place;
        std::string text;
    };

    Instruction decodeStatement(const Statement& statement, Place place);
    std::int32_t globalIndex(const Statement& statement);
    void refuse(Place place, std::string text) { refusals_.emplace_back(place, std::move(text)); }

    // Kept by reference: the request has to live as long as the decoder.
    const DecodeRequest& request_;
    Program program_;
    std::vector<Refusal> refusals_;  // in line order, as the lines are met
    // The context before the statement being decoded.
    std::int32_t argBytes_ = 0;
    bool inRoutine_ = false;
};

void Decoder::lineCounted(std::string_view line, const context& before) {
    // Saved here because decodeStatement needs the state as it was ahead of the line: the argument
    // bytes give a CALL its words to remove, and inRoutine tells a JMP of the main program from
    // one in a routine.
    argBytes_ = before.argBytes;
    inRoutine_ = before.inRoutine();
    if (!request_.keepText) return;
    // The texts are joined without separators, so a statement's text runs from its own offset to
    // the next one. "ADD\n" adds three bytes, and the following line's offset is three higher.
    program_.offsets.push_back(static_cast<std::uint32_t>(program_.lines.size()));
    program_.lines += line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

void Decoder::translated(const Statement& statement, std::string_view line, const EditorPlace& place) {
    // The operation's view must point into `line`, as its distance from the start gives the
    // column: a word 4 bytes in, with columnBase 0, is at column 5.
    const auto column = place.columnBase + 1 + (statement.opcodes[0].data() - line.data());
    const Place statementPlace{static_cast<std::int32_t>(std::min<std::int64_t>(place.line, INT32_MAX)),
                               static_cast<std::int32_t>(std::min<std::int64_t>(column, INT32_MAX))};
    program_.places.push_back(statementPlace);
    // An instruction is added even when decodeStatement refuses the operand, which keeps code and
    // places in step and lets later lines be decoded and refused as well.
    program_.code.push_back(decodeStatement(statement, statementPlace));
}

Instruction Decoder::decodeStatement(const Statement& statement, Place place) {
    const Code& row = rowOf(statement.code);
    Instruction decoded{};
    decoded.op = decodedOp(row.operation, false);
    // This stays the operand of frame cells and of a routine's INIT; the cases below replace it
    // where the operand is a name or a literal.
    decoded.operand = statement.value;
    switch (row.names) {
        case Names::count:
            if (statement.lineNumber == 1) {
                decoded.op = decodedOp(row.operation, true);
                program_.globals = std::max(statement.value, 0);
                if (program_.globals > mostGlobals) {
                    refuse(place, "-run holds at most " + std::to_string(mostGlobals) + " globals");
                }
            }
            break;
        case Names::jumpTarget:
            // Outside a routine such a jump becomes the end of the program and needs no target.
            if (row.flow == Flow::toTargetInRoutine && !inRoutine_) {
                decoded.op = decodedOp(row.operation, true);
                break;
            }
            [[fallthrough]];
        case Names::routine: {
            const std::string_view word = assemblerWord(statement.opcodes[1]);
            decoded.operand = rules::symbolNumber(word).value_or(0);
            // argBytes_ counts bytes and the stack counts words: 8 bytes of arguments make the
            // CALL remove 2 words.
            if (row.names == Names::routine) decoded.second = argBytes_ / 4;
            break;
        }
        case Names::variable:
        case Names::variableAddress:
            if (isGlobalScope(statement)) {
                decoded.op = decodedOp(row.operation, true);
                decoded.operand = globalIndex(statement);
            }
            break;
        case Names::literal:
            if (const std::optional<std::int32_t> number = nasmNumber(statement.opcodes[1])) {
                decoded.operand = *number;
            } else {
                refuse(place, "-run reads LIT operands as numbers only, not " + std::string(statement.opcodes[1]));
            }
            break;
        case Names::nothing:
        case Names::frameCell:
        case Names::ignored:
            break;
    }
    return decoded;
}

// A GLOBAL operand names glob followed by its text; the check refuses it
// unless it is a number the main INIT declared.
std::int32_t Decoder::globalIndex(const Statement& statement) {
    const std::string_view word = rowOf(statement.code).names == Names::variableAddress
                                      ? assemblerWord(statement.opcodes[2])
                                      : withoutBlanks(statement.opcodes[2]);
    const std::int32_t number = rules::symbolNumber(word).value_or(0);
    // Names count from 1 and the globals array from 0, so with 5 globals glob 3 gives index 2.
    // Glob 6 gives 0, a placeholder that must not reach a run, since execute indexes the globals
    // without a check.
    return number == 0 || number > program_.globals ? 0 : number - 1;
}

std::optional<Program> Decoder::finish(Console& console) {
    for (const Refusal& refusal : refusals_) console.errorAt(refusal.place.line, refusal.place.column, refusal.text);
    // All refusals are reported before giving up, so one attempt shows each of them.
    if (!refusals_.empty()) return std::nullopt;
    program_.code.push_back({});
    // The closing entry needs a place too, since a fault there looks it up: it takes the last
    // statement's, or 1:1 for an empty program.
    program_.places.push_back(program_.places.empty() ? Place{1, 1} : program_.places.back());
    // One offset more than there are statements, so that the last statement's text also has an
    // end.
    if (request_.keepText) program_.offsets.push_back(static_cast<std::uint32_t>(program_.lines.size()));
    // The program is moved out, so finish can be called only once on a decoder.
    return std::move(program_);
}

}  // namespace

std::optional<Program> decodeProgram(ByteSource& input, const DecodeRequest& request, Console& console) {
    Decoder decoder(request);
    WarnCheck check;  // -exe's, and with -warn the warnings
    check.nameAsWritten();
    DiscardingSink discarded;
    OutputWriter out(discarded, 64 * 1024);
    if (translateFile(input, out, false, request.target, console, &check, nullptr, LineMemoryUse::off, &decoder) != 0) {
        return std::nullopt;
    }
    // Warnings come ahead of the two remaining checks, so a program refused by those still has its
    // warnings printed. With warningsAreErrors the refusals are then not reached.
    if (request.warn) {
        check.report(console);
        if (request.warningsAreErrors && console.warned()) {
            console.report(Message::warningsFailed);
            return std::nullopt;
        }
    }
    if (check.reportUnassemblable(console)) return std::nullopt;
    return decoder.finish(console);
}

}  // namespace quelbrin::run
