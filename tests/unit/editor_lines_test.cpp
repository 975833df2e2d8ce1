// The editor lines of counted lines: empty lines between them and the
// pieces of long lines, kept only where the two numbers stop going in step.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "driver/editor_lines.hpp"

namespace quelbrin {
namespace {

struct PlacesCase {
    const char* name;
    std::vector<EditorPlace> placed;  // counted lines 1, 2, ... in order
};

void PrintTo(const PlacesCase& c, std::ostream* os) { *os << c.name; }

class EditorLinesOf : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(EditorLinesOf, EveryCountedLineGivesBackItsPlace) {
    EditorLines lines;
    const std::vector<EditorPlace>& placed = GetParam().placed;
    for (std::size_t index = 0; index < placed.size(); ++index) {
        lines.place(static_cast<std::int32_t>(index + 1), placed[index]);
    }
    for (std::size_t index = 0; index < placed.size(); ++index) {
        const EditorPlace found = lines.of(static_cast<std::int32_t>(index + 1));
        EXPECT_EQ(found.line, placed[index].line) << "counted line " << index + 1;
        EXPECT_EQ(found.columnBase, placed[index].columnBase) << "counted line " << index + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, EditorLinesOf,
    ::testing::Values(
        PlacesCase{"InStep", {{1, 0}, {2, 0}, {3, 0}}},
        PlacesCase{"EmptyLinesFirst", {{3, 0}, {4, 0}, {5, 0}}},
        PlacesCase{"EmptyLinesBetween", {{1, 0}, {4, 0}, {5, 0}, {9, 0}, {10, 0}}},
        // A line of 600 bytes is three pieces on editor line 2.
        PlacesCase{"PiecesOfALongLine", {{1, 0}, {2, 0}, {2, 255}, {2, 510}, {3, 0}, {5, 0}}},
        PlacesCase{"LongLineLast", {{2, 0}, {2, 255}}}),
    [](const ::testing::TestParamInfo<PlacesCase>& info) { return std::string(info.param.name); });

// Ten million lines in step cost nothing; each run of empty lines costs one
// change, not one per line.
TEST(EditorLinesCost, OnlyWhereTheLinesStopGoingInStep) {
    EditorLines inStep;
    for (std::int32_t line = 1; line <= 10'000'000; ++line) inStep.place(line, {line, 0});
    EXPECT_EQ(inStep.keptBytes(), 0u);
    EXPECT_EQ(inStep.of(9'999'999).line, 9'999'999);

    EditorLines everyTenth;
    std::int64_t editorLine = 0;
    for (std::int32_t line = 1; line <= 1'000'000; ++line) {
        editorLine += line % 10 == 1 ? 2 : 1;  // an empty line before every tenth
        everyTenth.place(line, {editorLine, 0});
    }
    EXPECT_LE(everyTenth.keptBytes(), 2 * 100'000 * (sizeof(std::int32_t) + sizeof(EditorPlace)));
    EXPECT_EQ(everyTenth.of(1).line, 2);
    EXPECT_EQ(everyTenth.of(1'000'000).line, 1'100'000);
}

}  // namespace
}  // namespace quelbrin
