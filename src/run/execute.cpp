/*
 * Interprets a decoded program on a simulated 32-bit stack whose words, globals and return
 * addresses carry native-looking addresses. execute builds a Machine and picks one of four forms
 * of its loop, with or without a trace and a step limit. The loop keeps the registers in locals,
 * checks each pop, frame cell and pointer before using it, and returns a status. Without a trace
 * it runs fused instructions, and falls back to the plain ones when a fused check fails, so that a
 * fault names the exact statement. Growing the stack moves its storage, so pointers into it must
 * be taken afterwards.
 */
#include "run/execute.hpp"

#include "run/frame_cells.hpp"
#include "run/fuse.hpp"
#include "statements/word_rules.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace quelbrin::run {

namespace {

// The native layout's addresses: stack word i (from the first, which the C
// runtime pushed) at stackTop - 4(i + 1), growing down; glob k at
// globalBase + 4(k - 1); statement i's code at codeBase + 16i.
constexpr std::uint32_t stackTop = 0xFFFFE000u;
// Both regions must stay apart from the stack's addresses, because wordAt tells globals from stack
// words by the address alone.
constexpr std::uint32_t globalBase = 0x0804C000u;
constexpr std::uint32_t codeBase = 0x08049000u;
constexpr std::uint32_t runtimeReturn = 0xF7C21519u;  // where main returns to
constexpr std::uint32_t stackLimitWords = 8u * 1024 * 1024 / 4;
constexpr std::uint32_t firstStackWords = 4096;

constexpr std::string_view prompt = "Enter number: ";
constexpr std::string_view resultStart = "Result: ";
constexpr std::string_view stackExceeded = "the stack exceeds 8 MiB";
// The trace indents two blanks per call up to this depth, and beyond it
// names the depth, so that a deep recursion's lines stay short.
constexpr std::size_t deepestIndented = 40;

// "1 word", "2 words"
std::string counted(std::int64_t count, std::string_view thing) {
    return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

// A call in progress.
struct Frame {
    // Frames live outside the simulated stack: RET restores from here and does not read the link
    // words that the CALL wrote there.
    std::int32_t callAt;     // the CALL
    std::int32_t routine;    // its INIT
    std::int32_t removes;    // the words the CALL removes after the call
    std::uint32_t callerBp;  // the caller's registers
    std::uint32_t callerFloor;
    std::uint32_t callerCellLow;
};

// Word 0 is at 0xFFFFDFFC and word 1 at 0xFFFFDFF8; wordAt does the reverse and has to change
// along with this.
std::uint32_t addressOfWord(std::uint32_t index) { return stackTop - 4 * (index + 1); }

// The machine between statements. The running loop keeps the registers in
// locals and stores them here before anything that reads them.
class Machine {
public:
    Machine(const Program& program, ProgramInput& input, OutputWriter& output, Console& console,
            const ExecuteRequest& request)
        : program_(program), input_(input), output_(output), console_(console), request_(request),
          globals_(static_cast<std::size_t>(program.globals), 0), stack_(firstStackWords, 0) {
        // A trace shows each statement, so nothing is fused then, and the empty list makes run
        // take the plain code.
        if (!request.trace) fused_ = fuseStraightRuns(program.code);
    }

    template <bool tracing, bool limited>
    int run();

private:
    // Stack pointer sp: the number of words on the stack. Frame pointer bp:
    // the words below ebp, so that frame cell n is word bp + n - 1. The
    // running part may pop down to floor; parameters lie from cellLow up.
    std::uint32_t sp_ = 1;
    // Between statements cellLow_ <= bp_ <= floor_ <= sp_ holds. The unsigned sp - floor in the
    // pop checks depends on it, as it would wrap to a huge count otherwise.
    std::uint32_t bp_ = 1;
    std::uint32_t floor_ = 1;
    std::uint32_t cellLow_ = 1;

    // Each of these prints its message and returns the status that run passes on. cellFault and
    // popFault read the registers from the members, so run must store its locals first; fault
    // itself needs only the frames.
    [[gnu::cold, gnu::noinline]] int fault(std::int32_t at, std::string_view text);
    [[gnu::cold, gnu::noinline]] int cellFault(std::int32_t at, std::int32_t cell, bool writing);
    [[gnu::cold, gnu::noinline]] int popFault(std::int32_t at, std::int64_t needs);
    [[gnu::cold, gnu::noinline]] int divideFault(std::int32_t at, std::int32_t a, std::int32_t b);
    [[gnu::cold, gnu::noinline]] int addressFault(std::int32_t at, std::uint32_t address);
    [[gnu::cold, gnu::noinline]] int runsOnFault(std::int32_t at);
    // Room for `words` more; false past the limit.
    [[gnu::noinline]] bool grow(std::uint64_t words);
    bool hasRoom(std::uint64_t words) const { return sp_ + words <= stack_.size(); }

    // The word at `address`, or null when it is no global and no live stack
    // word (or, for writing, a saved ebp or return address).
    std::uint32_t* wordAt(std::uint32_t address, bool writing);
    bool isLinkWord(std::uint32_t index) const;

    void write(std::int32_t value);
    std::int32_t read();
    // False once the trace can no longer be written.
    bool traceStatement(std::int32_t at);
    std::string routineName(std::int32_t routine) const {
        return "the routine of line " + std::to_string(program_.places[static_cast<std::size_t>(routine)].line);
    }
    std::string partName() const {
        return calls_ == 0 ? std::string("the main program") : routineName(frames_[calls_ - 1].routine);
    }

    const Program& program_;
    ProgramInput& input_;
    OutputWriter& output_;
    Console& console_;
    const ExecuteRequest& request_;
    std::vector<std::uint32_t> globals_;
    std::vector<std::uint32_t> stack_;
    // The calls in progress, the first calls_ of frames_: a vector's
    // push_back was a fifth of a run of calls.
    std::vector<Frame> frames_;
    std::size_t calls_ = 0;
    std::vector<Instruction> fused_;  // empty with -trace
};

// What a comparison leaves.
template <rules::Relation relation>
std::int32_t compared(std::int32_t a, std::int32_t b) {
    return rules::comparisonResult(rules::relationHolds(relation, a, b));
}

// Whether a fused comparison's relation holds between a and b.
bool holds(std::uint8_t relation, std::int32_t a, std::int32_t b) {
    // The shift is 0 for less, 1 for equal and 2 for greater, so `relation` holds one bit for each
    // outcome. With relation 6 (equal or greater), 5 against 3 shifts by 2 and gives 1, while 1
    // against 3 shifts by 0 and gives 0.
    return ((relation >> ((a > b) - (a < b) + 1)) & 1) != 0;
}

// Doubles the stack, or takes what is needed if that is more, up to the limit: a full 4096 words
// become 8192. The words may move, so every pointer or reference into the stack is stale
// afterwards. Reads sp_, which must be current.
bool Machine::grow(std::uint64_t words) {
    const std::uint64_t needed = sp_ + words;
    if (needed > stackLimitWords) return false;
    const std::uint64_t doubled = std::uint64_t{stack_.size()} * 2;
    stack_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max(doubled, needed), stackLimitWords)), 0);
    return true;
}

