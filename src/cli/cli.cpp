#include "cli/cli.hpp"

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "cli/executable.hpp"
#include "cli/held_output.hpp"
#include "cli/output_file.hpp"
#include "cli/run_command.hpp"
#include "cli/stream_copy.hpp"
#include "driver/debug_lines.hpp"
#include "driver/warn_check.hpp"
#include "driver/translate_file.hpp"
#include "io/file_stream.hpp"
#include "io/output_writer.hpp"
#include "platform/platform.hpp"

namespace quelbrin {

namespace {

// Once an allocation fails, on whichever thread, the run ends at once: the
// temporary output goes, and the old output keeps its bytes.
[[noreturn]] void endOutOfMemory() {
    const std::string_view lastWords[] = {messageText(Message::outOfMemory), messageText(Message::failed)};
    platform::endNow(lastWords, exitFailed);
}

// With the -gnu form, the last words go to standard error, made while
// memory could still be had.
std::string gnuLastWords;

[[noreturn]] void endOutOfMemoryOnStandardError() {
    platform::writeErrorConsole(gnuLastWords.data(), gnuLastWords.size());
    platform::endNow({}, exitFailed);
}

void useGnuForm(Console& console, std::string_view inputPath, std::string_view outputPath) {
    console.useGnuForm(inputPath, outputPath);
    gnuLastWords = gnuLine(Message::outOfMemory);
    std::set_new_handler(endOutOfMemoryOnStandardError);
}

// What one run knows before it translates: what the command line asks,
// the input, and where messages go.
struct Run {
    Options options;
    std::string inputPath;
    std::string outputPath;
    bool toStandardOutput = false;
    platform::Input input;
    Console& console;
    std::optional<WarnCheck> check;  // with -warn, and with -exe

