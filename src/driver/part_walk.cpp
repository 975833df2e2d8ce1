/*
 * Statements arrive in line order through the inline calls of the header, which fill the open
 * block's counters; endBlock copies those into the block's record. Dips, calls, held items and
 * reads of all blocks lie in shared vectors, and a block's share runs from the end index of the
 * block before it to its own. walk then carries the stack depth from block 0 along successors, and
 * writtenOnEveryPath makes a separate pass for the locals. Both passes use waiting_, so each
 * clears it before it starts.
 */
#include "driver/part_walk.hpp"

#include <algorithm>
#include <functional>

namespace quelbrin {

// Clearing keeps the vectors' capacity, so a later part reuses the memory of an earlier one.
void PartWalk::open(std::int32_t firstLine) {
    firstLine_ = firstLine;
    blocks_.clear();
    dips_.clear();
    calls_.clear();
    held_.clear();
    reads_.clear();
    addressTaken_ = 0;
    blockOpen_ = false;
}

void PartWalk::startBlock(std::int32_t line, std::uint8_t at) {
    // A labelled line can arrive while a block is still open; the statements before it simply run
    // on into the new block.
    if (blockOpen_) endBlock(Flow::fallsThrough, 0, 0);
    blocks_.push_back({.first = line, .firstAt = at});
    blockOpen_ = true;
    openNet_ = 0;
    openNeeds_ = 0;
    openParameter_ = 0;
    openWritten_ = 0;
    openRead_ = 0;
    // openChangeAt_ needs no reset: pathEnd reads a block's lastChangeAt only when its lastChange
    // is not 0.
    openChange_ = 0;
}

void PartWalk::endBlock(Flow exit, std::int32_t target, std::uint8_t targetAt) {
    Block& block = blocks_.back();
    block.target = target;
    block.targetAt = targetAt;
    block.exit = exit;
    block.net = openNet_;
    block.deepestParameter = openParameter_;
    // The ends are taken when the block closes, so everything added since the block before closed
    // belongs to this one.
    block.dipsEnd = static_cast<std::uint32_t>(dips_.size());
    block.callsEnd = static_cast<std::uint32_t>(calls_.size());
    block.heldEnd = static_cast<std::uint32_t>(held_.size());
    block.readsEnd = static_cast<std::uint32_t>(reads_.size());
    block.written = openWritten_;
    block.lastChange = openChange_;
    block.lastChangeAt = openChangeAt_;
    blockOpen_ = false;
}

// Raising openNeeds_ keeps the entries of one block strictly growing, which the search in walk
// relies on. After a net change of +1, a statement needing 3 values gives an entry of 2, and a
// later one in the block is kept only from 3 up.
void PartWalk::addDip(std::int32_t line, std::uint8_t code, std::int64_t entry, std::uint8_t at) {
    dips_.push_back({line, code, at, entry});
    openNeeds_ = entry;
}

// The block that starts at `line`, when the line lies in the part.
std::optional<std::size_t> PartWalk::blockAt(std::int32_t line, std::int32_t lastLine) const {
    if (line < firstLine_ || line > lastLine) return std::nullopt;
    // The binary search holds because blocks are added in line order. A line inside the part that
    // starts no block gives nothing, so such a jump adds no successor.
    const auto found = std::lower_bound(blocks_.begin(), blocks_.end(), line,
                                        [](const Block& block, std::int32_t first) { return block.first < first; });
    if (found == blocks_.end() || found->first != line) return std::nullopt;
    return static_cast<std::size_t>(found - blocks_.begin());
}

void PartWalk::arrive(std::size_t index, std::int64_t depth, std::optional<std::size_t> from,
                      std::optional<StackFault>& fault) {
    Block& block = blocks_[index];
    // Coming from the block before, it falls through, even by a jump to the next line.
    const bool byJump = from && *from + 1 != index;
    // Only the first arrival sets the entry depth and queues the block, so each block is walked
    // once and loops end. Later arrivals are merely compared with that depth.
    if (!block.reached) {
        block.reached = true;
        block.entry = depth;
        block.from = static_cast<std::uint32_t>(from.value_or(index));
        block.byJump = byJump;
        waiting_.push_back(static_cast<std::uint32_t>(index));
        std::push_heap(waiting_.begin(), waiting_.end(), std::greater<>());
    } else if (!fault && block.entry != depth) {
        // Block 0 is its own `from`, as nothing leads to it at first, so its first path stays
        // empty. Dereferencing `from` is sound here: the one arrival without it is the first,
        // which finds block 0 not yet reached.
        fault = StackFault{.line = block.first,
                           .at = block.firstAt,
                           .had = block.entry,
                           .arriving = depth,
                           .first = block.from == index ? PathEnd{} : pathEnd(block.from, block.byJump),
                           .other = pathEnd(*from, byJump)};
    }
}

PartWalk::Findings PartWalk::walk(std::int32_t lastLine) {
    Findings findings;
    lastLine_ = lastLine;
    if (blockOpen_) endBlock(Flow::fallsThrough, 0, 0);
    if (blocks_.empty()) return findings;
    waiting_.clear();
    arrive(0, 0, std::nullopt, findings.fault);
    while (!waiting_.empty()) {
        std::pop_heap(waiting_.begin(), waiting_.end(), std::greater<>());
        const std::size_t index = waiting_.back();
        waiting_.pop_back();
        const Block& block = blocks_[index];
        // The underflow test comes before the successors are visited, so a fault inside the block
        // wins over a mismatch it would cause further on. With dips of entry 1 and 3 and a block
        // entered at depth 2, the second is reported.
        if (!findings.fault) {
            const auto first = dips_.begin() + (index == 0 ? 0 : blocks_[index - 1].dipsEnd);
            const auto end = dips_.begin() + block.dipsEnd;
            // Dips grow along the block, so the first one deeper than the entry is where it underflows.
            const auto dip = std::partition_point(first, end, [&](const Dip& d) { return d.entry <= block.entry; });
            if (dip != end) findings.fault = StackFault{.line = dip->line, .underflow = true, .code = dip->code, .at = dip->at, .first = {}, .other = {}};
        }
        findings.deepestParameter = std::max(findings.deepestParameter, block.deepestParameter);

        // The walk goes on after a fault, because reachability and the deepest parameter must
        // still cover the whole part.
        const std::int64_t leaving = block.entry + block.net;
        const auto [first, second] = successors(index, lastLine);
        if (first) arrive(*first, leaving, index, findings.fault);
        if (second) arrive(*second, leaving, index, findings.fault);
    }
    const Block& last = blocks_.back();
    findings.lastLineFallsThrough = last.reached && (last.exit == Flow::fallsThrough || last.exit == Flow::alsoToTarget);
    return findings;
}

// The last change of the depth on a path is in its last block that has
// one, going back the way the walk first came.
PartWalk::PathEnd PartWalk::pathEnd(std::size_t from, bool byJump) const {
    PathEnd end;
    if (byJump) {
        // A jump ends its block, so it stands on the line before the next block's first, or on the
        // part's last line when no block follows.
        end.jumpLine = from + 1 < blocks_.size() ? blocks_[from + 1].first - 1 : lastLine_;
        end.jumpAt = blocks_[from].targetAt;
    }
    // The loop ends because each `from` was reached before the block it leads to, back to block 0,
    // which names itself.
    for (std::size_t index = from;; index = blocks_[index].from) {
        if (blocks_[index].lastChange != 0) {
            end.changeLine = blocks_[index].lastChange;
            end.changeAt = blocks_[index].lastChangeAt;
            break;
        }
        if (blocks_[index].from == index) break;  // the part's first block
    }
    return end;
}

std::pair<std::optional<std::size_t>, std::optional<std::size_t>> PartWalk::successors(std::size_t index,
                                                                                      std::int32_t lastLine) const {
    const Block& block = blocks_[index];
    const bool fallsThrough = block.exit == Flow::fallsThrough || block.exit == Flow::alsoToTarget;
    const bool jumps = block.exit == Flow::alsoToTarget || block.exit == Flow::toTargetInRoutine;
    std::optional<std::size_t> next;
    if (fallsThrough && index + 1 < blocks_.size()) next = index + 1;
    std::optional<std::size_t> target;
    // Either result may be empty on its own, so callers test both. A conditional jump to the next
    // line gives the same block twice, which arrives with the same depth and changes nothing.
    if (jumps && block.target != 0) target = blockAt(block.target, lastLine);
    // Of two arrivals, the one at the smaller line comes first.
    if (next && target && *target < *next) std::swap(next, target);
    return {next, target};
}

// A block is entered with what every block that goes to it leaves written.
// Each block is walked again only when what it is entered with shrinks, so
// at most once per local.
void PartWalk::writtenOnEveryPath(std::int32_t lastLine) {
    // All ones is the neutral start for the intersection below. A block never entered keeps it,
    // but forEachUnwrittenRead skips blocks that were not reached.
    surelyWritten_.assign(blocks_.size(), ~std::uint64_t{0});
    if (blocks_.empty()) return;
    std::vector<bool> entered(blocks_.size(), false);
    waiting_.clear();
    surelyWritten_[0] = 0;
    entered[0] = true;
    waiting_.push_back(0);
    while (!waiting_.empty()) {
        const std::size_t index = waiting_.back();
        waiting_.pop_back();
        const std::uint64_t leaving = surelyWritten_[index] | blocks_[index].written;
        const auto [first, second] = successors(index, lastLine);
        for (const std::optional<std::size_t>& next : {first, second}) {
            if (!next) continue;
            // If block 0 writes local 1 and goes both to block 2 and through block 1, which writes
            // local 2, block 2 is entered with 01 and 11. The result is 01: only local 1 is surely
            // written.
            const std::uint64_t entering = surelyWritten_[*next] & leaving;
            // The `entered` flag matters when a block is first reached with every followed local
            // written: its set stays all ones, yet its successors must still be visited.
            if (entered[*next] && entering == surelyWritten_[*next]) continue;
            surelyWritten_[*next] = entering;
            entered[*next] = true;
            waiting_.push_back(static_cast<std::uint32_t>(*next));
        }
    }
}

std::size_t PartWalk::keptBytes() const {
    // Capacity is counted rather than size, since cleared vectors still hold their memory.
    return blocks_.capacity() * sizeof(Block) + dips_.capacity() * sizeof(Dip) +
           reads_.capacity() * sizeof(LocalRead) + surelyWritten_.capacity() * sizeof(std::uint64_t) +
           calls_.capacity() * sizeof(CallSite) + (held_.capacity() + waiting_.capacity()) * sizeof(std::uint32_t);
}

}  // namespace quelbrin
