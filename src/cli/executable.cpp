#include "cli/executable.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "fixed_text.hpp"
#include "platform/platform.hpp"

namespace quelbrin {

namespace {

// A command that -exe runs, and what the user can do about it.
struct Tool {
    CommandVariableHelp help;  // the variable that names another command in its place
    std::string_view package;  // the Debian package that brings the command
    Message failed;
};

constexpr Tool linuxAssembler{{"QUELBRIN_LINUX_ASSEMBLER", "nasm", ""}, "nasm", Message::assemblerFailed};
constexpr Tool linuxLabelStripper{{"QUELBRIN_LINUX_OBJCOPY", "objcopy", " (with -g)"}, "binutils",
                                  Message::labelStripFailed};
constexpr Tool linuxLinker{{"QUELBRIN_LINUX_LINKER", "gcc", ""}, "gcc-multilib", Message::linkingFailed};
constexpr Tool win32Assembler{{"QUELBRIN_WIN32_ASSEMBLER", "nasm", ""}, "nasm", Message::assemblerFailed};
// Named by the platform: the cross compiler on Linux, gcc on Windows.
const Tool win32Linker{{"QUELBRIN_WIN32_LINKER", platform::win32LinkerCommand, ""}, "gcc-mingw-w64-i686",
                       Message::linkingFailed};

const std::array<CommandVariableHelp, 5> helpOfTools{
    linuxAssembler.help, linuxLabelStripper.help, linuxLinker.help, win32Assembler.help, win32Linker.help};

struct Step {
    const Tool& tool;
    std::vector<std::string> arguments;  // after the command
};

std::string commandOf(const Tool& tool) {
    const std::string named = platform::environmentVariable(std::string(tool.help.variable).c_str());
    return named.empty() ? std::string(tool.help.command) : named;
}

// objcopy's option that drops every symbol starting with `prefix`.
std::string strippingAll(std::string_view prefix) { return "--strip-symbol=" + std::string(prefix) + "*"; }

// The three commands of the README, with debug information for -g. The
// assembler runs with -O1: it then sizes each jump in one pass, in its long
// form, where its default passes sizing them take time that grows about as
// the square of the program's jumps. On
// linux the debug build also drops the symbols of the jump and comparison
// labels: gdb takes each for the start of a function without a frame, and
// its backtrace from anywhere after a label went wrong; the routines'
// func_ labels, main and the globals stay. objcopy writes a new file:
// changing one in place, it makes a scratch file of its own there, which an
// interrupt would leave in the build folder.
std::vector<Step> stepsFor(const Options& options, const BuildFiles& files) {
    std::vector<Step> steps;
    if (options.target == targetWin32) {
        std::vector<std::string> assemble{"-O1", "-f", "win32"};
        if (options.debug) assemble.insert(assemble.end(), {"-g", "-F", "cv8"});
        assemble.insert(assemble.end(), {files.assembly, "-o", files.object});
        steps.push_back({win32Assembler, assemble});
        std::vector<std::string> link;
        if (options.debug) link.push_back("-g");
        // Without the time of the link in its header, the same input gives
        // the same program.
        link.insert(link.end(), {files.object, "-o", files.program, "-lkernel32", "-Wl,--no-insert-timestamp"});
        steps.push_back({win32Linker, link});
        return steps;
    }
    std::vector<std::string> assemble{"-O1", "-f", "elf32"};
    if (options.debug) assemble.insert(assemble.end(), {"-g", "-F", "dwarf"});
    assemble.insert(assemble.end(), {files.assembly, "-o", files.object});
    steps.push_back({linuxAssembler, assemble});
    if (options.debug) {
        steps.push_back({linuxLabelStripper,
                         {"--wildcard", strippingAll(text::labelPrefix), strippingAll(text::trueLabelPrefix),
                          strippingAll(text::falseLabelPrefix), files.object, files.strippedObject}});
    }
    std::vector<std::string> link{"-m32", "-no-pie", "-z", "noexecstack"};
    if (options.debug) link.push_back("-g");
    link.insert(link.end(), {options.debug ? files.strippedObject : files.object, "-o", files.program});
    steps.push_back({linuxLinker, link});
    return steps;
}

}  // namespace

std::span<const CommandVariableHelp> commandVariableHelp() { return helpOfTools; }

bool assembleAndLink(const Options& options, const BuildFiles& files, Console& console) {
    for (const Step& step : stepsFor(options, files)) {
        std::vector<std::string> command{commandOf(step.tool)};
        command.insert(command.end(), step.arguments.begin(), step.arguments.end());
        switch (platform::runCommand(command, files.folder)) {
            case platform::CommandRun::succeeded: break;
            case platform::CommandRun::notStarted:
                console.couldNotRun(command.front(), step.tool.package);
                return false;
            case platform::CommandRun::failed: console.report(step.tool.failed); return false;
        }
    }
    return true;
}

}  // namespace quelbrin
