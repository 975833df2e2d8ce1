#include "run/decode.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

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
    Decoder(const DecodeRequest& request, Diagnostics& report) : request_(request), report_(report) {
        program_.target = request.target;
    }

    std::optional<Program> decode(ByteSource& input);

private:
    struct Refusal {
        Place place;
        std::string text;
    };

    bool translateAll(LineReader& reader, const JumpLabels& labels, Console& console, MemorySink& said);
    Instruction decodeStatement(const Statement& statement, std::int32_t argBytes, bool inRoutine, Place place);
    std::int32_t globalIndex(const Statement& statement, Place place);
    void refuse(Place place, std::string text) { refusals_.push_back({place, std::move(text)}); }
    void checkTargets(const JumpLabels& labels);
    Place placeOfLine(std::int32_t line) const {
        return line >= 1 && static_cast<std::size_t>(line) <= program_.places.size()
                   ? program_.places[static_cast<std::size_t>(line - 1)]
                   : Place{};
    }

    const DecodeRequest& request_;
    Diagnostics& report_;
    Program program_;
    std::vector<Refusal> refusals_;
    bool hasMain_ = false;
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
                hasMain_ = true;
                program_.globals = std::max(statement.value, 0);
                if (program_.globals > mostGlobals) {
                    refuse(place, "-run holds at most " + decimal(mostGlobals) + " globals");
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
            decoded.operand = symbolNumber(word);
            if (row.names == Names::routine) decoded.second = argBytes / 4;
            if (decoded.operand == 0) {
                const std::string_view prefix = row.names == Names::routine ? text::routinePrefix : text::labelPrefix;
                refuse(place, std::string(prefix) + std::string(word) + " is not defined");
            }
            break;
        }
        case Names::variable:
        case Names::variableAddress:
            if (isGlobalScope(statement)) {
                decoded.op = runs.other;
                decoded.operand = globalIndex(statement, place);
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

// A GLOBAL operand names glob followed by its text, defined when it is a
// number the main INIT declared.
std::int32_t Decoder::globalIndex(const Statement& statement, Place place) {
    const std::string_view word = rowOf(statement.code).names == Names::variableAddress
                                      ? assemblerWord(statement.opcodes[2])
                                      : withoutBlanks(statement.opcodes[2]);
    const std::int32_t number = symbolNumber(word);
    if (number == 0 || number > program_.globals) {
        refuse(place, std::string(text::globalPrefix) + std::string(word) + " is not defined");
        return 0;
    }
    return number - 1;
}

bool Decoder::translateAll(LineReader& reader, const JumpLabels& labels, Console& console, MemorySink& said) {
    DiscardingSink discarded;
    OutputWriter out(discarded, 64 * 1024);
    context state;
    state.target = request_.target;
    std::int32_t lineNumber = 0;
    std::int64_t fileLine = 1;
    std::int64_t pieceColumn = 0;
    std::span<char> line;
    while (reader.next(line)) {
        const Place place{static_cast<std::int32_t>(std::min<std::int64_t>(fileLine, INT32_MAX)),
                          static_cast<std::int32_t>(std::min<std::int64_t>(pieceColumn + 1, INT32_MAX))};
        if (reader.lastEndedLine()) {
            ++fileLine;
            pieceColumn = 0;
        } else {
            pieceColumn += static_cast<std::int64_t>(line.size());
        }
        if (isBlank(line)) continue;
        lineNumber = wrappingAdd(lineNumber, 1);
        if (request_.keepText) {
            program_.offsets.push_back(static_cast<std::uint32_t>(program_.lines.size()));
            const std::string_view written = textOf(line);
            program_.lines += written.ends_with('\n') ? written.substr(0, written.size() - 1) : written;
        }
        if (request_.check && labels.isTarget(lineNumber)) request_.check->labelPlaced(lineNumber);
        const std::int32_t argBytes = state.argBytes;
        const bool inRoutine = state.inRoutine();
        upperCaseInPlace(line.data(), line.empty() ? 0 : line.size() - 1);
        Statement accepted;
        if (translateLine(lineNumber, textOf(line), out, state, console, &accepted) != 0) {
            console.unableToTranslate(lineNumber, textOf(line));
            console.allSent();
            report_.translatorText(said.text(), place, [&](std::int32_t counted) { return placeOfLine(counted); });
            return false;
        }
        if (request_.check) request_.check->translated(accepted, state);
        const Place statementPlace{place.line, place.column + static_cast<std::int32_t>(
                                                                  accepted.opcodes[0].data() - line.data())};
        program_.places.push_back(statementPlace);
        program_.code.push_back(decodeStatement(accepted, argBytes, inRoutine, statementPlace));
    }
    if (reader.failed()) {
        console.report(Message::readError);
        console.allSent();
        report_.translatorText(said.text(), Place{}, [](std::int32_t) { return Place{}; });
        return false;
    }
    return true;
}

// Jumps name lines the pre-scan found a jump to; calls name lines with a
// routine's INIT.
void Decoder::checkTargets(const JumpLabels& labels) {
    const auto count = static_cast<std::int32_t>(program_.code.size());
    for (std::int32_t index = 0; index < count; ++index) {
        const Instruction& statement = program_.code[static_cast<std::size_t>(index)];
        const std::int32_t target = statement.operand;
        const Place place = program_.places[static_cast<std::size_t>(index)];
        const bool inProgram = target >= 1 && target <= count;
        if ((statement.op == Op::jump || statement.op == Op::jumpIfZero) && target != 0 &&
            !(inProgram && labels.isTarget(target))) {
            refuse(place, std::string(text::labelPrefix) + decimal(target) + " is not defined");
        }
        if (statement.op == Op::call && target != 0 &&
            !(inProgram && target != 1 && program_.code[static_cast<std::size_t>(target - 1)].op == Op::enterRoutine)) {
            refuse(place, std::string(text::routinePrefix) + decimal(target) + " is not defined");
        }
    }
}

std::optional<Program> Decoder::decode(ByteSource& input) {
    LineReader reader(input);
    JumpLabels labels(lastCountedLine(input.size()));
    MemorySink said;
    Console console(said);
    if (!preScan(reader, labels) || !reader.rewind()) {
        console.report(Message::readError);
        console.allSent();
        report_.translatorText(said.text(), Place{}, [](std::int32_t) { return Place{}; });
        return std::nullopt;
    }
    if (request_.check) request_.check->useLabels(labels);
    if (!translateAll(reader, labels, console, said)) return std::nullopt;
    if (!hasMain_) refuse(placeOfLine(1).line == 0 ? Place{1, 1} : placeOfLine(1), "the program has no main: line 1 is not INIT");
    checkTargets(labels);
    std::stable_sort(refusals_.begin(), refusals_.end(),
                     [](const Refusal& a, const Refusal& b) { return a.place.line < b.place.line; });
    for (const Refusal& refusal : refusals_) report_.at(refusal.place, Severity::error, refusal.text);
    if (request_.check) {
        request_.check->report(console);
        console.endWarnings();
        console.allSent();
        report_.translatorText(said.text(), Place{}, [&](std::int32_t counted) { return placeOfLine(counted); });
        if (request_.warningsAreErrors && !said.text().empty()) return std::nullopt;
    }
    if (!refusals_.empty()) return std::nullopt;
    program_.code.push_back({});
    program_.places.push_back(program_.places.empty() ? Place{1, 1} : program_.places.back());
    if (request_.keepText) program_.offsets.push_back(static_cast<std::uint32_t>(program_.lines.size()));
    return std::move(program_);
}

}  // namespace

std::optional<Program> decodeProgram(ByteSource& input, const DecodeRequest& request, Diagnostics& report) {
    return Decoder(request, report).decode(input);
}

}  // namespace quelbrin::run
