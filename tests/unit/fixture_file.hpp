#pragma once
// The whole-file fixtures. Each fixture in QUELBRIN_FIXTURES is one file,
// NAME.fixture: the stack-machine program, then blocks, each opened by a
// marker line:
//   #### args      optional, the options as given after the two paths
//   #### console   the expected console text, target line to outcome line
//   #### output    the expected output file
//   #### errors    optional, the expected text on standard error (else none)
// Each text is followed by one line feed that is not its own, so a text
// ending in a line feed shows an empty line before the next marker, and the
// file ends in a line feed. No program may hold a marker line.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrin::fixtures {

namespace fs = std::filesystem;

inline const fs::path fixtureDir{QUELBRIN_FIXTURES};

inline std::vector<std::string> fixtureNames() {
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

inline bool readWhole(const fs::path& path, std::string& into) {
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
    std::string errors;
};

// Splits a fixture file into its texts; false, with the reason, when it is
// not one.
inline bool parseFixture(const std::string& file, FixtureCase& fixture, std::string& error) {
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
                          : block == "errors"  ? &fixture.errors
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

}  // namespace quelbrin::fixtures
