// Feeds arbitrary bytes to the translator as an input file, with every
// combination of the listing flag and the target, and aborts when a property
// that must hold for every input is broken:
//
//  - a translation that succeeds ends its output with the runtime tail; one
//    that fails holds no runtime tail anywhere in its output;
//  - the same input gives the same result, output and console text every
//    time, however the reads hand out its bytes and however large the output
//    writer's buffer is, and (on one input in 1024) with its size unknown
//    beforehand;
//  - the listing flag and the target change the output only: the result and
//    the console text are the same for all four option sets;
//  - the output holds no NUL byte (a line's text ends at its first NUL), and
//    no byte that neither the input (as read or upper-cased), the fixed texts
//    nor the templates' alphabet could have put there; the same for the
//    console with the fixed texts of the messages;
//  - the labels stand exactly on the lines that the jumps name, as worked out
//    here from the line rules alone (pieces of 255 bytes, the text ending at
//    its first NUL, a carriage return before the line feed dropped, blank
//    lines not counted, the pre-scan's length, substring and split rules);
//  - a read error fails the translation and leaves no runtime tail;
//  - the -warn check, which translates every line afresh, changes neither
//    the result, the output nor the console text (so the lines that the line
//    memory writes are what their fresh translation gives), and what it
//    reports afterwards is warning lines, each followed by its notes;
//  - -g changes neither the result nor the console text and only adds
//    %line lines to the output: one before each counted line, naming the
//    line of the file that line starts on (worked out here from the same
//    line rules), and one before each fixed text, naming the output line
//    after it;
//  - -run decodes a program only when it translates; run under a step limit
//    (the input's own bytes its standard input), it ends at the main
//    program's JMP, at a fault or at the limit, prints prompts and results
//    only, and gives the same output, fault and count of statements run
//    with its straight runs fused as a statement at a time (as -trace).
//
// A main INIT writes as many data words as its count names, so an input can
// ask for gigabytes of output. Such an input is not a fault: the sink stops it
// once the output passes outputLimit, and the input is passed over.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/debug_lines.hpp"
#include "driver/warn_check.hpp"
#include "driver/translate_file.hpp"
#include "fixed_text.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"
#include "run/decode.hpp"
#include "run/machine.hpp"
#include "run/read_number.hpp"