    WarnCheck* checkIfAny() { return check ? &*check : nullptr; }
};

// An input that can be read only once is copied first, so that the
// translation can read it twice.
bool translateInput(Run& run, OutputWriter& out, DebugLines* debug) {
    StreamCopy copy;
    ByteSource* source = copy.readTwice(run.input);
    if (!source) {
        run.console.report(copy.failure());
        return false;
    }
    return translateFile(*source, out, run.options.listing, run.options.target, run.console, run.checkIfAny(),
                         debug) == 0;
}

Message targetMessage(const Options& options) {
    return options.target == targetWin32 ? Message::targetWin32 : Message::targetLinux;
}

// How the %line directives name the input, if the translation has them:
// with -g, and with -exe, so that the assembler's messages name the
// program's lines. -exe's assembly is in a folder that goes.
std::optional<std::string> directiveName(const Options& options, std::string_view inputPath,
                                         std::string_view outputPath) {
    if (options.executable) return DebugLines::absoluteInputName(inputPath);
    if (options.debug) return DebugLines::inputNameBeside(inputPath, outputPath);
    return std::nullopt;
}

// What the options ask for and cannot be done, refused before the output is
// touched: a program on standard output, a linux program from -exe where
// linux programs are not built, and with -g an input path that its
// directives cannot name.
std::optional<Message> refusal(const Run& run) {
    const Options& options = run.options;
    if (options.executable && run.toStandardOutput) return Message::programToPipe;
    if (options.executable && options.target == targetLinux && !platform::buildsLinuxPrograms) {
        return Message::linuxProgramsElsewhere;
    }
    if (options.debug && !directiveName(options, run.inputPath, run.outputPath)) return Message::inputPathUnnamable;
    return std::nullopt;
}

// Opens the output and says why it cannot be used, if it cannot: with the
// system's reason when a call failed.
template <typename Opening>
bool openedUsable(Opening& output, const Run& run) {
    platform::forgetFailure();
    const Output::Opened opened = output.open(run.outputPath.c_str(), run.input.identity);
    Console& console = run.console;
    switch (opened) {
        case Output::Opened::cannotOpen: console.report(Message::cannotOpenOutput); return false;
        case Output::Opened::sameAsInput: console.report(Message::sameFile); return false;
        case Output::Opened::yes: break;
    }
    return true;
}

// Translates the input into `sink`; then reports a write error (that of
// the scratch file of a held output, if that failed), or -warn's warnings
// once the translation is done. Whether it is, and no warning fails it.
bool translateTo(Run& run, ByteSink& sink, const HeldOutput* held = nullptr) {
    bool translated = false;
    bool written = false;
    {
        OutputWriter out(sink);
        std::optional<DebugLines> debug;
        const std::optional<std::string> inputName = directiveName(run.options, run.inputPath, run.outputPath);
        if (inputName) debug.emplace(out, *inputName);
        translated = translateInput(run, out, debug ? &*debug : nullptr);
        written = out.flush();
    }
    if (!written) run.console.report(held && held->spillFailed() ? Message::noScratchForOutput : Message::writeError);
    if (!translated || !written) return false;
    if (run.options.warn) run.check->report(run.console);
    if (!run.options.warningsFail || !run.console.warned()) return true;
    run.console.report(Message::warningsFailed);
    return false;
}

// After a translation that is done, a last step that writes (a copy, a
// commit, a close); a failed one fails the run as a write error.
template <typename Step>
bool writtenAfter(bool done, Step step, Console& console) {
    if (!done) return false;
    if (step()) return true;
    console.report(Message::writeError);
    return false;
}

int outcome(bool done, Console& console) {
    console.report(done ? Message::done : Message::failed);
    return done ? exitDone : exitFailed;
}

// The translation held until it is done, and then handed to `commit`.
template <typename Commit>
int writeHeld(Run& run, Commit commit) {
    run.console.report(targetMessage(run.options));
    HeldOutput held;
    const bool done = translateTo(run, held, &held);
    return outcome(writtenAfter(done, [&] { return commit(held); }, run.console), run.console);
}

// The translation into the output file, which takes the old one's place
// only when it is whole; or held, and copied to standard output, or into a
// file that is open already, only then.
int writeAssembly(Run& run) {
    if (run.toStandardOutput) {
        const platform::FileHandle standardOutput = platform::standardStream(platform::StandardStream::output);
        // A shell's >> can make standard output the input file.
        if (run.input.identity && platform::regularFileIdentity(standardOutput) == run.input.identity) {
            run.console.report(Message::sameFile);
            return exitFailed;
        }
        return writeHeld(run, [&](HeldOutput& held) { return held.copyTo(standardOutput); });
    }
    Output output;
    if (!openedUsable(output, run)) return exitFailed;
    if (output.held()) {
        return writeHeld(run, [&](HeldOutput& held) {
            return output.commitHeld([&](platform::FileHandle file) { return held.copyTo(file); });
        });
    }
    run.console.report(targetMessage(run.options));
    FileSink sink(output.handle());
    const bool done = translateTo(run, sink);
    return outcome(writtenAfter(done, [&] { return output.commit(); }, run.console), run.console);
}

// -exe: the translation goes into a folder beside the executable, and the
// program made from it takes the executable's place only when it was
// assembled and linked. What the assembler would reject stops it before,
// with the line: -warn's check runs on every build.
int buildProgram(Run& run) {
    ExecutableOutput executable;
    if (!openedUsable(executable, run)) return exitFailed;
    run.console.report(targetMessage(run.options));
    bool done = false;
    if (OpenedFile assembly = executable.createAssembly(); assembly.isOpen()) {
        FileSink sink(assembly.handle());
        done = writtenAfter(translateTo(run, sink), [&] { return assembly.close(); }, run.console);
    } else {
        run.console.report(Message::writeError);
    }
    done = done && !run.check->reportUnassemblable(run.console) &&
           assembleAndLink(run.options,
                           {executable.folder(), std::string(ExecutableOutput::assemblyName),
                            std::string(ExecutableOutput::objectName), std::string(ExecutableOutput::strippedObjectName),
                            std::string(ExecutableOutput::programName)},
                           run.console);
    return outcome(writtenAfter(done, [&] { return executable.commit(); }, run.console), run.console);
}

// Opens the input and runs one of the two verbs.
int translatePaths(const CommandLine& line, Console& console) {
    Run run{line.options, std::string(line.paths[0]), std::string(line.paths[1]),
            namesStandardOutput(platform::systemFileSystem(), std::string(line.paths[1])), {}, console, std::nullopt};
    console.namePaths(run.inputPath, run.outputPath);
    if (run.options.gnuMessages || run.toStandardOutput) useGnuForm(console, run.inputPath, run.outputPath);
    if (run.options.warn) {
        console.nameEveryFailedLine();
        console.followEditorLines();
    }
    platform::forgetFailure();
    run.input = platform::openInput(run.inputPath.c_str());
    if (!run.input.file.isOpen()) {
        console.report(Message::cannotReadInput);
        return exitFailed;
    }
    if (const std::optional<Message> refused = refusal(run)) {
        console.report(targetMessage(run.options));
        console.report(*refused);
        return outcome(false, console);
    }
    if (run.options.warn || run.options.executable) run.check.emplace();
    if (run.options.warn) run.check->nameAsWritten();
    return run.options.executable ? buildProgram(run) : writeAssembly(run);
}

// -run: what quelbrin says goes to standard error in the -gnu form, byte for
// byte the same on every system, beside the program's trace; standard
// output is the program's alone.
int runPath(const CommandLine& line) {
    FileSink errors(platform::standardStream(platform::StandardStream::error));
    Console console(errors);
    useGnuForm(console, line.paths[0], "");
    const int status = runProgram(line.options, line.paths[0], console, errors);
    return console.allSent() ? status : exitFailed;
}

}  // namespace

void prepareProcess() {
    platform::prepareProcess();
    std::set_new_handler(endOutOfMemory);
}

int runQuelbrin(std::span<const char* const> arguments, Console& console) {
    const CommandLine line = readCommandLine(arguments.subspan(arguments.empty() ? 0 : 1));
    // -run leaves standard output to the program, whatever the command line.
    if ((line.options.gnuMessages || line.options.run) && line.asks != CommandLine::Asks::translate) {
        useGnuForm(console, "", "");
    }
    switch (line.asks) {
        case CommandLine::Asks::help: console.help(optionHelp(), commandVariableHelp()); return exitDone;
        case CommandLine::Asks::version: console.report(Message::version); return exitDone;
        case CommandLine::Asks::tooFewPaths: console.report(Message::tooFewArguments); return exitUsage;
        case CommandLine::Asks::usageError: console.usageError(line.error); return exitUsage;
        case CommandLine::Asks::translate: break;
    }
    return line.options.run ? runPath(line) : translatePaths(line, console);
}

int withConsoleChecked(int status, Console& console) {
    return status == exitDone && !console.allSent() ? exitFailed : status;
}

}  // namespace quelbrin
