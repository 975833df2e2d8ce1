#pragma once
// The -warn check. During one translation it is shown every label the pass
// places and every statement as it is translated; when the translation is
// done it prints, in line order, the faults that would make NASM fail or
// the program crash or mislead:
//   - symbols the output refers to and never defines (label_, func_, glob,
//     and the words LIT pushes), and numbers wider than 32 bits;
//   - in each part (the main program, each routine): stack depths that do
//     not agree along the paths from its first line, jumps that leave it, and
//     running off its end;
//   - frame cells outside the frame, parameters beyond what a caller pushed,
//     and scope words that are neither GLOBAL nor LOCAL;
//   - a JMP of the main program whose operand is not 0, which ends the
//     program instead of going to that line, and a division that stops the
//     program, by 0 or of -2147483648 by -1, where a straight run of lines
//     shows it;
//   - a local that some path in its routine reads before anything is
//     written to it, and a RET that a path of the main program reaches;
//   - a routine's result, a parameter it writes and never reads beyond
//     those it reads, that a call removes as an argument while words lie
//     below the arguments: at the PUSH that announced no new word, when
//     one did since the last CALL, else at the routine's STORE.
// A stack warning that shows right after a CALL gets a note on the CALL:
// what its routine takes and leaves. A line reached with two depths gets
// notes where each path went wrong: the jump that brings it, and the last
// statement on it that changed the depth.
// A line is judged when it is met wherever that can be done: the labels are
// known before the pass, the globals from line 1, the routines above. What
// cannot be judged yet is kept: the blocks of the part being read, and the
// jumps and calls to lines further down.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/jump_labels.hpp"
#include "driver/known_values.hpp"
#include "driver/part_walk.hpp"
#include "messages.hpp"
#include "statements/codes.hpp"
#include "statements/statements.hpp"

namespace quelbrin {

class WarnCheck {
public:
    // Before the pass: the lines that get labels.
    void useLabels(const JumpLabels& labels) { labels_ = &labels; }
    // The translation pass wrote "label_<line>:".
    void labelPlaced(std::int32_t line) { labelledLine_ = line; }
    // From now on the warnings name the words of a line as it was written,
    // not upper-cased as the output has them; -exe alone keeps the output's.
    void nameAsWritten() { namesAsWritten_ = true; }
    // The line about to be translated, as written.
    void keepWritten(std::string_view line) {
        if (namesAsWritten_) written_.assign(line);
    }
    // A statement whose template has run; its tokens are pieces of `line`.
    void translated(const Statement& statement, const context& state, std::string_view line);

    // After a translation that is done: prints the warnings, in line order,
    // first that there is no main program.
    void report(Console& console);
    // -exe, after a translation that is done, and after report() if that is
    // called: prints as errors, in the same order, what the assembler would
    // reject (no main program, and so no header; symbols never defined), and
    // whether there is any.
    bool reportUnassemblable(Console& console);

