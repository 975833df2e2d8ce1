#include "cli/cli.hpp"

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "cli/executable.hpp"
#include "cli/output_file.hpp"
#include "cli/stream_copy.hpp"
#include "driver/debug_lines.hpp"
#include "driver/warn_check.hpp"
#include "driver/translate_file.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "platform/platform.hpp"
#include "run/run_command.hpp"

namespace quelbrin {

namespace {

// Once an allocation fails, on whichever thread, the run ends at once: the
// temporary output goes, and the old output keeps its bytes.
[[noreturn]] void endOutOfMemory() {
    const std::string_view lastWords[] = {messageText(Message::outOfMemory), messageText(Message::failed)};
    platform::endNow(lastWords, exitFailed);
}

// An input that can be read only once is copied first, so that the
// translation can read it twice.
bool translateInput(const platform::Input& input, OutputWriter& out, const Options& options, Console& console,
                    WarnCheck* check, DebugLines* debug) {
    FileSource inPlace(input.file.handle());
    StreamCopy copy;
    if (!input.readableTwice && !copy.copy(input.file.handle())) {
        console.report(Message::readError);
        return false;
    }
    ByteSource& source = input.readableTwice ? static_cast<ByteSource&>(inPlace) : copy.source();
    return translateFile(source, out, options.listing, options.target, console, check, debug) == 0;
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
// touched: a linux program from -exe where linux programs are not built,
// and with -g an input path that its directives cannot name.
std::optional<Message> refusal(const Options& options, std::string_view inputPath, std::string_view outputPath) {
    if (options.executable && options.target == targetLinux && !platform::buildsLinuxPrograms) {
        return Message::linuxProgramsElsewhere;
    }
    if (options.debug && !directiveName(options, inputPath, outputPath)) return Message::inputPathUnnamable;
    return std::nullopt;
}

// Says why an output cannot be used, if it cannot.
bool isUsable(Output::Opened opened, Console& console) {
    switch (opened) {
        case Output::Opened::cannotOpen: console.report(Message::cannotOpenOutput); return false;
        case Output::Opened::sameAsInput: console.report(Message::sameFile); return false;
        case Output::Opened::yes: break;
    }
    return true;
}

struct Translated {
    bool translated = false;  // every line, and the runtime
    bool written = false;     // every byte
};

// Translates the input into `file`, with directives that call the input
// `inputName`, if given.
Translated translateToFile(platform::FileHandle file, const std::optional<std::string>& inputName,
                           const platform::Input& input, const Options& options, Console& console,
                           WarnCheck* check) {
    FileSink sink(file);
    OutputWriter out(sink);
    std::optional<DebugLines> debug;
    if (inputName) debug.emplace(out, *inputName);
    Translated run;
    run.translated = translateInput(input, out, options, console, check, debug ? &*debug : nullptr);
    run.written = out.flush();
    return run;
}

// Reports a write error, and -warn's warnings once the translation is done;
// whether it is.
bool reportTranslation(const Translated& run, const Options& options, std::optional<WarnCheck>& check,
                       Console& console) {
    if (!run.written) console.report(Message::writeError);
    const bool done = run.translated && run.written;
    if (done && options.warn) {
        for (std::string_view argument : options.unknown) console.unknownOption(argument);
        check->report(console);
    }
    return done;
}

int outcome(bool done, Console& console) {
    console.report(done ? Message::done : Message::failed);
    return done ? exitDone : exitFailed;
}

int translateToOutput(const char* outputPath, const platform::Input& input, std::string_view inputPath,
                      const Options& options, Console& console) {
    Output output;
    if (!isUsable(output.open(outputPath, input.identity), console)) return exitFailed;
    console.report(targetMessage(options));
    std::optional<WarnCheck> check;
    if (options.warn) check.emplace();
    Translated run = translateToFile(output.handle(), directiveName(options, inputPath, outputPath), input, options,
                                     console, check ? &*check : nullptr);
    // Only a whole output takes the old one's place.
    if (run.translated && run.written) run.written = output.commit();
    return outcome(reportTranslation(run, options, check, console), console);
}

// -exe: the translation goes into a folder beside the executable, and the
// program made from it takes the executable's place only when it was
// assembled and linked. What the assembler would reject stops it before,
// with the line: -warn's check runs on every build.
int buildExecutable(const char* outputPath, const platform::Input& input, std::string_view inputPath,
                    const Options& options, Console& console) {
    ExecutableOutput executable;
    if (!isUsable(executable.open(outputPath, input.identity), console)) return exitFailed;
    console.report(targetMessage(options));
    std::optional<WarnCheck> check(std::in_place);
    Translated run;
    if (OpenedFile assembly = executable.createAssembly(); assembly.isOpen()) {
        run = translateToFile(assembly.handle(), directiveName(options, inputPath, outputPath), input, options,
                              console, &*check);
        run.written = assembly.close() && run.written;
    }
    bool done = reportTranslation(run, options, check, console) && !check->reportUnassemblable(console) &&
                assembleAndLink(options,
                                {executable.assemblyPath(), executable.objectPath(), executable.strippedObjectPath(),
                                 executable.programPath()},
                                console);
    if (done && !executable.commit()) {
        console.report(Message::writeError);
        done = false;
    }
    return outcome(done, console);
}

int translateInto(const char* outputPath, const platform::Input& input, std::span<const char* const> arguments,
                  Console& console) {
    const Options options = readOptions(arguments);
    if (const std::optional<Message> refused = refusal(options, arguments[1], outputPath)) {
        console.report(targetMessage(options));
        console.report(*refused);
        return outcome(false, console);
    }
    return options.executable ? buildExecutable(outputPath, input, arguments[1], options, console)
                              : translateToOutput(outputPath, input, arguments[1], options, console);
}

}  // namespace

void prepareProcess() {
    platform::prepareProcess();
    std::set_new_handler(endOutOfMemory);
}

int runQuelbrin(std::span<const char* const> arguments, Console& console) {
    if (run::asksToRun(arguments)) return run::runCommand(arguments);
    if (arguments.size() < 3) {
        // Answered only as the one argument: as the first of two, they
        // would be the input path.
        const std::string_view alone = arguments.size() == 2 ? arguments[1] : "";
        if (alone == "--help" || alone == "-h") {
            console.help(optionHelp(), commandVariableHelp());
            return exitDone;
        }
        if (alone == "--version") {
            console.report(Message::version);
            return exitDone;
        }
        console.report(Message::tooFewArguments);
        return exitUsage;
    }
    const platform::Input input = platform::openInput(arguments[1]);
    if (!input.file.isOpen()) {
        console.report(Message::cannotReadInput);
        return exitFailed;
    }
    return translateInto(arguments[2], input, arguments, console);
}

int withConsoleChecked(int status, Console& console) {
    return status == exitDone && !console.allSent() ? exitFailed : status;
}

}  // namespace quelbrin