namespace {

constexpr std::size_t outputLimit = 256 * 1024;

// What templates, listing comments, labels and numbers write besides fixed
// text and copied operands: lower-case assembly, digits, NASM's punctuation
// and its comment mark.
constexpr std::string_view templateAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789\t\n ,:;[]+-_";

// Every byte of the fixed parts of the messages a translation prints.
constexpr std::string_view messageBytes = "\n '()-0123456789:;?abcdefghilmnoprstuvwx";

[[noreturn]] void violated(const char* property) {
    std::fprintf(stderr, "property violated: %s\n", property);
    std::abort();
}

void require(bool holds, const char* property) {
    if (!holds) violated(property);
}

struct OutputTooLarge {};

// Keeps the output in memory and gives up on it past outputLimit.
class BoundedSink final : public quelbrin::ByteSink {
public:
    bool write(const char* bytes, std::size_t size) override {
        if (size > outputLimit - text_.size()) throw OutputTooLarge{};
        text_.append(bytes, size);
        return true;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Hands out the input in short reads of changing size, and optionally fails
// with a read error once `failAt` bytes have been read in pass `failPass`
// (0 the pre-scan, 1 the translation pass). Its size is known, as a file's
// is, or not, as a pipe's is not.
class ChunkedSource final : public quelbrin::ByteSource {
public:
    static constexpr std::size_t never = static_cast<std::size_t>(-1);

    ChunkedSource(std::string_view text, bool sizeKnown, std::size_t seed, std::size_t failAt = never,
                  int failPass = 0)
        : text_(text), sizeKnown_(sizeKnown), seed_(seed), failAt_(failAt), failPass_(failPass) {}

    std::int64_t read(char* into, std::size_t size) override {
        if (pass_ == failPass_ && position_ >= failAt_) return -1;
        static constexpr std::array<std::size_t, 9> steps{1, 2, 3, 7, 254, 255, 256, 13, 4096};
        std::size_t step = steps[(seed_ + reads_++) % steps.size()];
        if (pass_ == failPass_ && failAt_ != never) step = std::min(step, failAt_ - position_);
        std::size_t count = std::min({size, step, text_.size() - position_});
        std::copy_n(text_.data() + position_, count, into);
        position_ += count;
        return static_cast<std::int64_t>(count);
    }
    bool rewind() override {
        position_ = 0;
        ++pass_;
        return true;
    }
    std::int64_t size() override { return sizeKnown_ ? static_cast<std::int64_t>(text_.size()) : -1; }

private:
    std::string_view text_;
    bool sizeKnown_;
    std::size_t seed_;
    std::size_t failAt_;
    int failPass_;
    std::size_t position_ = 0;
    std::size_t reads_ = 0;
    int pass_ = 0;
};

struct Outcome {
    int result = 0;
    std::string output;
    std::string console;
    std::string notes;  // standard error: the causes beside the console text

    bool operator==(const Outcome&) const = default;
};

// std::nullopt when the output grew past outputLimit.
// `bufferSize` is the output writer's buffer; a small one makes it hand most
// texts to the sink directly.
// With `debug`, the output's %line directives name "in".
std::optional<Outcome> translate(quelbrin::ByteSource& input, bool listing, std::int32_t target,
                                 std::size_t bufferSize = 4096, quelbrin::WarnCheck* check = nullptr,
                                 bool debug = false) {
    BoundedSink sink;
    quelbrin::MemorySink consoleSink;
    quelbrin::MemorySink noteSink;
    try {
        quelbrin::OutputWriter out(sink, bufferSize);
        quelbrin::Console console(consoleSink, noteSink);
        std::optional<quelbrin::DebugLines> lines;
        if (debug) lines.emplace(out, "in");
        int result = quelbrin::translateFile(input, out, listing, target, console, check,
                                             lines ? &*lines : nullptr);
        require(out.flush(), "writing to memory never fails");
        return Outcome{result, sink.text(), consoleSink.text(), noteSink.text()};
    } catch (const OutputTooLarge&) {
        return std::nullopt;
    }
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != text.npos; }

using ByteSet = std::bitset<256>;

ByteSet bytesOf(std::string_view text) {
    ByteSet set;
    for (char byte : text) set.set(static_cast<unsigned char>(byte));
    return set;
}

// The input's bytes, and each letter upper-cased as the translation does.
ByteSet inputBytes(std::string_view input) {
    ByteSet set = bytesOf(input);
    for (int letter = 'a'; letter <= 'z'; ++letter) {
        if (set.test(static_cast<std::size_t>(letter))) set.set(static_cast<std::size_t>(letter - 'a' + 'A'));
    }
    return set;
}

// Every byte the output may hold that does not come from the input.
ByteSet outputBytes() {
    using namespace quelbrin::text;
    ByteSet set = bytesOf(templateAlphabet);
    for (const TargetText* target : {&linuxText, &win32Text}) {
        set |= bytesOf(target->head) | bytesOf(target->externTail) | bytesOf(target->exitProgram);
    }
    for (std::string_view fixed : {labelPrefix, routinePrefix, globalPrefix, dataSegment, textHeader,
                                   mainPrologue, runtimeTail}) {
        set |= bytesOf(fixed);
    }
    return set;
}

bool onlyFrom(std::string_view text, const ByteSet& allowed) {
    return (bytesOf(text) & ~allowed).none();
}

void checkOutcome(const Outcome& outcome, const ByteSet& fromInput) {
    require(outcome.result == 0 || outcome.result == -1, "result is 0 or -1");
    if (outcome.result == 0) {
        require(endsWith(outcome.output, quelbrin::text::runtimeTail), "success ends with the runtime tail");
    } else {
        require(!contains(outcome.output, quelbrin::text::runtimeTail), "failure holds no runtime tail");
    }
    require(!contains(outcome.output, std::string_view("\0", 1)), "output holds no NUL byte");
    static const ByteSet fixedBytes = outputBytes();
    require(onlyFrom(outcome.output, fromInput | fixedBytes),
            "output bytes come from the input, the fixed texts or the templates");
    require(onlyFrom(outcome.console, fromInput | bytesOf(messageBytes)),
            "console bytes come from the input or the messages");
    require(outcome.result != 0 || outcome.notes.empty(), "a success writes nothing on standard error");
    require(outcome.result == 0 || outcome.notes.starts_with("quelbrin: note: "), "a failure's cause is a note");
    for (std::size_t at = 0; at < outcome.notes.size(); ++at) {
        const unsigned char byte = static_cast<unsigned char>(outcome.notes[at]);
        require(byte != '\n' || at + 1 == outcome.notes.size() || outcome.notes.substr(at + 1).starts_with("quelbrin: "),
                "every line of standard error is quelbrin's");
        require(byte >= ' ' || byte == '\n', "the notes hold no control byte");
    }
}

// The jump labels are worked out from the line rules alone: the lines as both
// passes read them, the pre-scan's records and the counted lines they name.

bool isBlankOrControl(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// The operand value of a pre-scan piece; std::nullopt when out of range.
std::optional<std::int64_t> valueOf(std::string_view piece) {
    std::size_t at = 0;
    while (at < piece.size() && isBlankOrControl(piece[at])) ++at;
    bool negative = false;
    if (at < piece.size() && (piece[at] == '+' || piece[at] == '-')) negative = piece[at++] == '-';
    std::int64_t magnitude = 0;
    for (; at < piece.size() && piece[at] >= '0' && piece[at] <= '9'; ++at) {
        magnitude = magnitude * 10 + (piece[at] - '0');
        if (magnitude > (std::int64_t{1} << 31)) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return std::nullopt;
    return value;
}

// A line as both passes read it, and the line of the file it starts on.
struct ReadLine {
    std::string text;
    std::int64_t fileLine;
};

std::vector<ReadLine> readLines(std::string_view input) {
    std::vector<ReadLine> lines;
    std::int64_t fileLine = 1;
    for (std::size_t at = 0; at < input.size();) {
        std::size_t size = std::min<std::size_t>(255, input.size() - at);
        const std::size_t feed = input.substr(at, size).find('\n');
        if (feed != input.npos) size = feed + 1;
        std::string line(input.substr(at, size));
        at += size;
        line = line.substr(0, line.find('\0'));
        if (line.size() >= 2 && line.ends_with("\r\n")) line.erase(line.size() - 2, 1);
        lines.push_back({line, fileLine});
        if (feed != input.npos) ++fileLine;
    }
    return lines;
}

bool isCounted(const std::string& line) { return !line.empty() && line != "\n"; }

// The counted lines that the jumps name, in output order. A jump line
// without a second piece names none.
std::vector<std::int32_t> expectedLabels(std::string_view input) {
    const std::vector<ReadLine> lines = readLines(input);
    std::vector<std::int64_t> targets;
    for (const ReadLine& read : lines) {
        std::string line = read.text;
        if (line.size() < 6) continue;
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            if (line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
        }
        if (!contains(line, "JMP") && !contains(line, "JMC")) continue;
        std::vector<std::string_view> pieces;
        const std::string_view text = line;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find_first_of(" ;", at), text.size());
            if (end > at) pieces.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        if (pieces.size() < 2) continue;
        if (std::optional<std::int64_t> value = valueOf(pieces[1])) targets.push_back(*value);
    }
    std::vector<std::int32_t> labelled;
    std::int32_t counted = 0;
    for (const ReadLine& line : lines) {
        if (!isCounted(line.text)) continue;
        ++counted;
        if (std::find(targets.begin(), targets.end(), counted) != targets.end()) labelled.push_back(counted);
    }
    return labelled;
}

// The lines that got a label, from the output's "label_<n>:" lines.
std::vector<std::int32_t> labelledLines(std::string_view output) {
    std::vector<std::int32_t> lines;
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        if (end == output.npos) end = output.size();
        const std::string_view line = output.substr(at, end - at);
        at = end + 1;
        const std::string_view prefix = quelbrin::text::labelPrefix;
        if (!line.starts_with(prefix) || !line.ends_with(":")) continue;
        const std::string_view digits = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != digits.npos) continue;
        lines.push_back(static_cast<std::int32_t>(std::stol(std::string(digits))));
    }
    return lines;
}

// The line the translation stopped at, from "error: unable to translate line <n>: ".
std::optional<std::int32_t> failingLine(std::string_view console) {
    constexpr std::string_view lead = "error: unable to translate line ";
    const std::size_t at = console.find(lead);
    if (at == console.npos) return std::nullopt;
    return static_cast<std::int32_t>(std::stol(std::string(console.substr(at + lead.size(), 11))));
}

void checkLabels(std::string_view input, const Outcome& outcome) {
    std::vector<std::int32_t> wanted = expectedLabels(input);
    if (std::optional<std::int32_t> last = failingLine(outcome.console)) {
        std::erase_if(wanted, [&](std::int32_t line) { return line > *last; });
    } else {
        require(outcome.result == 0, "a translation that fails names its line");
    }
    require(labelledLines(outcome.output) == wanted, "labels stand on the lines that jumps name");
}

// Checks each %line line of a -g output and gives back the output without
// them, and without what -g adds besides: a nop under a label of its own
// before each routine, and the runtime's clearing of the trap flag. Only
// the first directive names the input. The statement lines are those of
// the counted lines in order; fixed text stands for line 0, and a main INIT
// names its line again after the program header.
std::string checkedDirectives(std::string_view output, std::vector<std::int64_t>& statementLines) {
    constexpr std::string_view lead = "%line ", named = "+0 `in`", unnamed = "+0";
    std::string plain;
    bool first = true;
    bool afterFixedText = false;
    bool afterEntryLabel = false;
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        end = end == output.npos ? output.size() : end + 1;
        const std::string_view line = output.substr(at, end - at);
        at = end;
        if (afterEntryLabel) {
            require(line == "\tnop\n", "a routine's entry label stands on a nop");
            afterEntryLabel = false;
            continue;
        }
        if (line.starts_with("func_") && line.ends_with(".entry:\n")) {
            afterEntryLabel = true;
            continue;
        }
        if (line == "and dword [esp], ~0x100\n") continue;
        if (!line.starts_with(lead)) {
            plain += line;
            continue;
        }
        require(line.ends_with("\n"), "a directive ends with a line feed");
        const std::string_view rest = line.substr(lead.size(), line.size() - lead.size() - 1);
        const std::size_t plus = rest.find('+');
        require(plus != rest.npos && plus > 0 &&
                    rest.substr(0, plus).find_first_not_of("0123456789") == rest.npos,
                "a directive names a line number");
        require(rest.substr(plus) == (first ? named : unnamed), "the first directive alone names the input");
        first = false;
        const std::int64_t number = std::stoll(std::string(rest.substr(0, plus)));
        if (number == 0) {
            afterFixedText = true;
            continue;
        }
        const bool resumes = afterFixedText && !statementLines.empty() && statementLines.back() == number;
        if (!resumes) statementLines.push_back(number);
        afterFixedText = false;
    }
    return plain;
}

void checkDebugLines(std::string_view input, bool listing, std::int32_t target, const Outcome& outcome) {
    quelbrin::MemorySource source(input);
    const std::optional<Outcome> debug = translate(source, listing, target, 4096, nullptr, true);
    if (!debug) return;  // the directives took it past the limit
    require(debug->result == outcome.result && debug->console == outcome.console,
            "-g changes neither the result nor the console");
    std::vector<std::int64_t> statementLines;
    require(checkedDirectives(debug->output, statementLines) == outcome.output, "-g only adds directives");

    std::vector<std::int64_t> wanted;
    const std::optional<std::int32_t> last = failingLine(outcome.console);
    for (const ReadLine& line : readLines(input)) {
        if (last && static_cast<std::int32_t>(wanted.size()) == *last) break;
        if (isCounted(line.text)) wanted.push_back(line.fileLine);
    }
    require(statementLines == wanted, "each counted line names the line of the file it starts on");
}

std::string reportOf(quelbrin::WarnCheck& check) {
    quelbrin::MemorySink warningSink;
    quelbrin::Console warnings(warningSink);
    check.report(warnings);
    return warningSink.text();
}

void checkWarnings(std::string_view input, const Outcome& outcome) {
    // -warn translates every line afresh, so this also compares the lines
    // that the line memory writes with their fresh translation.
    quelbrin::WarnCheck check;
    quelbrin::MemorySource source(input);
    require(translate(source, false, quelbrin::targetLinux, 4096, &check) == outcome,
            "-warn changes neither the result, the output nor the console");
    const std::string report = reportOf(check);

    std::string_view text = report;
    bool afterWarning = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        require(end != text.npos, "-warn reports whole lines");
        const bool warning = text.starts_with("warning: ");
        require(warning || (afterWarning && text.starts_with("note: ")),
                "-warn reports warning lines, each followed by its notes");
        afterWarning = warning || afterWarning;
        text.remove_prefix(end + 1);
    }
}