    // The bytes the check holds for the lines it has met.
    std::size_t keptBytes() const;

private:
    // In the order one line's warnings are printed.
    enum class Kind : std::uint8_t {
        stackUnderflow,
        stackMismatch,
        divisionStops,
        jumpLeaves,
        jumpEndsProgram,
        returnFromMain,
        runsOn,
        unknownScope,  // before the frame-cell warning it explains
        cellOutside,
        parameterBeyond,
        resultRemoved,
        earlyPush,
        localUnwritten,
        undefinedSymbol,
        numberTooWide,
    };
    struct Warning {
        std::int32_t line;
        Kind kind;
        std::uint8_t code = 0;     // the statement's, where the text names it
        std::uint8_t at = 0;       // the bytes of the line before the token it is about
        std::int32_t number = 0;   // a line, a cell, a routine or a dividend
        std::int32_t other = 0;    // a second line or a divisor
        std::int64_t first = 0;    // depths and parameters
        std::int64_t second = 0;
        std::string text = {};     // a symbol, a word or a number as written
        std::uint8_t otherAt = 0;  // the token of the second line
    };
    // A CALL whose routine is named by a plain number.
    struct CallSite {
        std::int32_t line = 0;
        std::uint8_t code = 0;
        std::uint8_t at = 0;  // its operand
        std::int32_t routine = 0;
        std::int64_t arguments = 0;
    };
    // A line right after a CALL where a stack fault could show first, and,
    // once one does, the note on that CALL.
    struct AfterCall {
        std::int32_t line;
        CallSite call;
        bool underflow = false;
    };
    // A jump past the end of its part: it leaves the part if the line it
    // names exists, which is known once the pass gets there.
    struct ForwardJump {
        std::int32_t target;
        std::int32_t line;
        std::int32_t partLine;
        std::uint8_t at;  // its operand
        bool operator>(const ForwardJump& other) const { return target > other.target; }
    };
    // A call of a line further down: defined if that line opens a routine.
    struct ForwardCall {
        std::int32_t routine;
        std::int32_t line;
        std::uint8_t at;  // its operand
        bool operator>(const ForwardCall& other) const { return routine > other.routine; }
    };
    // A reachable call of a routine further down, whose parameters are known
    // once that routine's part has been walked.
    struct WaitingCall {
        PartWalk::ReachedCall call;
        bool operator>(const WaitingCall& other) const { return call.routine > other.call.routine; }
    };
    struct Routine {
        std::int32_t line;
        std::optional<std::int64_t> deepestParameter;  // once its part is walked
        // Its result: the p of the shallowest parameter -p it writes and
        // never reads, deeper than all it reads (0 for none); where it is
        // first written; and whether a call was warned about it.
        std::int32_t result = 0;
        std::int32_t resultLine = 0;
        std::uint8_t resultAt = 0;
        bool resultWarned = false;
    };
    // A PUSH that announced no word since the PUSH before it, and the CALL
    // that took it.
    struct EarlyPush {
        std::int32_t callLine;
        std::int32_t line;
        std::uint8_t code;
        std::uint8_t at;
    };
    // The PUSHes since the last CALL, as far as they tell of one that is early.
    struct Pushes {
        std::size_t block = 0;  // of the last one; 0 for none
        std::int64_t depth = 0;
        std::int32_t earlyLine = 0;
        std::uint8_t earlyCode = 0;
        std::uint8_t earlyAt = 0;
    };
    // A note on a path to a line reached with two depths, printed after the
    // warning at `warningLine`.
    struct PathNote {
        std::int32_t warningLine;
        std::int32_t line;
        std::uint8_t at;
        bool jump;  // else the last change of the depth
        std::int64_t depth;
    };
    // What the rest of the check needs of a statement once its text is judged.
    struct LineFacts {
        // The frame cell the statement reads or writes, the global it names,
        // the labelled line a jump goes to or the routine a CALL names (0
        // when the global, label or routine cannot be defined), an INIT's
        // count, or a LIT's number when `known`; else 0.
        std::int32_t operand = 0;
        std::uint8_t code = 0;
        bool global = false;  // a variable statement with scope GLOBAL
        bool known = false;
        // Where the mnemonic and the token `operand` comes from start in the line.
        std::uint8_t mnemonicAt = 0;
        std::uint8_t operandAt = 0;
    };

    // What a row asks of the check on every line, read from `codes` once.
    enum class LineKind : std::uint8_t { plain, cell, call, branch, opensPart };
    struct LineRule {
        std::int8_t needs;
        std::int8_t leaves;
        LineKind kind;
        Operation operation;
        bool endsRun;  // the next line can only be reached by a jump
        CellUse cell;
        bool takesAddress;  // of its variable
    };
    static constexpr auto lineRules = [] {
        std::array<LineRule, codes.size()> rules{};
        for (std::size_t code = 0; code < codes.size(); ++code) {
            const Code& row = codes[code];
            LineKind kind = LineKind::plain;
            if (row.part == PartStart::opensPart) {
                kind = LineKind::opensPart;
            } else if (row.stack.removesArguments) {
                kind = LineKind::call;
            } else if (row.flow != Flow::fallsThrough) {
                kind = LineKind::branch;
            } else if (row.names == Names::frameCell || row.names == Names::variable) {
                kind = LineKind::cell;  // unless the scope is GLOBAL
            }
            const bool endsRun = row.flow == Flow::ends || row.flow == Flow::toTargetInRoutine;
            rules[code] = {row.stack.needs, row.stack.leaves, kind,    row.operation,
                           endsRun,         row.cell,         row.names == Names::variableAddress};
        }
        return rules;
    }();

