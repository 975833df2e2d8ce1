#pragma once
// One part of the program (the main program or a routine), as the -warn
// check keeps it from its first line to its last: its statements grouped in
// blocks of straight-line code, each block summed up by what it does to the
// stack depth. Then a walk over the blocks from the part's first line finds
// the stack faults, what is reachable, and the depth at every call.
//
// A block starts at the part's first line, at every labelled line and after
// every statement that does not fall through, so only its first line can be
// reached from more than one place. The walk takes the waiting block with the
// smallest line first; as nothing else waits inside a block while it is
// walked, this meets the faults in the order a walk over single lines would.
// What is kept is bounded by the part's labels and jumps, not its lines.
//
// A routine's locals 1 to 64 are followed as well: which ones each block
// writes, and which it reads before writing them. A second walk over the
// blocks finds the reads that some path reaches with nothing written to
// the cell in that call (the frame holds whatever the stack held).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "statements/codes.hpp"

namespace quelbrin {

class PartWalk {
public:
    // Where one path to a line reached with two depths went wrong: the jump
    // that brings it there, if it comes by a jump, and the last statement on
    // it that changed the depth (0 for none), each with its line and where
    // its mnemonic or operand starts.
    struct PathEnd {
        std::int32_t jumpLine = 0;
        std::uint8_t jumpAt = 0;
        std::int32_t changeLine = 0;
        std::uint8_t changeAt = 0;
    };
    // A statement that needs more values than the stack holds, or a line
    // reached with two depths; the first one the walk meets.
    struct StackFault {
        std::int32_t line = 0;
        bool underflow = false;
        std::uint8_t code = 0;  // the statement, for an underflow
        std::uint8_t at = 0;    // the bytes of the line before its mnemonic
        std::int64_t had = 0;   // the depth the line had, for a mismatch
        std::int64_t arriving = 0;
        PathEnd first;  // the path that brought `had`, and the other
        PathEnd other;
    };
    struct Findings {
        std::optional<StackFault> fault;
        bool lastLineFallsThrough = false;  // reachable, and neither RET nor JMP
        std::int64_t deepestParameter = 0;  // the p of the deepest parameter -p reached
    };
    // A reachable call in a part without stack faults, with the depth before it.
    struct ReachedCall {
        std::int32_t line;
        std::uint8_t code;
        std::uint8_t at;  // its operand
        std::int32_t routine;
        std::int64_t depth;
        std::int64_t arguments;  // what it removes
    };

    // Starts a part at `firstLine`, forgetting the one before.
    void open(std::int32_t firstLine);
    // The next statement: what it needs on the stack and the change it
    // leaves, whether its line carries a label, and where its mnemonic starts
    // in the line. Asked once per line, so the usual case is inline.
    void add(std::int32_t line, std::uint8_t code, std::int64_t needs, std::int64_t leaves, bool labelled,
             std::uint8_t at) {
        if (!blockOpen_ || labelled) startBlock(line, at);
        if (needs - openNet_ > openNeeds_) addDip(line, code, needs - openNet_, at);
        openNet_ += leaves;
        if (leaves != 0) {
            openChange_ = line;
            openChangeAt_ = at;
        }
    }
    // The statement just added does not fall through: it goes on only to
    // its labelled `target` (0 for none, else named by the operand at
    // `targetAt`) or, for alsoToTarget, to the next line as well.
    void branch(Flow flow, std::int32_t target, std::uint8_t targetAt) { endBlock(flow, target, targetAt); }
    // The statement just added reads or writes parameter -p.
    void parameter(std::int64_t p) { openParameter_ = std::max(openParameter_, p); }
    // The statement just added, at `line` with its cell number at `at`,
    // reads or writes local `cell` of the routine's frame.
    void local(std::int32_t line, std::uint8_t at, std::int32_t cell, CellUse use) {
        if (cell < 1 || cell > followedLocals || use == CellUse::untouched) return;
        const std::uint64_t bit = std::uint64_t{1} << (cell - 1);
        if (use == CellUse::writesCell) {
            openWritten_ |= bit;
        } else if (!((openWritten_ | openRead_) & bit)) {
            openRead_ |= bit;
            reads_.push_back({line, at, cell});
        }
    }
    // Some statement of the part takes the address of local `cell`: what it
    // holds may be written through the address, anywhere.
    void addressTaken(std::int32_t cell) {
        if (cell >= 1 && cell <= followedLocals) addressTaken_ |= std::uint64_t{1} << (cell - 1);
    }
    // The statement just added calls `routine`, named by the operand at `at`,
    // removing `arguments` values.
    void call(std::int32_t line, std::uint8_t code, std::uint8_t at, std::int32_t routine, std::int64_t arguments) {
        calls_.push_back({line, code, at, routine, openNet_ + arguments, arguments});
    }
    // The block the statement just added is in, and the depth after it
    // from that block's start.
    std::size_t openBlock() const { return blocks_.size(); }
    std::int64_t openDepth() const { return openNet_; }

    // The statement just added has a finding, `item`, that stands only if a
    // path reaches it.
    void hold(std::uint32_t item) { held_.push_back(item); }
    // Whether a stack fault could be found at the statement just added, on
    // `line`: it starts a block or needs more than the block left it.
    bool faultCanShowAt(std::int32_t line) const {
        return blocks_.back().first == line || (!dips_.empty() && dips_.back().line == line);
    }

    // Walks the part, whose last line is `lastLine`.
    Findings walk(std::int32_t lastLine);
    // After a walk that found no stack fault: each reachable call.
    template <class Visit>
    void forEachReachedCall(Visit visit) const {
        std::size_t call = 0;
        for (const Block& block : blocks_) {
            for (; call < block.callsEnd; ++call) {
                const CallSite& site = calls_[call];
                if (block.reached) {
                    visit(ReachedCall{site.line, site.code, site.at, site.routine, block.entry + site.before,
                                      site.arguments});
                }
            }
        }
    }