// Whether `output` is what READ and WRITE print: prompts, and results each
// a decimal number and a line end.
bool onlyPromptsAndResults(std::string_view output, std::string_view lineEnd) {
    constexpr std::string_view prompt = "Enter number: ", result = "Result: ";
    while (!output.empty()) {
        if (output.starts_with(prompt)) {
            output.remove_prefix(prompt.size());
            continue;
        }
        if (!output.starts_with(result)) return false;
        output.remove_prefix(result.size());
        if (output.starts_with("-")) output.remove_prefix(1);
        const std::size_t digits = std::min(output.find_first_not_of("0123456789"), output.size());
        if (digits == 0 || !output.substr(digits).starts_with(lineEnd)) return false;
        output.remove_prefix(digits + lineEnd.size());
    }
    return true;
}

struct RunOutcome {
    int status;
    std::string output;
    std::string fault;  // what it says, with its statement
    std::uint64_t statementsRun;
    bool operator==(const RunOutcome&) const = default;
};

// Runs the program to its end, a fault or the step limit: all at once, with
// its straight runs fused, or a statement at a time, as -trace runs it.
RunOutcome runDecoded(const quelbrin::run::Program& program, std::string_view input, bool eachStatement) {
    constexpr std::uint64_t stepLimit = 20000;
    quelbrin::MemorySink outputSink;
    quelbrin::OutputWriter output(outputSink, 4096);
    quelbrin::MemorySource standardInput(input);
    quelbrin::run::MachineInput programInput(standardInput, &output);
    quelbrin::run::Machine machine(program, programInput, output);
    quelbrin::run::Stop stop = quelbrin::run::Stop::stepsDone;
    if (eachStatement) {
        while (stop == quelbrin::run::Stop::stepsDone && machine.statementsRun() < stepLimit) stop = machine.run({1});
    } else {
        stop = machine.run({stepLimit});
    }
    output.flush();
    require(stop == quelbrin::run::Stop::ended || stop == quelbrin::run::Stop::faulted ||
                (stop == quelbrin::run::Stop::stepsDone && machine.statementsRun() == stepLimit),
            "-run ends at JMP, at a fault or at the step limit");
    require(stop != quelbrin::run::Stop::faulted || !machine.fault().text.empty(), "a fault says what it is");
    const int status = stop == quelbrin::run::Stop::faulted ? 3 : stop == quelbrin::run::Stop::ended ? 0 : -1;
    const std::string fault = stop == quelbrin::run::Stop::faulted
                                  ? std::to_string(machine.fault().statement) + ": " + machine.fault().text
                                  : "";
    return {status, outputSink.text(), fault, machine.statementsRun()};
}

