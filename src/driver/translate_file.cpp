#include "driver/translate_file.hpp"

#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "driver/debug_lines.hpp"
#include "driver/file_places.hpp"
#include "driver/editor_lines.hpp"
#include "driver/jump_labels.hpp"
#include "driver/letter_case.hpp"
#include "driver/pre_scan.hpp"
#include "driver/line_memory.hpp"
#include "driver/warn_check.hpp"
#include "fixed_text.hpp"
#include "io/line_reader.hpp"
#include "statements/codes.hpp"
#include "statements/operand.hpp"
#include "statements/statements.hpp"
#include "statements/word_rules.hpp"

namespace quelbrin {

namespace {

// The translation pass upper-cases every byte of a line but the last
// (normally its line feed).
void upperCaseAllButLast(std::span<char> line) {
    if (!line.empty()) upperCaseInPlace(line.data(), line.size() - 1);
}

std::string_view textOf(std::span<const char> line) { return {line.data(), line.size()}; }

// Writes what the line memory holds of the same line, as read; or else
// upper-cases and translates it into `accepted`, and remembers its text if
// its row allows. A recalled line leaves `accepted` as it was: the memory
// is off whenever a check or an observer needs the statement.
int translateOrRecall(std::int32_t lineNumber, std::span<char> line, OutputWriter& out, context& state,
                      Console& console, LineMemory* memory, WarnCheck* check, Statement& accepted) {
    LineMemory::LineKey key;
    if (memory && memory->writeRemembered(textOf(line), state.inRoutine(), out, key)) return 0;
    if (check) check->keepWritten(textOf(line));
    upperCaseAllButLast(line);
    const std::uint64_t start = out.position();
    if (translateLine(lineNumber, textOf(line), out, state, console, &accepted) != 0) return -1;
    if (memory && rowOf(accepted.code).replay != Replay::never) memory->remember(key, out.writtenSince(start));
    return 0;
}

// Reports the line that failed, where it stands when that is known; out of
// the way of the lines that translate.
[[gnu::cold, gnu::noinline]] void reportFailedLine(Console& console, const LineReader& reader, std::int32_t lineNumber,
                                                   std::span<const char> line, const FilePlaces& places) {
    const EditorPlace place = places.current();
    const bool cut = line.size() == LineReader::pieceLimit && !reader.lastEndedLine();
    console.unableToTranslate(lineNumber, textOf(line), {place.line, place.columnBase, cut});
}

int translationPass(LineReader& reader, const JumpLabels& jumpLabels, std::int64_t inputSize, OutputWriter& out,
                    bool listing, context& state, Console& console, WarnCheck* check, DebugLines* debug,
                    LineMemoryUse use, PassObserver* observer) {
    // The check and the observer see each statement, so with either every
    // line is translated afresh.
    std::optional<LineMemory> memory;
    if (use == LineMemoryUse::on && !check && !observer) memory.emplace(inputSize);
    std::int32_t lineNumber = 0;
    EditorLines* const editorLines = console.editorLines();
    // Every message that names a line names its editor line too.
    FilePlaces places(check ? editorLines : nullptr);
    const bool everyFailedLine = console.namesEveryFailedLine();
    bool failed = false;
    bool failedLineGoesOn = false;
    std::span<char> line;
    while (reader.next(line)) {
        places.read(reader, line.size());
        if (isBlankLine(line)) continue;
        lineNumber = rules::wrappingSum(lineNumber, 1);
        places.counted(lineNumber);
        // The rest of a long line that failed is no statement of its own.
        if (failedLineGoesOn) {
            failedLineGoesOn = !reader.lastEndedLine();
            continue;
        }
        if (listing) out << "; " << textOf(line) << "\n";
        if (debug) debug->statementAt(places.current().line);
        if (jumpLabels.isTarget(lineNumber)) {
            out << text::labelPrefix << lineNumber << ":\n";
            if (check) check->labelPlaced(lineNumber);
        }
        if (observer) observer->lineCounted(textOf(line), state);
        Statement accepted;
        if (translateOrRecall(lineNumber, line, out, state, console, memory ? &*memory : nullptr, check, accepted) !=
            0) {
            reportFailedLine(console, reader, lineNumber, line, places);
            failed = true;
            if (!everyFailedLine) return -1;
            failedLineGoesOn = !reader.lastEndedLine();
            // They judge and decode whole programs only.
            check = nullptr;
            observer = nullptr;
            continue;
        }
        if (check) check->translated(accepted, state, textOf(line));
        if (observer) observer->translated(accepted, textOf(line), places.current());
    }
    if (failed) console.endFailedLines();
    return failed ? -1 : 0;
}

}  // namespace

// Every line the pass counts but the last takes at least two bytes of the
// input: a byte of text and the line feed or the next piece. A size of 0 says
// nothing: files of /proc report it whatever they hold.
std::int32_t lastCountedLine(std::int64_t inputSize) {
    constexpr std::int32_t anyLine = std::numeric_limits<std::int32_t>::max();
    return inputSize <= 0 || inputSize / 2 >= anyLine ? anyLine : static_cast<std::int32_t>(inputSize / 2 + 1);
}

int translateFile(ByteSource& input, OutputWriter& out, bool listing, std::int32_t target,
                  Console& console, WarnCheck* check, DebugLines* debug, LineMemoryUse use, PassObserver* observer) {
    LineReader reader(input);
    JumpLabels jumpLabels(lastCountedLine(input.size()));
    if (!preScan(reader, jumpLabels) || !reader.rewind()) {
        console.report(Message::readError);
        return -1;
    }
    if (check) check->useLabels(jumpLabels);

    context state;
    state.target = target;
    state.debug = debug;
    const std::string_view head = text::forTarget(target).head;
    if (debug && !head.empty()) debug->fixedTextFollows();
    out << head;
    if (translationPass(reader, jumpLabels, input.size(), out, listing, state, console, check, debug, use, observer) !=
        0) {
        return -1;
    }
    if (reader.failed()) {
        console.report(Message::readError);
        return -1;
    }
    if (debug) {
        debug->writeRuntime();
    } else {
        out << text::runtimeTail;
    }
    return 0;
}

}  // namespace quelbrin
