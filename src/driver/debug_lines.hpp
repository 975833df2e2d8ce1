#pragma once
// The %line directives of -g. NASM attributes each line of its input to the
// file and line the latest directive names: a statement's code to the
// statement's line in the program, and the fixed text of the output (the
// win32 head, the program header, the runtime) to the output's own lines, so
// that a debugger shows the program's lines and none of the runtime's code
// as part of them.

#include <cstdint>
#include <string>
#include <string_view>

#include "io/output_writer.hpp"
#include "statements/statements.hpp"

namespace quelbrin {

class DebugLines final : public DebugMarks {
public:
    // Whether a directive can name `path`: NASM takes no control character
    // in a file name but the tab, and a line feed would end the directive.
    static bool canName(std::string_view path);

    // Both paths must be ones canName() accepts. Call it before anything is
    // written to `out`: it has the writer count the output's lines.
    DebugLines(OutputWriter& out, std::string_view inputPath, std::string_view outputPath);

    // What follows is the code of the statement on line `inputLine` of the
    // program, counting from 1 as an editor does.
    void statementAt(std::int64_t inputLine);
    void fixedTextFollows() override;
    void statementResumes() override;

private:
    OutputWriter& out_;
    std::string inputName_;   // as NASM reads them
    std::string outputName_;
    std::int64_t statementLine_ = 0;
};

}  // namespace quelbrin
