// The jump targets as the translation pass asks for them, line by line.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "driver/jump_labels.hpp"

namespace quelbrin {
namespace {

constexpr std::int32_t lastLine = std::numeric_limits<std::int32_t>::max();

// Asks for every line of `asked`, in order, and returns those that are targets.
std::vector<std::int32_t> targetsAmong(const std::vector<std::int32_t>& recorded,
                                       const std::vector<std::int32_t>& asked) {
    JumpLabels labels;
    for (std::int32_t line : recorded) labels.record(line);
    labels.seal();
    std::vector<std::int32_t> found;
    for (std::int32_t line : asked) {
        if (labels.isTarget(line)) found.push_back(line);
    }
    return found;
}

TEST(JumpLabels, EachTargetOnceInOrder) {
    EXPECT_EQ(targetsAmong({9, 4, 9, 6, 4, 0, -3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
              (std::vector<std::int32_t>{4, 6, 9}));
}

TEST(JumpLabels, NoTargetsNoLabels) {
    EXPECT_EQ(targetsAmong({}, {1, 2, lastLine}), std::vector<std::int32_t>{});
    EXPECT_EQ(targetsAmong({0, -1}, {1, lastLine}), std::vector<std::int32_t>{});
}

TEST(JumpLabels, TheLastPossibleLine) {
    EXPECT_EQ(targetsAmong({lastLine}, {1, lastLine - 1, lastLine}), std::vector<std::int32_t>{lastLine});
    EXPECT_EQ(targetsAmong({5}, {5, 6, lastLine}), std::vector<std::int32_t>{5});
}

// Many repeats of few targets fold together while they are recorded.
TEST(JumpLabels, ManyRepeatsOfFewTargets) {
    std::vector<std::int32_t> recorded;
    for (int repeat = 0; repeat < 100000; ++repeat) recorded.push_back(1 + repeat % 3 * 1000);
    EXPECT_EQ(targetsAmong(recorded, {1, 500, 1001, 2001, 3001}), (std::vector<std::int32_t>{1, 1001, 2001}));
}

// Targets in and around the same 64-line word, and far apart.
TEST(JumpLabels, NeighboursAndDistantTargets) {
    EXPECT_EQ(targetsAmong({128, 63, 1 << 30, 64, 127, 1},
                           {1, 2, 62, 63, 64, 65, 126, 127, 128, 129, (1 << 30) - 1, 1 << 30, lastLine}),
              (std::vector<std::int32_t>{1, 63, 64, 127, 128, 1 << 30}));
}

// Many distinct targets, recorded out of order, each found once.
TEST(JumpLabels, ManyDistinctTargetsOutOfOrder) {
    constexpr std::int32_t lines = 300000;
    std::vector<std::int32_t> recorded;
    std::vector<std::int32_t> expected;
    for (std::int32_t line = 3; line <= lines; line += 3) expected.push_back(line);
    // 7919 is prime to the count, so this visits every target once, scattered.
    const std::size_t count = expected.size();
    for (std::size_t step = 0; step < count; ++step) recorded.push_back(expected[step * 7919 % count]);
    std::vector<std::int32_t> asked;
    for (std::int32_t line = 1; line <= lines + 100; ++line) asked.push_back(line);
    EXPECT_EQ(targetsAmong(recorded, asked), expected);
}

// Asked in any order, wherever the pass's cursor stands, without moving it.
TEST(JumpLabels, ContainsAnswersInAnyOrder) {
    const std::vector<std::int32_t> recorded{700, 5, 64, 63, 1 << 30, 5, 0, -4, 130, 2000, 1999, 200000};
    JumpLabels labels;
    for (std::int32_t line : recorded) labels.record(line);
    labels.seal();
    const std::vector<std::int32_t> probes{1 << 30, 1, 63, 700, 64, 699, 5, 0, -4, 128, lastLine, 65, 6,
                                           130, 131, 2000, 1999, 1998, 200000, 199999, (1 << 30) + 1};
    const std::vector<std::int32_t> expected{1 << 30, 63, 700, 64, 5, 130, 2000, 1999, 200000};
    std::vector<std::int32_t> passed;
    for (std::int32_t line = 1; line <= 200001; ++line) {
        if (labels.isTarget(line)) passed.push_back(line);
        if (line != 1 && line != 64 && line != 1500 && line != 200001) continue;
        std::vector<std::int32_t> found;
        for (std::int32_t probe : probes) {
            if (labels.contains(probe)) found.push_back(probe);
        }
        EXPECT_EQ(found, expected) << "with the pass at line " << line;
    }
    EXPECT_EQ(passed, (std::vector<std::int32_t>{5, 63, 64, 130, 700, 1999, 2000, 200000}));
}

}  // namespace
}  // namespace quelbrin
