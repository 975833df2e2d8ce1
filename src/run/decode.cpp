#include "run/decode.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/file_places.hpp"
#include "driver/jump_labels.hpp"
#include "driver/letter_case.hpp"
#include "driver/pre_scan.hpp"
#include "driver/translate_file.hpp"
#include "driver/warn_check.hpp"
#include "io/line_reader.hpp"
#include "messages.hpp"
#include "run/nasm_number.hpp"
#include "statements/codes.hpp"
#include "statements/operand.hpp"
#include "statements/operand_forms.hpp"
#include "statements/statements.hpp"
#include "statements/word_rules.hpp"

namespace quelbrin::run {

namespace {

// How each row's statements run: the usual operation, and the other one
// that its `names` column selects: a GLOBAL variable, the main INIT, the JMP
// of the main program.
struct RunRow {
    std::string_view mnemonic;
    Op usual;
    Op other;
};

constexpr auto runRows = [] {
    using enum Op;
    return std::to_array<RunRow>({
        {"PUSH", nothing, nothing},
        {"ADD", add, add},
        {"SUB", subtract, subtract},
        {"MUL", multiply, multiply},
        {"DIV", divide, divide},
        {"MOD", modulo, modulo},
        {"EQ", equal, equal},
        {"GT", greater, greater},
        {"LT", less, less},
        {"GE", greaterOrEqual, greaterOrEqual},
        {"LE", lessOrEqual, lessOrEqual},
        {"NE", notEqual, notEqual},
        {"CALL", call, call},
        {"JMP", jump, endProgram},
        {"JMC", jumpIfZero, jumpIfZero},
        {"INIT", enterRoutine, enterMain},
        {"LIT", literal, literal},
        {"RET", ret, ret},
        {"LOADI", loadIndirect, loadIndirect},
        {"STOREI", storeIndirect, storeIndirect},
        {"READI", readIndirect, readIndirect},
        {"WRITEI", writeIndirect, writeIndirect},
        {"LOAD", loadCell, loadGlobal},
        {"LOADA", addressOfCell, addressOfGlobal},
        {"STORE", storeCell, storeGlobal},
        {"READ", readCell, readGlobal},
        {"WRITE", writeCell, writeGlobal},
    });
}();

constexpr bool rowsAgree() {
    if (runRows.size() != codes.size()) return false;
    for (std::size_t index = 0; index < codes.size(); ++index) {
        if (runRows[index].mnemonic != codes[index].mnemonic) return false;
    }
    return true;
}
static_assert(rowsAgree(), "every row of codes has its run row, in the same order");

// The templates' text is not needed; only what they do to the context.
class DiscardingSink final : public ByteSink {
public:
    bool write(const char*, std::size_t) override { return true; }
};

bool isBlank(std::span<const char> line) { return line.empty() || (line.size() == 1 && line[0] == '\n'); }

std::string_view textOf(std::span<const char> line) { return {line.data(), line.size()}; }

std::string_view withoutBlanks(std::string_view word) {
    while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
    while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.remove_suffix(1);
    return word;
}

class Decoder {
public:
    Decoder(const DecodeRequest& request, Console& console) : request_(request), console_(console) {
        program_.target = request.target;
        check_.nameAsWritten();
    }

    std::optional<Program> decode(ByteSource& input);

private:
    struct Refusal {
        Place place;
        std::string text;
    };

    bool translateAll(LineReader& reader, const JumpLabels& labels);
    Instruction decodeStatement(const Statement& statement, std::int32_t argBytes, bool inRoutine, Place place);
    std::int32_t globalIndex(const Statement& statement);
    void refuse(Place place, std::string text) { refusals_.push_back({place, std::move(text)}); }

