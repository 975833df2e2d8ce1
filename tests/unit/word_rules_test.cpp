// The word arithmetic that -warn and -run work out without running the
// program, against values worked out by hand from what add, sub, imul, idiv
// and the comparison templates do.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "run/frame_cells.hpp"
#include "statements/word_rules.hpp"

namespace quelbrin {
namespace {

// Two's complement has one more value below zero than above it: lowest is -highest - 1, so
// -highest fits in 32 bits and -lowest does not. The edge rows below rest on this.
constexpr std::int32_t lowest = INT32_MIN;
constexpr std::int32_t highest = INT32_MAX;

TEST(WordRules, ArithmeticWrapsInThirtyTwoBits) {
    struct Case {
        std::int32_t a, b, sum, difference, product;
    };
    // Results are taken modulo 2^32 and read back as signed: lowest * -1 is 2^31, which reads as
    // lowest again, and lowest + lowest is -2^32, which leaves 0.
    const Case cases[] = {
        {2, 3, 5, -1, 6},
        {highest, 1, lowest, highest - 1, highest},
        {lowest, -1, highest, lowest + 1, lowest},
        {lowest, lowest, 0, 0, 0},
        {65536, 65536, 131072, 0, 0},           // 2^32 keeps no bit
        {65537, 65535, 131072, 2, -1},          // 2^32 - 1
        {-7, 3, -4, -10, -21},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules::wrappingSum(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(rules::wrappingDifference(c.a, c.b), c.difference) << c.a << " - " << c.b;
        EXPECT_EQ(rules::wrappingProduct(c.a, c.b), c.product) << c.a << " * " << c.b;
    }
}

TEST(WordRules, DivisionTruncatesTowardZeroAndFaultsWhereIdivDoes) {
    struct Case {
        std::int32_t a, b, quotient, remainder;
    };
    // The remainder takes the sign of the dividend, so that quotient * b + remainder gives a back:
    // for -7 and 2, -3 * 2 - 1 is -7.
    const Case cases[] = {
        {7, 2, 3, 1},   {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1},
        {lowest, 1, lowest, 0}, {lowest, 2, -1073741824, 0}, {highest, -1, -highest, 0}, {lowest + 1, -1, highest, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(rules::divisionFaults(c.a, c.b)) << c.a << " / " << c.b;
        EXPECT_EQ(rules::quotient(c.a, c.b), c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ(rules::remainder(c.a, c.b), c.remainder) << c.a << " % " << c.b;
    }
    EXPECT_TRUE(rules::divisionFaults(5, 0));
    EXPECT_TRUE(rules::divisionFaults(0, 0));
    // The quotient would be 2147483648, one more than highest, so this pair faults although its
    // divisor is not zero.
    EXPECT_TRUE(rules::divisionFaults(lowest, -1));
    EXPECT_FALSE(rules::divisionFaults(lowest, 1));

    // With only the divisor known, the answer must cover every possible dividend: 0 faults for all
    // of them, -1 for lowest alone. A divisor of -2 is harmless even there, since lowest / -2 is
    // 1073741824.
    for (std::int32_t b : {0, -1}) EXPECT_TRUE(rules::divisorCanFault(b)) << b;
    for (std::int32_t b : {1, -2, lowest, highest}) EXPECT_FALSE(rules::divisorCanFault(b)) << b;
}

TEST(WordRules, AComparisonLeavesZeroWhenItsRelationHolds) {
    using enum rules::Relation;
    struct Case {
        rules::Relation relation;
        std::int32_t a, b, leaves;
    };
    // Zero stands for true here, the reverse of a C++ bool. Rows with equal operands tell the
    // strict relations from those that include equality, and lowest against highest would come out
    // the other way if compared unsigned.
    const Case cases[] = {
        {equal, 4, 4, 0},         {equal, 4, 5, 1},
        {greater, 5, 4, 0},       {greater, 4, 4, 1},       {greater, lowest, highest, 1},
        {less, -1, 0, 0},         {less, 0, -1, 1},  // signed: -1 is not above 0
        {greaterOrEqual, 4, 4, 0}, {greaterOrEqual, 3, 4, 1},
        {lessOrEqual, 4, 4, 0},   {lessOrEqual, 5, 4, 1},
        {notEqual, 4, 5, 0},      {notEqual, 4, 4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules::comparisonResult(rules::relationHolds(c.relation, c.a, c.b)), c.leaves)
            << static_cast<int>(c.relation) << " " << c.a << " " << c.b;
    }
}

TEST(WordRules, OnlyPlainDecimalTextNamesASymbol) {
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> number;
    };
    // Text that is too large must be refused, not wrapped: 99999999999 cut to 32 bits would be
    // 1215752191, which looks like a valid number.
    const Case cases[] = {
        {"1", 1}, {"42", 42}, {"2147483647", highest},
        {"", std::nullopt}, {"0", std::nullopt}, {"012", std::nullopt}, {"2147483648", std::nullopt},
        {"99999999999", std::nullopt}, {"+1", std::nullopt}, {"-1", std::nullopt}, {"1 ", std::nullopt},
        {"0x1", std::nullopt}, {"1h", std::nullopt}, {"1_0", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(rules::symbolNumber(c.text), c.number) << "'" << c.text << "'";
}

// A routine whose INIT reserved 2 locals, called with 3 words pushed: bp is
// word 10, so its cells 1 and 2 are words 10 and 11 (floor 12) and its
// parameters -2 to -4 are words 7 down to 5 (cellLow 5).
TEST(FrameCells, LiveCellsAreTheLocalsTheParametersAndForReadingTheLinks) {
    struct Case {
        std::int32_t cell;
        bool readable, writable;
    };
    // A cell's word is bp + cell - 1: cell 3 would be word 12, already the floor, and cell -5 word
    // 4, below cellLow. For highest that sum does not fit in 32 bits, yet the answer must still be
    // false.
    const Case cases[] = {
        {1, true, true},    {2, true, true},    {3, false, false},  {highest, false, false},
        {0, true, false},   {-1, true, false},  // the saved ebp and the return address
        {-2, true, true},   {-4, true, true},   {-5, false, false}, {lowest, false, false},
    };
    for (const Case& c : cases) {
        // The second argument asks about writing when true, and only the link cells 0 and -1
        // answer the two questions differently.
        EXPECT_EQ(run::cellIsLive(c.cell, false, true, 10, 12, 5), c.readable) << c.cell;
        EXPECT_EQ(run::cellIsLive(c.cell, true, true, 10, 12, 5), c.writable) << c.cell;
        // The bounds are unchanged, so the third argument alone must turn down even cells 1 and 2.
        EXPECT_FALSE(run::cellIsLive(c.cell, false, false, 10, 12, 5)) << "main has no cells: " << c.cell;
    }
}

}  // namespace
}  // namespace quelbrin