bool Machine::isLinkWord(std::uint32_t index) const {
    if (index < 2) return true;  // main's return address and saved ebp
    // Each call's two link words lie just below the ebp of its routine.
    auto above = [&](std::size_t frame) {
        // A frame stores its caller's ebp, not its routine's. The routine's own is therefore found
        // in the next inner frame, or in bp_ for the innermost one.
        return frame + 1 < calls_ ? frames_[frame + 1].callerBp : bp_;
    };
    for (std::size_t frame = calls_; frame-- > 0;) {
        const std::uint32_t routineBp = above(frame);
        if (index + 2 == routineBp || index + 1 == routineBp) return true;
        // Outer routines have still lower frames, so once a frame lies wholly below the word no
        // further one can match.
        if (routineBp < index) break;
    }
    return false;
}

std::uint32_t* Machine::wordAt(std::uint32_t address, bool writing) {
    // Unsigned subtraction makes an address below globalBase a huge offset, so the one comparison
    // with the size covers both ends.
    const std::uint32_t offset = address - globalBase;
    if (offset % 4 == 0 && offset / 4 < globals_.size()) return &globals_[offset / 4];
    const std::uint32_t below = stackTop - address;
    if (below % 4 != 0 || below == 0) return nullptr;
    // Address 0xFFFFDFF8 is 8 below stackTop and gives index 1. An address above stackTop wraps to
    // an index far past sp_ and is turned down by the next test.
    const std::uint32_t index = below / 4 - 1;
    // Link words may be read through a pointer but not written, which keeps them in agreement with
    // the frames RET restores from.
    if (index >= sp_ || (writing && isLinkWord(index))) return nullptr;
    return &stack_[index];
}