    // After a walk: each item held in a block that a path reaches.
    template <class Visit>
    void forEachReachedItem(Visit visit) const {
        std::size_t item = 0;
        for (const Block& block : blocks_) {
            for (; item < block.heldEnd; ++item) {
                if (block.reached) visit(held_[item]);
            }
        }
    }

    // After a walk: each jump to a line past the part, with its own line and
    // where its operand starts.
    template <class Visit>
    void forEachJumpPast(std::int32_t lastLine, Visit visit) const {
        for (std::size_t index = 0; index < blocks_.size(); ++index) {
            if (blocks_[index].target <= lastLine) continue;
            visit(index + 1 < blocks_.size() ? blocks_[index + 1].first - 1 : lastLine, blocks_[index].target,
                  blocks_[index].targetAt);
        }
    }

    // After a walk: the first read of each local that some path from the
    // part's first line reaches with nothing written to it, in line order,
    // with its line and where its cell number starts.
    template <class Visit>
    void forEachUnwrittenRead(std::int32_t lastLine, Visit visit) {
        writtenOnEveryPath(lastLine);
        std::uint64_t named = addressTaken_;
        std::size_t read = 0;
        for (std::size_t index = 0; index < blocks_.size(); ++index) {
            for (; read < blocks_[index].readsEnd; ++read) {
                const LocalRead& r = reads_[read];
                const std::uint64_t bit = std::uint64_t{1} << (r.cell - 1);
                if (!blocks_[index].reached || ((surelyWritten_[index] | named) & bit)) continue;
                named |= bit;
                visit(r.line, r.at, r.cell);
            }
        }
    }

    // The bytes held, for the check's account of what it keeps.
    std::size_t keptBytes() const;

private:
    struct Block {
        std::int32_t first = 0;
        std::int32_t target = 0;
        Flow exit = Flow::fallsThrough;
        bool reached = false;
        std::uint8_t firstAt = 0;  // the first line's mnemonic
        std::uint8_t targetAt = 0;  // the jump's operand
        std::int64_t net = 0;    // the depth change over the whole block
        std::int64_t entry = 0;  // the depth on entry, once reached
        std::int64_t deepestParameter = 0;
        std::uint32_t dipsEnd = 0;  // its dips and calls end there
        std::uint32_t callsEnd = 0;
        std::uint32_t heldEnd = 0;
        std::uint32_t readsEnd = 0;
        std::uint64_t written = 0;  // the locals the block writes
        std::int32_t lastChange = 0;  // the last line that changed the depth, or 0
        std::uint8_t lastChangeAt = 0;
        std::uint32_t from = 0;     // the block the walk first came from
        bool byJump = false;        // ... by its jump
    };
    // A read of a local before the block's own statements wrote it.
    struct LocalRead {
        std::int32_t line;
        std::uint8_t at;
        std::int32_t cell;
    };
    static constexpr std::int32_t followedLocals = 64;
    // A statement that needs more than the block's own statements before it
    // left: it underflows when the block is entered with less than `entry`.
    // Kept only where that bound grows, so at most one per depth below the
    // block's start.
    struct Dip {
        std::int32_t line;
        std::uint8_t code;
        std::uint8_t at;  // its mnemonic
        std::int64_t entry;
    };
    struct CallSite {
        std::int32_t line;
        std::uint8_t code;
        std::uint8_t at;
        std::int32_t routine;
        std::int64_t before;  // the depth before the call, from the block's start
        std::int64_t arguments;
    };

    void startBlock(std::int32_t line, std::uint8_t at);
    void endBlock(Flow exit, std::int32_t target, std::uint8_t targetAt);
    void addDip(std::int32_t line, std::uint8_t code, std::int64_t entry, std::uint8_t at);
    std::optional<std::size_t> blockAt(std::int32_t line, std::int32_t lastLine) const;
    // The blocks a block goes on to: the next one, its jump's target, or
    // both, the smaller line first.
    std::pair<std::optional<std::size_t>, std::optional<std::size_t>> successors(std::size_t index,
                                                                                 std::int32_t lastLine) const;
    // Fills surelyWritten_: the locals written on every path to each block.
    void writtenOnEveryPath(std::int32_t lastLine);
    // Marks a block reached with `depth` from block `from` (none for the
    // first); a fault if it was reached before with another.
    void arrive(std::size_t index, std::int64_t depth, std::optional<std::size_t> from,
                std::optional<StackFault>& fault);
    // The path that comes to a block from block `from`, by its jump or not.
    PathEnd pathEnd(std::size_t from, bool byJump) const;

    std::int32_t firstLine_ = 0;
    std::int32_t lastLine_ = 0;  // of the part being walked
    std::vector<Block> blocks_;
    std::vector<Dip> dips_;
    std::vector<CallSite> calls_;
    std::vector<std::uint32_t> held_;
    std::vector<std::uint32_t> waiting_;  // a heap of block indexes, smallest first
    std::vector<LocalRead> reads_;
    std::vector<std::uint64_t> surelyWritten_;  // per block, on entry
    std::uint64_t addressTaken_ = 0;
    // The open block, written to its Block when it ends.
    bool blockOpen_ = false;
    std::int64_t openNet_ = 0;
    std::int64_t openNeeds_ = 0;  // the largest entry bound of its dips
    std::int64_t openParameter_ = 0;
    std::uint64_t openWritten_ = 0;
    std::int32_t openChange_ = 0;
    std::uint8_t openChangeAt_ = 0;
    std::uint64_t openRead_ = 0;  // the locals it read before writing them
};

}  // namespace quelbrin