void checkRun(std::string_view input, const Outcome& translated) {
    for (const std::int32_t target : {quelbrin::targetLinux, quelbrin::targetWin32}) {
        quelbrin::MemorySource source(input);
        quelbrin::MemorySink refusals;
        quelbrin::Console report(refusals);
        report.useGnuForm("in", "");
        const std::optional<quelbrin::run::Program> program = quelbrin::run::decodeProgram(source, {target, true}, report);
        report.allSent();
        if (!program) {
            require(!refusals.text().empty(), "-run says why it does not run a program");
            continue;
        }
        require(translated.result == 0, "-run decodes only a program that translates");
        const RunOutcome fused = runDecoded(*program, input, false);
        require(onlyPromptsAndResults(fused.output, target == quelbrin::targetWin32 ? "\r\n" : "\n"),
                "-run prints prompts and results only");
        const RunOutcome plain = runDecoded(*program, input, true);
        require(fused == plain, "fused runs behave as their statements");
    }
}

// Without a known size the pre-scan keeps room for a jump to any line, a
// block of 256 MiB that the address sanitizer maps and poisons in full, some
// 60 ms a translation. So one input in 1024, picked by its bytes so that a
// reproducer picks itself again, is read with its size unknown, and the rest
// with it known as from a file.
bool readsWithSizeUnknown(std::string_view input) {
    return std::hash<std::string_view>{}(input) % 1024 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const ByteSet fromInput = inputBytes(input);
    const bool sizeKnown = !readsWithSizeUnknown(input);

    std::optional<Outcome> first;
    for (int options = 0; options < 4; ++options) {
        const bool listing = (options & 1) != 0;
        const std::int32_t target = (options & 2) != 0 ? quelbrin::targetWin32 : quelbrin::targetLinux;

        quelbrin::MemorySource whole(input);
        std::optional<Outcome> outcome = translate(whole, listing, target);
        if (!outcome) return -1;  // too large to keep; not added to the corpus
        checkOutcome(*outcome, fromInput);
        checkDebugLines(input, listing, target, *outcome);
        if (options == 0) {
            checkLabels(input, *outcome);
            checkWarnings(input, *outcome);
            checkRun(input, *outcome);
        }

        quelbrin::MemorySource again(input);
        require(translate(again, listing, target) == outcome, "the same input gives the same outcome");
        ChunkedSource chunked(input, sizeKnown, size + static_cast<std::size_t>(options));
        require(translate(chunked, listing, target, 61) == outcome,
                "short reads and a small output buffer give the same outcome");

        if (!first) {
            first = outcome;
        } else {
            require(outcome->result == first->result, "options do not change the result");
            require(outcome->console == first->console, "options do not change the console text");
        }
    }

    // A read error in either pass, halfway through the input.
    for (int pass = 0; pass < 2; ++pass) {
        ChunkedSource failing(input, sizeKnown, size, size / 2, pass);
        std::optional<Outcome> outcome = translate(failing, false, quelbrin::targetLinux);
        if (!outcome) continue;
        require(outcome->result == -1, "a read error fails the translation");
        require(!contains(outcome->output, quelbrin::text::runtimeTail), "a read error leaves no runtime tail");
    }
    return 0;
}
