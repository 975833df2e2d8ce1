#pragma once
// The %line directives of -g. NASM attributes each line of its input to the
// file and line the latest directive names: a statement's code to the
// statement's line in the program, and the fixed text of the output (the
// win32 head, the program header, the runtime) to line 0, no line at all,
// so that a debugger steps over the runtime as over the C library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/output_writer.hpp"
#include "statements/statements.hpp"

namespace quelbrin {

class DebugLines final : public DebugMarks {
public:
    // How the directives name the input. NASM records the folder of the
    // assembly it reads as the one the names start from: an input in the
    // output's folder, or below it, is named from there; any other by its
    // absolute path, and "-" (standard input) as it is. None when a
    // directive cannot name it: NASM takes no control character in a file
    // name but the tab, and a line feed would end the directive.
    static std::optional<std::string> inputNameBeside(std::string_view inputPath, std::string_view outputPath);
    // ... as an absolute path, for an assembly whose folder does not last
    // (-exe's build folder).
    static std::optional<std::string> absoluteInputName(std::string_view inputPath);

    // `inputName` as one of the two above gives it. Call it before anything
    // is written to `out`.
    DebugLines(OutputWriter& out, std::string_view inputName);

    // What follows is the code of the statement on line `inputLine` of the
    // program, counting from 1 as an editor does.
    void statementAt(std::int64_t inputLine);
    void fixedTextFollows() override;
    void statementResumes() override;
    void routineEntryFollows(std::int32_t routineLine) override;
    // Writes the runtime, as fixed text that a debugger cannot stop in.
    void writeRuntime();

private:
    void directive(std::int64_t line);

    OutputWriter& out_;
    std::string inputName_;  // as NASM reads it
    bool named_ = false;     // by a directive already written
    std::int64_t statementLine_ = 0;
};

}  // namespace quelbrin