void Machine::write(std::int32_t value) {
    output_ << resultStart << value << (program_.target == targetWin32 ? std::string_view("\r\n") : "\n");
    if (request_.outputByLine) output_.flush();
}

std::int32_t Machine::read() {
    output_ << prompt;
    return readNumber(input_, program_.target);
}

bool Machine::traceStatement(std::int32_t at) {
    OutputWriter& trace = *request_.trace;
    for (std::size_t depth = 0; depth < std::min(calls_, deepestIndented); ++depth) trace << "  ";
    if (calls_ > deepestIndented) trace << "[depth " << static_cast<std::int64_t>(calls_) << "] ";
    const auto index = static_cast<std::size_t>(at);
    // Reads the offset after this statement's, which exists for the last statement because
    // decoding adds a closing one.
    const std::string_view text(program_.lines.data() + program_.offsets[index],
                                program_.offsets[index + 1] - program_.offsets[index]);
    trace << program_.places[index].line << ": " << echoed(text) << "  [";
    // Shows at most the top four words that the running part has pushed: with sp 10 and floor 3,
    // words 6 to 9. Its cells and link words lie below floor and are left out.
    const std::uint32_t shown = std::min<std::uint32_t>(sp_ - std::min(floor_, sp_), 4);
    for (std::uint32_t word = sp_ - shown; word < sp_; ++word) {
        if (word != sp_ - shown) trace << " ";
        trace << static_cast<std::int32_t>(stack_[word]);
    }
    trace << "]\n";
    // Flushing per line finds a lost trace at once; otherwise the writer's failure state tells of
    // it.
    return request_.traceByLine ? trace.flush() : !trace.failed();
}

int Machine::fault(std::int32_t at, std::string_view text) {
    // What the program and the trace have written goes out first, so the message comes after it.
    output_.flush();
    if (request_.trace) request_.trace->flush();
    const Place place = program_.places[static_cast<std::size_t>(at)];
    console_.errorAt(place.line, place.column, text);
    // A runaway recursion shows its innermost and outermost calls.
    constexpr std::size_t shownAtEachEnd = 10;
    const std::size_t calls = calls_;
    for (std::size_t shown = 0; shown < calls; ++shown) {
        if (shown == shownAtEachEnd && calls > 2 * shownAtEachEnd) {
            console_.callsNotShown(static_cast<std::int64_t>(calls - 2 * shownAtEachEnd));
            // With 50 calls, the ten innermost are listed, 30 are reported as not shown, and the
            // count resumes at 40 for the ten outermost.
            shown = calls - shownAtEachEnd;
        }
        const Place call = program_.places[static_cast<std::size_t>(frames_[calls - 1 - shown].callAt)];
        console_.calledFrom(call.line, call.column);
    }
    return exitFaulted;
}

int Machine::cellFault(std::int32_t at, std::int32_t cell, bool writing) {
    const std::string name = "frame cell " + std::to_string(cell);
    if (calls_ == 0) return fault(at, name + " is used, but the main program has no frame cells");
    if (writing && (cell == 0 || cell == -1)) {
        return fault(at, name + (cell == 0 ? " holds the saved ebp" : " holds the return address") +
                             " and is never written");
    }
    // The cells lie between bp_ and floor_, so their difference is the number the INIT reserved.
    if (cell >= 1) return fault(at, name + " is not live: " + partName() + " reserves " + counted(floor_ - bp_, "cell"));
    // Parameters fill the words from cellLow_ up to the return address at bp_ - 2. With cellLow_ 2
    // and bp_ 6 the caller pushed two words, cells -3 and -2.
    return fault(at, "parameter " + std::to_string(cell) + " is not live: the caller pushed " + counted(bp_ - 2 - cellLow_, "word"));
}