    // Every line comes here. Most lines only add to the part's block, and
    // maybe touch a cell inside the frame; they take the inline path.
    void take(std::int32_t line, const LineFacts& facts, const context& state) {
        const LineRule rule = lineRules[facts.code];
        if (rule.kind > LineKind::cell || line >= nextStop_) {
            takeLine(line, facts, state);
            return;
        }
        lastLine_ = line;
        lastAt_ = facts.mnemonicAt;
        part_.add(line, facts.code, rule.needs, rule.leaves, labelledLine_ == line, facts.mnemonicAt);
        followValues(line, rule, facts);
        if (state.argBytes != argBytes_) pushed(line, facts.code, facts.mnemonicAt);
        argBytes_ = state.argBytes;
        touchFrame(line, rule, facts);
    }
    void pushed(std::int32_t line, std::uint8_t code, std::uint8_t at);
    void takeLine(std::int32_t line, const LineFacts& facts, const context& state);
    void touchFrame(std::int32_t line, const LineRule& rule, const LineFacts& facts) {
        if (facts.global) return;
        if (rule.kind == LineKind::cell) frameCell(line, facts.operand, facts.operandAt, rule.cell);
        if (rule.takesAddress && facts.operand <= frameCells_) part_.addressTaken(facts.operand);
    }
    // Locals 1 to frameCells_ are in the frame; parameters are judged at the calls.
    void frameCell(std::int32_t line, std::int32_t cell, std::uint8_t at, CellUse use) {
        if (cell >= 1 && cell <= frameCells_) {
            part_.local(line, at, cell, use);
            return;
        }
        if (cell <= -2 && partLine_ != 1) {
            part_.parameter(-static_cast<std::int64_t>(cell));
            parameterUse(line, at, cell, use);
            return;
        }
        warn({.line = line, .kind = Kind::cellOutside, .at = at, .number = cell});
    }
    void parameterUse(std::int32_t line, std::uint8_t at, std::int32_t cell, CellUse use);
    void keepResult(Routine& routine) const;
    void judgeResult(const PartWalk::ReachedCall& call);
    void followValues(std::int32_t line, const LineRule& rule, const LineFacts& facts);
    KnownValues::Known combine(std::int32_t line, const LineFacts& facts, Operation operation, KnownValues::Known a,
                              KnownValues::Known b);
    void updateNextStop();
    void judgeText(const Statement& statement, const context& state, std::string_view lineText, LineFacts& facts);
    void openPart(std::int32_t line, bool init, std::int32_t frameCells);
    void closePart(std::int32_t nextRoutine);
    std::int32_t jumpTarget(std::int32_t line, std::int32_t target, std::uint8_t at);
    void reachJumps(std::int32_t line);
    void takeCall(const CallSite& call);
    void judgeCall(const PartWalk::ReachedCall& call, std::int64_t deepestParameter);
    void undefinedRoutine(std::int32_t line, std::int32_t routine, std::uint8_t at);
    const Routine* routineAt(std::int32_t line) const;
    void warn(Warning warning) { warnings_.push_back(std::move(warning)); }
    // `token`, a piece of the upper-cased `line`, as the line was written.
    std::string asWritten(std::string_view line, std::string_view token) const;
    // Once the pass is done: judges what waited for the end, and puts the
    // warnings in line order. Nothing is left for a second call to do.
    void settle();
    void print(const Warning& warning, Console& console) const;
    void printNote(const AfterCall& note, Console& console) const;
    void notePaths(const PartWalk::StackFault& fault);

    const JumpLabels* labels_ = nullptr;
    bool namesAsWritten_ = false;
    std::string written_;  // the line being translated, as written
    std::int32_t labelledLine_ = 0;
    std::int32_t argBytes_ = 0;  // announced by PUSH before the current statement

    bool hasMain_ = false;
    bool partOpen_ = false;
    bool partOpenedByInit_ = false;
    std::int32_t partLine_ = 0;    // the part's first line: 1 for the main program
    std::int32_t frameCells_ = 0;  // the routine's locals; none in the main program
    std::int32_t lastLine_ = 0;
    std::uint8_t lastAt_ = 0;  // its mnemonic
    // The first line that needs more than the inline path: before the first
    // part opens, the line after a CALL, the nearest line a jump past its
    // part names afterwards.
    std::int32_t nextStop_ = std::numeric_limits<std::int32_t>::min();
    PartWalk part_;
    KnownValues values_;
    bool runEnded_ = false;  // by the line before
    std::vector<Warning> heldWarnings_;  // the part's, until a path reaches them
    CallSite lastCall_;
    std::vector<AfterCall> afterCalls_;  // the part's
    std::vector<AfterCall> callNotes_;   // in line order
    std::vector<PathNote> pathNotes_;    // in the order of their warnings' lines
    Pushes pushes_;
    std::vector<EarlyPush> earlyPushes_;  // in line order
    // The part's parameters -2 to -65 it writes and reads (bit p - 2), and
    // where each written one is first written.
    std::uint64_t parametersWritten_ = 0;
    std::uint64_t parametersRead_ = 0;
    std::array<std::pair<std::int32_t, std::uint8_t>, 64> firstWrites_{};

    std::vector<Routine> routines_;
    std::vector<ForwardJump> forwardJumps_;    // heaps, nearest first
    std::vector<ForwardCall> forwardCalls_;
    std::vector<WaitingCall> waitingCalls_;
    std::vector<Warning> warnings_;
};

}  // namespace quelbrin
