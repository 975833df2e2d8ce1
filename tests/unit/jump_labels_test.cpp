// The jump targets as the translation pass asks for them, line by line.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "driver/jump_labels.hpp"
#include "support/page_faults.hpp"

namespace quelbrin {
namespace {

constexpr std::int32_t anyLine = std::numeric_limits<std::int32_t>::max();

// Asks for every line of `asked`, in order, and returns those that are targets.
std::vector<std::int32_t> targetsAmong(std::int32_t lastLine, const std::vector<std::int32_t>& recorded,
                                       const std::vector<std::int32_t>& asked) {
    JumpLabels labels(lastLine);
    for (std::int32_t line : recorded) labels.record(line);
    std::vector<std::int32_t> found;
    for (std::int32_t line : asked) {
        if (labels.isTarget(line)) found.push_back(line);
    }
    return found;
}

TEST(JumpLabels, TargetsAsked) {
    const struct {
        const char* what;
        std::int32_t lastLine;
        std::vector<std::int32_t> recorded, asked, expected;
    } cases[] = {
        {"each target once, whatever the order and repeats", 100, {9, 4, 9, 6, 4}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {4, 6, 9}},
        {"no targets", 100, {}, {1, 2, 100}, {}},
        {"lines no counted line carries", 100, {0, -1, -64, std::numeric_limits<std::int32_t>::min()}, {1, 64, 100}, {}},
        {"around the 64-line words", 200, {128, 63, 64, 127, 1, 191, 192}, {1, 2, 62, 63, 64, 65, 126, 127, 128, 129, 190, 191, 192, 193}, {1, 63, 64, 127, 128, 191, 192}},
        {"past the last line", 130, {129, 130, 131, 192, 1 << 20, anyLine}, {128, 129, 130}, {129, 130}},
        {"the last line of all", anyLine, {anyLine, 1 << 30}, {1, (1 << 30) - 1, 1 << 30, anyLine - 1, anyLine}, {1 << 30, anyLine}},
        {"no line at all", 0, {1, 2}, {1, 2}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(targetsAmong(c.lastLine, c.recorded, c.asked), c.expected) << c.what;
}

// Lines below 2^28 in 1,000 different 64-line words whose product with the
// golden-ratio multiplier agrees in the bits a table of 2^19 slots takes
// after the low 32: a hash table of words keeps them in one cluster.
constexpr std::int32_t belowTwoTo28 = (1 << 28) - 1;

std::vector<std::int32_t> collidingInOneCluster() {
    std::vector<std::int32_t> lines;
    for (std::uint32_t word = 1; lines.size() < 1000 && word < (1u << 22); ++word) {
        if (((word * 0x9E3779B97F4A7C15u) >> 32 & 0x7FFFF) < 128) lines.push_back(static_cast<std::int32_t>(word * 64 + word % 64));
    }
    return lines;
}

// Keys that pile up in a hash table or a tree: the words a multiplicative
// hash sends to one cluster, strides of powers of two, one word hit over and
// over, descending runs. Each is compared with a plain set of the same keys.
TEST(JumpLabels, KeysChosenToCollide) {
    std::vector<std::vector<std::int32_t>> patterns(4);
    patterns[0] = collidingInOneCluster();
    for (std::int32_t line = 1 << 24; line > 0; line -= 1 << 7) patterns[1].push_back(line);
    for (int repeat = 0; repeat < 100000; ++repeat) patterns[2].push_back(1 + repeat % 3 * 1000);
    for (std::int32_t line = 300'000; line > 0; line -= 3) patterns[3].push_back(line);

    for (const auto& recorded : patterns) {
        const std::set<std::int32_t> distinct(recorded.begin(), recorded.end());
        const std::vector<std::int32_t> expected(distinct.begin(), distinct.end());
        // Every target and the lines on both sides of it.
        std::set<std::int32_t> around;
        for (std::int32_t line : distinct) around.insert({line - 1, line, line + 1});
        const std::vector<std::int32_t> asked(around.begin(), around.end());
        EXPECT_EQ(targetsAmong(anyLine, recorded, asked), expected) << distinct.size() << " targets";
    }
    EXPECT_EQ(patterns[0].size(), 1000u);
}

// Targets cost memory only where they fall: recording and asking for keys
// spread over 2^28 lines maps at most a page for each, and under the address
// sanitizer a page of its shadow for each and the shadow of the block, an
// eighth of its 8,192 pages; a table zeroed over the whole range would map
// all 8,192 as it is made. It is freed after the count: freeing poisons the
// sanitizer's shadow of the whole block.
TEST(JumpLabels, EachTargetMapsAPageAtMost) {
    const std::vector<std::int32_t> recorded = collidingInOneCluster();
    const long before = support::pageFaultsSoFar();
    JumpLabels labels(belowTwoTo28);
    for (std::int32_t line : recorded) labels.record(line);
    std::size_t found = 0;
    for (std::int32_t line : recorded) found += labels.isTarget(line) + labels.isTarget(line + 1);
    const long faults = support::pageFaultsSoFar() - before;
    EXPECT_EQ(found, recorded.size());
    constexpr long blockPages = (belowTwoTo28 / 64 + 1) * 8 / 4096;
    EXPECT_LE(faults, static_cast<long>(2 * recorded.size()) + blockPages / 8 + 256);
}

// Asked in any order, as -warn asks, between the pass's own questions.
TEST(JumpLabels, AnswersInAnyOrder) {
    const std::vector<std::int32_t> recorded{700, 5, 64, 63, 1 << 30, 5, 0, -4, 130, 2000, 1999, 200000};
    JumpLabels labels(anyLine);
    for (std::int32_t line : recorded) labels.record(line);
    const std::vector<std::int32_t> probes{1 << 30, 1, 63, 700, 64, 699, 5, 0, -4, 128, anyLine, 65, 6,
                                           130, 131, 2000, 1999, 1998, 200000, 199999, (1 << 30) + 1};
    const std::vector<std::int32_t> expected{1 << 30, 63, 700, 64, 5, 130, 2000, 1999, 200000};
    std::vector<std::int32_t> passed;
    for (std::int32_t line = 1; line <= 200001; ++line) {
        if (labels.isTarget(line)) passed.push_back(line);
        if (line != 1 && line != 64 && line != 1500 && line != 200001) continue;
        std::vector<std::int32_t> found;
        for (std::int32_t probe : probes) {
            if (labels.isTarget(probe)) found.push_back(probe);
        }
        EXPECT_EQ(found, expected) << "with the pass at line " << line;
    }
    EXPECT_EQ(passed, (std::vector<std::int32_t>{5, 63, 64, 130, 700, 1999, 2000, 200000}));
}

}  // namespace
}  // namespace quelbrin