int Machine::popFault(std::int32_t at, std::int64_t needs) {
    // Counts from floor_, so the caller's words and the routine's own cells are not taken for
    // pushed ones.
    return fault(at, "pops " + counted(needs, "word") + ", but " + partName() + " has pushed " + std::to_string(sp_ - floor_));
}

int Machine::divideFault(std::int32_t at, std::int32_t a, std::int32_t b) {
    if (b == 0) return fault(at, "division by 0");
    return fault(at, "the quotient of " + std::to_string(a) + " / " + std::to_string(b) + " does not fit in 32 bits");
}

int Machine::addressFault(std::int32_t at, std::uint32_t address) {
    return fault(at, "address " + std::to_string(address) + " is no global and no live stack word");
}

// A statement that is not the next one of its part: the routine INIT that
// only a CALL enters, and the end of the program.
int Machine::runsOnFault(std::int32_t at) {
    if (program_.code[static_cast<std::size_t>(at)].op == Op::pastEnd) {
        return fault(at, partName() + " runs past the last statement");
    }
    return fault(at, partName() + " runs into " + routineName(at) + " without a CALL");
}

template <bool tracing, bool limited>
int Machine::run() {
    const Instruction* const plain = program_.code.data();
    // Both lists must use the same indexes: pc, the places and the jump targets stay valid when a
    // failed fused check switches `code` to the plain list. The switch lasts for the rest of the
    // run.
    const Instruction* code = fused_.empty() ? plain : fused_.data();
    std::uint32_t* words = stack_.data();
    std::size_t capacity = stack_.size();
    std::uint32_t* const globals = globals_.data();
    std::uint32_t sp = sp_, bp = bp_, floor = floor_, cellLow = cellLow_;
    std::uint64_t steps = 0;
    std::int32_t pc = 0;
    // This word is already counted by the initial sp of 1, so the first push lands on word 1.
    words[0] = runtimeReturn;

    // Stores the registers for what reads them from the machine. Macros,
    // not lambdas: a lambda that took the registers by reference and was
    // not inlined would keep them in memory throughout the loop.
#define QUELBRIN_SYNC() (sp_ = sp, bp_ = bp, floor_ = floor, cellLow_ = cellLow)
    // Room for `count` more words, the stack grown if need be.
#define QUELBRIN_ROOM(count) \
    (QUELBRIN_SYNC(), hasRoom(count) || grow(count) ? (words = stack_.data(), true) : false)
// Tests before anything is popped, so that a fault reports the stack as the statement found it.
// The words below floor belong to the caller or the cells and cannot be popped.
#define QUELBRIN_NEEDS(count)                                        \
    if (sp - floor < (count)) {                                      \
        QUELBRIN_SYNC();                                                      \
        return popFault(pc, count);                                  \
    }
// The usual push costs one comparison with the local capacity. Only when the stack is full are the
// registers stored and the stack grown, after which `words` and `capacity` are both reloaded.
#define QUELBRIN_PUSHES()                                                       \
    if (sp >= capacity && !(QUELBRIN_ROOM(1) && (capacity = stack_.size()))) {                                      \
        return fault(pc, stackExceeded);      \
    }
// Leaves cellWord referring into the stack, so a handler that also pushes must make room first, or
// growth would leave the reference dangling. The index is computed in 64 bits because parameters
// have negative cell numbers.
#define QUELBRIN_CELL(cell, writing)                                    \
    if (!cellIsLive(cell, writing, calls_ != 0, bp, floor, cellLow)) {  \
        QUELBRIN_SYNC();                                                \
        return cellFault(pc, cell, writing);                            \
    }                                                                   \
    std::uint32_t& cellWord = words[std::int64_t{bp} + (cell) - 1];
// A fused run whose check fails runs again as the statements it stands for.
#define QUELBRIN_UNFUSED_UNLESS(condition) \
    if (!(condition)) {                    \
        code = plain;                      \
        QUELBRIN_DISPATCH();               \
    }
// Like the plain cell check, but a cell that is not live sends the statement back to the plain
// code, which then reports the fault where it happens.
#define QUELBRIN_FUSED_CELL(cell, writing)                                        \
    QUELBRIN_UNFUSED_UNLESS(cellIsLive(cell, writing, calls_ != 0, bp, floor, cellLow)); \
    std::uint32_t& cellWord = words[std::int64_t{bp} + (cell) - 1];
// Stores the registers first because wordAt judges the address by sp_ and, for a write, by bp_.
#define QUELBRIN_POINTER(address, writing, into)               \
    QUELBRIN_SYNC();                                                    \
    std::uint32_t* into = wordAt(address, writing);            \
    if (!(into)) return addressFault(pc, address);

    // Each instruction ends by jumping to the next one's code through this
    // table, in Op's order: one indirect jump per instruction, which the
    // processor predicts far better than a switch's single one. Op's own
    // list makes it, with a label op_NAME for each.
#define QUELBRIN_HANDLER(name) &&op_##name,
    static const void* const handlers[] = {QUELBRIN_RUN_OPS(QUELBRIN_HANDLER)};
#undef QUELBRIN_HANDLER
    const Instruction* in = nullptr;
    std::int32_t next = 0;
// Sets next ahead of the handler, so a handler assigns it only to jump; length takes a fused run
// past the statements it stands for. A step is one dispatch, so a fused run counts once, as does a
// CALL with its INIT. With a limit of 3 the fourth dispatch returns before its instruction runs.
#define QUELBRIN_DISPATCH()                                                         \
    do {                                                                            \
        if constexpr (limited) {                                                    \
            if (++steps > request_.stepLimit) return stepLimitReached;              \
        }                                                                           \
        in = &code[pc];                                                             \
        next = pc + in->length;                                                     \
        goto* handlers[static_cast<std::size_t>(in->op)];                           \
    } while (false)
// The statement is done: traced, and the next one run.
#define QUELBRIN_FINISH()              \
    do {                               \
        if constexpr (tracing) {       \
            QUELBRIN_SYNC();           \
            if (!traceStatement(pc)) return traceLost; \
        }                              \
        pc = next;                     \
        QUELBRIN_DISPATCH();           \
    } while (false)
    QUELBRIN_DISPATCH();
    op_nothing: QUELBRIN_FINISH();
    // add, sub, imul and the comparisons: two words in, one out.
#define QUELBRIN_TWO_WORDS(op, rule)                                                                    \
    op_##op:                                                                                          \
        QUELBRIN_NEEDS(2);                                                                            \
        words[sp - 2] = static_cast<std::uint32_t>(                                                   \
            rule(static_cast<std::int32_t>(words[sp - 2]), static_cast<std::int32_t>(words[sp - 1]))); \
        --sp;                                                                                         \
        QUELBRIN_FINISH();
    // The word pushed first is the left operand: 7 and then 3 subtract to 4, which takes the place
    // of the 7 while sp drops by one.
    QUELBRIN_TWO_WORDS(add, rules::wrappingSum)
    QUELBRIN_TWO_WORDS(subtract, rules::wrappingDifference)
    QUELBRIN_TWO_WORDS(multiply, rules::wrappingProduct)
    QUELBRIN_TWO_WORDS(equal, compared<rules::Relation::equal>)
    QUELBRIN_TWO_WORDS(greater, compared<rules::Relation::greater>)
    QUELBRIN_TWO_WORDS(less, compared<rules::Relation::less>)
    QUELBRIN_TWO_WORDS(greaterOrEqual, compared<rules::Relation::greaterOrEqual>)
    QUELBRIN_TWO_WORDS(lessOrEqual, compared<rules::Relation::lessOrEqual>)
    QUELBRIN_TWO_WORDS(notEqual, compared<rules::Relation::notEqual>)
#undef QUELBRIN_TWO_WORDS
    op_divide:
    op_modulo: {
        QUELBRIN_NEEDS(2);
        const auto a = static_cast<std::int32_t>(words[sp - 2]);
        const auto b = static_cast<std::int32_t>(words[sp - 1]);
        // Tested for modulo as well as for division: besides a divisor of 0 there is -2147483648 /
        // -1, whose quotient 2147483648 is one more than 32 bits hold.
        if (rules::divisionFaults(a, b)) {
            QUELBRIN_SYNC();
            return divideFault(pc, a, b);
        }
        words[sp - 2] = static_cast<std::uint32_t>(in->op == Op::divide ? rules::quotient(a, b) : rules::remainder(a, b));
        --sp;
        QUELBRIN_FINISH();
    }
    op_literal:
        QUELBRIN_PUSHES();
        words[sp++] = static_cast<std::uint32_t>(in->operand);
        QUELBRIN_FINISH();
    op_loadGlobal:
        QUELBRIN_PUSHES();
        // Global operands are used as indexes without a check here, so decoding must keep them
        // below the number of globals.
        words[sp++] = globals[in->operand];
        QUELBRIN_FINISH();
    op_storeGlobal:
        QUELBRIN_NEEDS(1);
        globals[in->operand] = words[--sp];
        QUELBRIN_FINISH();
    op_addressOfGlobal:
        QUELBRIN_PUSHES();
        // The address wordAt maps back to the same global: index 2 becomes 0x0804C008.
        words[sp++] = globalBase + 4 * static_cast<std::uint32_t>(in->operand);
        QUELBRIN_FINISH();
    op_readGlobal: {
        QUELBRIN_SYNC();
        const std::int32_t value = read();
        globals[in->operand] = static_cast<std::uint32_t>(value);
        QUELBRIN_FINISH();
    }
    op_writeGlobal:
        write(static_cast<std::int32_t>(globals[in->operand]));
        QUELBRIN_FINISH();
    op_loadCell: {
        // Room is made before the cell is looked up, since growing the stack would move the word
        // cellWord refers to.
        QUELBRIN_PUSHES();
        QUELBRIN_CELL(in->operand, false);
        words[sp++] = cellWord;
        QUELBRIN_FINISH();
    }
    op_storeCell: {
        QUELBRIN_NEEDS(1);
        QUELBRIN_CELL(in->operand, true);
        cellWord = words[--sp];
        QUELBRIN_FINISH();
    }
    op_addressOfCell:
        QUELBRIN_PUSHES();
        // Computes the address without asking whether the cell is live; that is judged when the
        // address is used. With bp 6, cell 1 gives the address of word 6, and cell -2 that of word
        // 3.
        words[sp++] = addressOfWord(bp - 1) - 4 * static_cast<std::uint32_t>(in->operand);
        QUELBRIN_FINISH();
    op_readCell: {
        QUELBRIN_SYNC();
        // The number is read before the cell is checked, so a fault here comes after the prompt
        // was written and the input consumed.
        const std::int32_t value = read();
        QUELBRIN_CELL(in->operand, true);
        cellWord = static_cast<std::uint32_t>(value);
        QUELBRIN_FINISH();
    }
    op_writeCell: {
        QUELBRIN_CELL(in->operand, false);
        write(static_cast<std::int32_t>(cellWord));
        QUELBRIN_FINISH();
    }
    op_loadIndirect: {
        QUELBRIN_PUSHES();
        QUELBRIN_CELL(in->operand, false);
        QUELBRIN_POINTER(cellWord, false, word);
        words[sp++] = *word;
        QUELBRIN_FINISH();
    }
    op_storeIndirect: {
        QUELBRIN_NEEDS(1);
        QUELBRIN_CELL(in->operand, false);
        // The address is judged while the value to be stored is still on the stack, so sp_ counts
        // that word as live.
        QUELBRIN_POINTER(cellWord, true, word);
        *word = words[--sp];
        QUELBRIN_FINISH();
    }
    op_readIndirect: {
        QUELBRIN_SYNC();
        const std::int32_t value = read();
        QUELBRIN_CELL(in->operand, false);
        QUELBRIN_POINTER(cellWord, true, word);
        *word = static_cast<std::uint32_t>(value);
        QUELBRIN_FINISH();
    }
    op_writeIndirect: {
        QUELBRIN_CELL(in->operand, false);
        QUELBRIN_POINTER(cellWord, false, word);
        write(static_cast<std::int32_t>(*word));
        QUELBRIN_FINISH();
    }
    // The operand is a statement number from 1 and pc an index from 0: a jump to 7 continues at
    // index 6.
    op_jump: next = in->operand - 1; QUELBRIN_FINISH();
    op_jumpIfZero:
        QUELBRIN_NEEDS(1);
        // The word is popped whether or not the jump is taken.
        if (words[--sp] == 0) next = in->operand - 1;
        QUELBRIN_FINISH();
    op_enterMain:
        QUELBRIN_PUSHES();
        // Saves the runtime's ebp, as a routine's entry does. From sp 1 it fills word 1 and sets
        // all four registers to 2, so the two words below can no longer be popped.
        words[sp] = addressOfWord(bp - 1);
        bp = floor = cellLow = ++sp;
        QUELBRIN_FINISH();
    op_call: {
        const std::int32_t routine = in->operand - 1;
        // The cell count comes from the INIT's own entry, so fusing has to leave that entry's
        // operand as it was.
        const std::int32_t cells = code[routine].operand;
        if (cells < 0) {
            QUELBRIN_SYNC();
            return fault(routine, "the routine reserves " + std::to_string(cells) + " frame cells");
        }
        // One check covers both link words and all the cells, so the writes below need none. With
        // sp 4090 and 10 cells, 4102 words exceed 4096 and the stack doubles.
        if (sp + 2 + static_cast<std::uint64_t>(cells) > capacity) {
            if (!QUELBRIN_ROOM(2 + static_cast<std::uint64_t>(cells))) return fault(pc, stackExceeded);
            capacity = stack_.size();
        }
        if constexpr (tracing) {
            QUELBRIN_SYNC();
            // The CALL is traced before its frame is added, so it shows at the caller's depth; the
            // INIT is traced after, one level deeper.
            if (!traceStatement(pc)) return traceLost;
        }
        if (calls_ == frames_.size()) frames_.resize(2 * calls_ + 16);
        // The frame must be filled before bp, floor and cellLow are overwritten, as RET has no
        // other copy of them.
        frames_[calls_++] = {pc, routine, in->second, bp, floor, cellLow};
        // Lets a program that reads its return address see a native-looking value: next 5 gives
        // 0x08049050.
        words[sp] = codeBase + 16 * static_cast<std::uint32_t>(next);
        words[sp + 1] = addressOfWord(bp - 1);
        // The caller's pushed words, from its floor up, become the parameters. This has to come
        // before floor is set to the routine's own.
        cellLow = floor;
        bp = sp + 2;
        floor = bp + static_cast<std::uint32_t>(cells);
        // Cells start at 0; the words may still hold values from earlier pushes and calls.
        std::fill(words + bp, words + floor, 0u);
        sp = floor;
        pc = routine;
        if constexpr (tracing) {
            QUELBRIN_SYNC();
            if (!traceStatement(pc)) return traceLost;
        }
        // The INIT's work is done above, so running starts after it. Its own handler is reached
        // only without a CALL and reports a fault.
        pc = routine + 1;
        QUELBRIN_DISPATCH();
    }
    op_ret: {
        if (calls_ == 0) {
            QUELBRIN_SYNC();
            return fault(pc, "RET in the main program returns to the C runtime with no status");
        }
        const Frame frame = frames_[--calls_];
        // Drops the cells, both link words and whatever the routine left pushed, which puts sp
        // back where it was before the CALL.
        sp = bp - 2;
        bp = frame.callerBp;
        floor = frame.callerFloor;
        cellLow = frame.callerCellLow;
        const std::int32_t removes = frame.removes;
        // The caller's registers are back and its frame is popped by now, so the message names the
        // caller and counts its words. A CALL that removes 2 words where the caller has pushed 1
        // faults at the CALL, not at the RET.
        if (sp - floor < static_cast<std::uint32_t>(removes)) {
            QUELBRIN_SYNC();
            return fault(frame.callAt, "CALL removes " + counted(removes, "word") + " after the call, but " +
                                           partName() + " has pushed " + std::to_string(sp - floor));
        }
        sp -= static_cast<std::uint32_t>(removes);
        if constexpr (tracing) {
            QUELBRIN_SYNC();
            ++calls_;  // the RET is traced at its routine's depth
            const bool traced = traceStatement(pc);
            --calls_;
            if (!traced) return traceLost;
        }
        pc = frame.callAt + 1;
        QUELBRIN_DISPATCH();
    }
    op_endProgram:
        if constexpr (tracing) {
            QUELBRIN_SYNC();
            if (!traceStatement(pc)) return traceLost;
        }
        return 0;
    op_enterRoutine:
    op_pastEnd:
        QUELBRIN_SYNC();
        return runsOnFault(pc);
    // Here target is already an index, so nothing is subtracted as it is for a JMP's operand.
    op_jumpAlways: next = in->target; QUELBRIN_FINISH();
    op_branchOnTop:
        // In fused handlers the check must precede any change, because on failure the same pc is
        // run again from the plain code.
        QUELBRIN_UNFUSED_UNLESS(sp - floor >= 1);
        if (holds(in->relation, static_cast<std::int32_t>(words[--sp]), in->operand)) next = in->target;
        QUELBRIN_FINISH();
    op_branchOnGlobal:
        // Neither pops nor touches a cell, so it has nothing to check and no need to fall back.
        if (holds(in->relation, static_cast<std::int32_t>(globals[in->second]), in->operand)) next = in->target;
        QUELBRIN_FINISH();
    op_branchOnCell: {
        QUELBRIN_FUSED_CELL(in->second, false);
        if (holds(in->relation, static_cast<std::int32_t>(cellWord), in->operand)) next = in->target;
        QUELBRIN_FINISH();
    }
    op_addConstant:
        QUELBRIN_UNFUSED_UNLESS(sp - floor >= 1);
        // Unsigned addition wraps as the 32-bit machine does, and a negative operand subtracts:
        // adding -1 to 5 leaves 4.
        words[sp - 1] += static_cast<std::uint32_t>(in->operand);
        QUELBRIN_FINISH();
    op_multiplyConstant:
        QUELBRIN_UNFUSED_UNLESS(sp - floor >= 1);
        words[sp - 1] *= static_cast<std::uint32_t>(in->operand);
        QUELBRIN_FINISH();
    op_divideConstant:
        QUELBRIN_UNFUSED_UNLESS(sp - floor >= 1);
        // Divides with no fault check, so fusing must keep 0 and -1 out of the operand. The
        // quotient is cut toward zero: -7 by 2 gives -3, and the remainder below gives -1.
        words[sp - 1] = static_cast<std::uint32_t>(static_cast<std::int32_t>(words[sp - 1]) / in->operand);
        QUELBRIN_FINISH();
    op_moduloConstant:
        QUELBRIN_UNFUSED_UNLESS(sp - floor >= 1);
        words[sp - 1] = static_cast<std::uint32_t>(static_cast<std::int32_t>(words[sp - 1]) % in->operand);
        QUELBRIN_FINISH();
    op_addToGlobal: globals[in->second] += static_cast<std::uint32_t>(in->operand); QUELBRIN_FINISH();
    op_addToCell: {
        // Checked as a write, the stricter use, since the cell is both read and changed.
        QUELBRIN_FUSED_CELL(in->second, true);
        cellWord += static_cast<std::uint32_t>(in->operand);
        QUELBRIN_FINISH();
    }
#undef QUELBRIN_DISPATCH
#undef QUELBRIN_FINISH
#undef QUELBRIN_SYNC
#undef QUELBRIN_ROOM
#undef QUELBRIN_NEEDS
#undef QUELBRIN_PUSHES
#undef QUELBRIN_CELL
#undef QUELBRIN_POINTER
#undef QUELBRIN_UNFUSED_UNLESS
#undef QUELBRIN_FUSED_CELL
}

}  // namespace

int execute(const Program& program, ProgramInput& input, OutputWriter& output, Console& console,
            const ExecuteRequest& request) {
    Machine machine(program, input, output, console, request);
    const bool limited = request.stepLimit != 0;
    // The choices are template arguments, so an untraced, unlimited run carries no tests for
    // either in its loop. A stepLimit of 0 means none.
    const int status = request.trace ? (limited ? machine.run<true, true>() : machine.run<true, false>())
                                     : (limited ? machine.run<false, true>() : machine.run<false, false>());
    output.flush();
    // A trace that cannot be written out replaces any status except stepLimitReached, even that of
    // a fault.
    if (request.trace && !request.trace->flush() && status != stepLimitReached) return traceLost;
    return status;
}

}  // namespace quelbrin::run
