// Whole-file translations compared byte for byte with worked-out results.
//
// Each fixture in QUELBRIN_FIXTURES is a set of files sharing one name:
//   NAME.txt      the stack-machine program
//   NAME.args     optional, one line of options as given after the two paths
//   NAME.asm      the expected output file
//   NAME.console  the expected console text, target line to outcome line

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "driver/translate_file.hpp"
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
        if (entry.is_regular_file() && entry.path().extension() == ".txt") {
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
// flush, outcome.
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
        const int result =
            quelbrin::translateFile(source, out, options.listing, options.target, console);
        const bool written = out.flush();
        EXPECT_TRUE(written) << "writing to memory failed";
        console.report(result == 0 && written ? quelbrin::Message::done
                                              : quelbrin::Message::failed);
    }
    return {sink.text(), consoleSink.text()};
}

class Fixture : public testing::TestWithParam<std::string> {};

TEST_P(Fixture, TranslatesByteForByte) {
    const fs::path base = fixtureDir / GetParam();
    std::string program, expectedOutput, expectedConsole, argsLine;
    ASSERT_TRUE(readWhole(fs::path(base).replace_extension(".txt"), program));
    ASSERT_TRUE(readWhole(fs::path(base).replace_extension(".asm"), expectedOutput))
        << "missing " << GetParam() << ".asm";
    ASSERT_TRUE(readWhole(fs::path(base).replace_extension(".console"), expectedConsole))
        << "missing " << GetParam() << ".console";
    readWhole(fs::path(base).replace_extension(".args"), argsLine);  // optional

    const Translation run = translate(program, argsLine);
    const std::string outputDiff = firstDifference(expectedOutput, run.output);
    EXPECT_TRUE(outputDiff.empty()) << GetParam() << ".asm: " << outputDiff;
    const std::string consoleDiff = firstDifference(expectedConsole, run.console);
    EXPECT_TRUE(consoleDiff.empty()) << GetParam() << ".console: " << consoleDiff;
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

}  // namespace
