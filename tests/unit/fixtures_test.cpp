// Whole-file translations compared byte for byte with worked-out results
// (fixture_file.hpp says how a fixture file holds one).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "fixture_file.hpp"
#include "driver/translate_file.hpp"
#include "driver/warn_check.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"

namespace {

using namespace quelbrin::fixtures;

// Control characters made visible, so that a stray tab or carriage return shows.
std::string visible(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        // A backslash in the text passes through unescaped, so a shown \t can be a tab or those
        // two characters themselves.
        switch (c) {
            case '\t': shown += "\\t"; break;
            case '\r': shown += "\\r"; break;
            case '\n': shown += "\\n"; break;
            default: shown += c;
        }
    }
    return shown;
}

// Empty when equal; otherwise the first line in which the texts part, 1-based,
// each side with its line feed if it has one.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    if (expected == actual) return {};
    // The four-iterator form stops at the end of the shorter text, so when one text is the start
    // of the other, `at` is the shorter one's length.
    const std::size_t at =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first -
        expected.begin();
    // The search starts one byte before the difference, so a difference at a line feed is counted
    // to the line that this line feed ends. For "a\nbc" against "a\nbd", `at` is 3, the line feed
    // found is at 1, `begin` is 2 and the line number is 2.
    const std::size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t begin = (at == 0 || lineStart == std::string::npos) ? 0 : lineStart + 1;
    const auto lineOf = [begin](const std::string& text) {
        // `begin` is never past `at`, so it fits both texts, but it can equal the size of one that
        // ended there: "a\n" against "a\nb" shows the end of the text on one side and b on the
        // other.
        if (begin >= text.size()) return std::string("(end of text)");
        const std::size_t end = text.find('\n', begin);
        return visible(text.substr(begin, end == std::string::npos ? std::string::npos
                                                                  : end - begin + 1));
    };
    const auto lineNumber = std::count(expected.begin(), expected.begin() + begin, '\n') + 1;
    std::ostringstream message;
    message << "first difference at line " << lineNumber << " (byte " << at << ")\n"
            << "  expected: " << lineOf(expected) << "\n"
            << "  actual:   " << lineOf(actual) << "\n"
            << "  sizes: expected " << expected.size() << ", actual " << actual.size();
    return message.str();
}

struct Translation {
    std::string output;
    std::string console;
    std::string errors;
};

// The whole run as the command line does it: target line, translation,
// flush, -warn's warnings, outcome.
Translation translate(const std::string& program, const std::string& argsLine) {
    std::vector<std::string> words;
    std::istringstream split(argsLine);
    // Words part at white space alone, with no quoting, so no option in a fixture can hold a
    // space. An empty args text adds no words.
    for (std::string word; split >> word;) words.push_back(word);
    std::vector<const char*> arguments{"in.txt", "out.asm"};
    // These pointers lead into the strings of `words`, which must not grow or change from here on.
    // The two paths before them only fill their places, since the translation reads and writes
    // memory.
    for (const auto& word : words) arguments.push_back(word.c_str());
    const quelbrin::Options options = quelbrin::readCommandLine(arguments).options;

    quelbrin::MemorySource source(program);
    quelbrin::MemorySink sink;
    quelbrin::MemorySink consoleSink;
    quelbrin::MemorySink errorSink;
    {
        // The inner block ends the writer and the console before the texts are taken from the
        // sinks, which must outlive both.
        quelbrin::OutputWriter out(sink);
        quelbrin::Console console(consoleSink, errorSink);
        console.report(options.target == quelbrin::targetWin32 ? quelbrin::Message::targetWin32
                                                               : quelbrin::Message::targetLinux);
        // Without -warn this stays empty and the translation gets a null pointer.
        std::optional<quelbrin::WarnCheck> check;
        if (options.warn) check.emplace();
        const int result = quelbrin::translateFile(source, out, options.listing, options.target, console,
                                                   check ? &*check : nullptr);
        // The flush comes after a failed translation too, and before the outcome line, because
        // that line depends on whether the writing succeeded.
        const bool written = out.flush();
        EXPECT_TRUE(written) << "writing to memory failed";
        if (result == 0 && check) {
            check->report(console);
        }
        console.report(result == 0 && written ? quelbrin::Message::done
                                              : quelbrin::Message::failed);
    }
    return {sink.text(), consoleSink.text(), errorSink.text()};
}