    const DecodeRequest& request_;
    Console& console_;
    WarnCheck check_;  // -exe's, and with -warn the warnings
    Program program_;
    std::vector<Refusal> refusals_;  // in line order, as the lines are met
};

Instruction Decoder::decodeStatement(const Statement& statement, std::int32_t argBytes, bool inRoutine,
                                     Place place) {
    const Code& row = rowOf(statement.code);
    const RunRow& runs = runRows[static_cast<std::size_t>(statement.code)];
    Instruction decoded{};
    decoded.op = runs.usual;
    decoded.operand = statement.value;
    switch (row.names) {
        case Names::count:
            if (statement.lineNumber == 1) {
                decoded.op = runs.other;
                program_.globals = std::max(statement.value, 0);
                if (program_.globals > mostGlobals) {
                    refuse(place, "-run holds at most " + std::to_string(mostGlobals) + " globals");
                }
            }
            break;
        case Names::jumpTarget:
            if (row.flow == Flow::toTargetInRoutine && !inRoutine) {
                decoded.op = runs.other;
                break;
            }
            [[fallthrough]];
        case Names::routine: {
            const std::string_view word = assemblerWord(statement.opcodes[1]);
            decoded.operand = rules::symbolNumber(word).value_or(0);
            if (row.names == Names::routine) decoded.second = argBytes / 4;
            break;
        }
        case Names::variable:
        case Names::variableAddress:
            if (isGlobalScope(statement)) {
                decoded.op = runs.other;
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
    return number == 0 || number > program_.globals ? 0 : number - 1;
}

bool Decoder::translateAll(LineReader& reader, const JumpLabels& labels) {
    DiscardingSink discarded;
    OutputWriter out(discarded, 64 * 1024);
    context state;
    state.target = request_.target;
    FilePlaces places(console_.editorLines());
    std::int32_t lineNumber = 0;
    bool failed = false;  // every line that fails is named
    bool failedLineGoesOn = false;
    std::span<char> line;
    while (reader.next(line)) {
        places.read(reader, line.size());
        if (isBlank(line)) continue;
        lineNumber = wrappingAdd(lineNumber, 1);
        places.counted(lineNumber);
        // The rest of a long line that failed is no statement of its own.
        if (failedLineGoesOn) {
            failedLineGoesOn = !reader.lastEndedLine();
            continue;
        }
        const EditorPlace place = places.current();
        if (request_.keepText) {
            program_.offsets.push_back(static_cast<std::uint32_t>(program_.lines.size()));
            const std::string_view written = textOf(line);
            program_.lines += written.ends_with('\n') ? written.substr(0, written.size() - 1) : written;
        }
        if (labels.isTarget(lineNumber)) check_.labelPlaced(lineNumber);
        const std::int32_t argBytes = state.argBytes;
        const bool inRoutine = state.inRoutine();
        check_.keepWritten(textOf(line));
        upperCaseInPlace(line.data(), line.empty() ? 0 : line.size() - 1);
        Statement accepted;
        if (translateLine(lineNumber, textOf(line), out, state, console_, &accepted) != 0) {
            const bool cut = line.size() == LineReader::pieceLimit && !reader.lastEndedLine();
            console_.unableToTranslate(lineNumber, textOf(line), {place.line, place.columnBase, cut});
            failed = true;
            failedLineGoesOn = !reader.lastEndedLine();
            continue;
        }
        if (failed) continue;  // the check judges whole programs only
        check_.translated(accepted, state, textOf(line));
        const auto column = place.columnBase + 1 + (accepted.opcodes[0].data() - line.data());
        const Place statementPlace{static_cast<std::int32_t>(std::min<std::int64_t>(place.line, INT32_MAX)),
                                   static_cast<std::int32_t>(std::min<std::int64_t>(column, INT32_MAX))};
        program_.places.push_back(statementPlace);
        program_.code.push_back(decodeStatement(accepted, argBytes, inRoutine, statementPlace));
    }
    if (failed) console_.endFailedLines();
    if (reader.failed()) {
        console_.report(Message::readError);
        return false;
    }
    return !failed;
}

std::optional<Program> Decoder::decode(ByteSource& input) {
    LineReader reader(input);
    JumpLabels labels(lastCountedLine(input.size()));
    if (!preScan(reader, labels) || !reader.rewind()) {
        console_.report(Message::readError);
        return std::nullopt;
    }
    check_.useLabels(labels);
    if (!translateAll(reader, labels)) return std::nullopt;
    if (request_.warn) {
        check_.report(console_);
        if (request_.warningsAreErrors && console_.warned()) {
            console_.report(Message::warningsFailed);
            return std::nullopt;
        }
    }
    if (check_.reportUnassemblable(console_)) return std::nullopt;
    for (const Refusal& refusal : refusals_) console_.errorAt(refusal.place.line, refusal.place.column, refusal.text);
    if (!refusals_.empty()) return std::nullopt;
    program_.code.push_back({});
    program_.places.push_back(program_.places.empty() ? Place{1, 1} : program_.places.back());
    if (request_.keepText) program_.offsets.push_back(static_cast<std::uint32_t>(program_.lines.size()));
    return std::move(program_);
}

}  // namespace

std::optional<Program> decodeProgram(ByteSource& input, const DecodeRequest& request, Console& console) {
    return Decoder(request, console).decode(input);
}

}  // namespace quelbrin::run
