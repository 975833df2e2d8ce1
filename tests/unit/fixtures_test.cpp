// Whole-file translations compared byte for byte with worked-out results.
//
// Each fixture in QUELBRIN_FIXTURES is one file, NAME.fixture: the
// stack-machine program, then blocks, each opened by a marker line:
//   #### args      optional, the options as given after the two paths
//   #### console   the expected console text, target line to outcome line
//   #### output    the expected output file
// Each text is followed by one line feed that is not its own, so a text
// ending in a line feed shows an empty line before the next marker, and the
// file ends in a line feed. No program may hold a marker line.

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
#include "driver/translate_file.hpp"
#include "driver/warn_check.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path fixtureDir{QUELBRIN_FIXTURES};

std::vector<std::string> fixtureNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fixtureDir, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".fixture") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool readWhole(const fs::path& path, std::string& into) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    into.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

struct FixtureCase {
    std::string program;
    std::string args;
    std::string console;
    std::string output;
};

// Splits a fixture file into its texts; false, with the reason, when it is
// not one.
bool parseFixture(const std::string& file, FixtureCase& fixture, std::string& error) {
    constexpr std::string_view marker = "\n#### ";
    if (file.empty() || file.back() != '\n') {
        error = "does not end in a line feed";
        return false;
    }
    std::map<std::string, std::string> texts;
    std::string name = "program";
    std::size_t start = 0;
    for (;;) {
        const std::size_t separator = std::min(file.find(marker, start), file.size() - 1);
        if (!texts.emplace(name, file.substr(start, separator - start)).second) {
            error = "has two " + name + " blocks";
            return false;
        }
        if (separator == file.size() - 1) break;
        const std::size_t nameStart = separator + marker.size();
        const std::size_t nameEnd = file.find('\n', nameStart);
        name = file.substr(nameStart, nameEnd - nameStart);
        start = nameEnd + 1;
    }
    for (const auto& [block, text] : texts) {
        std::string* slot = block == "program" ? &fixture.program
                          : block == "args"    ? &fixture.args
                          : block == "console" ? &fixture.console
                          : block == "output"  ? &fixture.output
                                               : nullptr;
        if (!slot) {
            error = "has an unknown block " + block;
            return false;
        }
        *slot = text;
    }
    if (!texts.contains("console") || !texts.contains("output")) {
        error = "lacks its console or output block";
        return false;
    }
    return true;
}

// Control characters made visible, so that a stray tab or carriage return shows.
std::string visible(const std::string& text) {
    std::string shown;
    for (const char c : text) {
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
    const std::size_t at =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first -
        expected.begin();
    const std::size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t begin = (at == 0 || lineStart == std::string::npos) ? 0 : lineStart + 1;
    const auto lineOf = [begin](const std::string& text) {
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
};

// The whole run as the command line does it: target line, translation,
// flush, -warn's warnings, outcome.
Translation translate(const std::string& program, const std::string& argsLine) {
    std::vector<std::string> words;
    std::istringstream split(argsLine);
    for (std::string word; split >> word;) words.push_back(word);
    std::vector<const char*> arguments{"quelbrin", "in.txt", "out.asm"};
    for (const auto& word : words) arguments.push_back(word.c_str());
    const quelbrin::Options options = quelbrin::readOptions(arguments);

    quelbrin::MemorySource source(program);
    quelbrin::MemorySink sink;
    quelbrin::MemorySink consoleSink;
    {
        quelbrin::OutputWriter out(sink);
        quelbrin::Console console(consoleSink);
        console.report(options.target == quelbrin::targetWin32 ? quelbrin::Message::targetWin32
                                                               : quelbrin::Message::targetLinux);
        std::optional<quelbrin::WarnCheck> check;
        if (options.warn) check.emplace();
        const int result = quelbrin::translateFile(source, out, options.listing, options.target, console,
                                                   check ? &*check : nullptr);
        const bool written = out.flush();
        EXPECT_TRUE(written) << "writing to memory failed";
        if (result == 0 && check) {
            for (std::string_view argument : options.unknown) console.unknownOption(argument);
            check->report(console);
        }
        console.report(result == 0 && written ? quelbrin::Message::done
                                              : quelbrin::Message::failed);
    }
    return {sink.text(), consoleSink.text()};
}

class Fixture : public testing::TestWithParam<std::string> {};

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
}

// The fixtures are sound programs: with -warn as well, each prints what it
// prints without it, and writes the same output.
TEST_P(Fixture, GetsNoWarning) {
    std::string file, error;
    ASSERT_TRUE(readWhole(fixtureDir / (GetParam() + ".fixture"), file));
    FixtureCase fixture;
    ASSERT_TRUE(parseFixture(file, fixture, error)) << GetParam() << ".fixture " << error;

    const Translation run = translate(fixture.program, fixture.args + " -warn");
    EXPECT_EQ(run.console, fixture.console);
    EXPECT_EQ(run.output, fixture.output);
}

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

    FixtureCase withoutArgs;
    ASSERT_TRUE(parseFixture("ADD;\n\n#### console\n\n#### output\n\n", withoutArgs, error)) << error;
    EXPECT_EQ(withoutArgs.program, "ADD;\n");
    EXPECT_EQ(withoutArgs.args, "");
    EXPECT_EQ(withoutArgs.console, "");
    EXPECT_EQ(withoutArgs.output, "");

    for (const char* broken : {"ADD;\n#### console\ndone\n#### output\nx",
                               "ADD;\n#### output\nx\n",
                               "ADD;\n#### console\n\n#### output\n\n#### output\n\n",
                               "ADD;\n#### consol\n\n#### output\n\n"}) {
        EXPECT_FALSE(parseFixture(broken, fixture, error)) << broken;
    }
}

}  // namespace