class Fixture : public testing::TestWithParam<std::string> {};

// Reading and parsing must succeed to go on, but the three comparisons are independent, so one run
// reports every text that differs.
TEST_P(Fixture, TranslatesByteForByte) {
    std::string file, error;
    ASSERT_TRUE(readWhole(fixtureDir / (GetParam() + ".fixture"), file));
    FixtureCase fixture;
    ASSERT_TRUE(parseFixture(file, fixture, error)) << GetParam() << ".fixture " << error;

    const Translation run = translate(fixture.program, fixture.args);
    const std::string outputDiff = firstDifference(fixture.output, run.output);
    EXPECT_TRUE(outputDiff.empty()) << GetParam() << " output: " << outputDiff;
    const std::string consoleDiff = firstDifference(fixture.console, run.console);
    EXPECT_TRUE(consoleDiff.empty()) << GetParam() << " console: " << consoleDiff;
    EXPECT_EQ(run.errors, fixture.errors) << GetParam();
}

// The fixtures are sound programs: with -warn as well, each prints what it
// prints without it, and writes the same output.
TEST_P(Fixture, GetsNoWarning) {
    std::string file, error;
    ASSERT_TRUE(readWhole(fixtureDir / (GetParam() + ".fixture"), file));
    FixtureCase fixture;
    ASSERT_TRUE(parseFixture(file, fixture, error)) << GetParam() << ".fixture " << error;

    // The added space keeps -warn a word of its own after other options and does no harm after an
    // empty args text.
    const Translation run = translate(fixture.program, fixture.args + " -warn");
    EXPECT_EQ(run.console, fixture.console);
    EXPECT_EQ(run.errors, fixture.errors);
    EXPECT_EQ(run.output, fixture.output);
}

// GoogleTest wants letters, digits and underscores in a test name, and each name once. As add-sub
// becomes add_sub, two fixtures must not differ only in replaced characters.
std::string testName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(fixtures, Fixture, testing::ValuesIn(fixtureNames()), testName);

// An empty or misplaced folder must not pass for a clean run.
TEST(Fixture, fixturesFolderIsNotEmpty) {
    // `fixtureNames` drops the error of a folder it cannot open and returns an empty list, which
    // would leave the parameterized tests without a case.
    EXPECT_GE(fixtureNames().size(), 5u) << "no fixtures found in " << fixtureDir;
}

// The loader itself: where a text ends, with and without its own line feed,
// and the files it must refuse rather than read as fixtures.
TEST(Fixture, FileSplitsIntoItsTexts) {
    FixtureCase fixture;
    std::string error;
    ASSERT_TRUE(parseFixture("LIT 1;\nJMP 0\n#### args\n-i\n#### console\ndone\n\n#### output\n\tnop\n",
                             fixture, error))
        << error;
    EXPECT_EQ(fixture.program, "LIT 1;\nJMP 0");
    EXPECT_EQ(fixture.args, "-i");
    EXPECT_EQ(fixture.console, "done\n");
    EXPECT_EQ(fixture.output, "\tnop");

    // A fresh object is needed, since the parser sets only the texts whose blocks it finds: the
    // earlier one would still hold -i as its args.
    FixtureCase withoutArgs;
    ASSERT_TRUE(parseFixture("ADD;\n\n#### console\n\n#### output\n\n", withoutArgs, error)) << error;
    EXPECT_EQ(withoutArgs.program, "ADD;\n");
    EXPECT_EQ(withoutArgs.args, "");
    EXPECT_EQ(withoutArgs.console, "");
    EXPECT_EQ(withoutArgs.output, "");

    // Each text fails a different check, in this order: no line feed at the end, no console block,
    // two output blocks, an unknown block name.
    for (const char* broken : {"ADD;\n#### console\ndone\n#### output\nx",
                               "ADD;\n#### output\nx\n",
                               "ADD;\n#### console\n\n#### output\n\n#### output\n\n",
                               "ADD;\n#### consol\n\n#### output\n\n"}) {
        EXPECT_FALSE(parseFixture(broken, fixture, error)) << broken;
    }
}

}  // namespace
