#include "cli/cli.hpp"

#include <new>
#include <optional>
#include <string_view>

#include "cli/stream_copy.hpp"
#include "driver/debug_lines.hpp"
#include "driver/symbol_check.hpp"
#include "driver/translate_file.hpp"
#include "io/byte_stream.hpp"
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

// An input that can be read only once is copied first, so that the
// translation can read it twice.
bool translateInput(const platform::Input& input, OutputWriter& out, const Options& options, Console& console,
                    SymbolCheck* symbols, DebugLines* debug) {
    FileSource inPlace(input.file.handle());
    StreamCopy copy;
    if (!input.readableTwice && !copy.copy(input.file.handle())) {
        console.report(Message::readError);
        return false;
    }
    ByteSource& source = input.readableTwice ? static_cast<ByteSource&>(inPlace) : copy.source();
    return translateFile(source, out, options.listing, options.target, console, symbols, debug) == 0;
}

Message targetMessage(const Options& options) {
    return options.target == targetWin32 ? Message::targetWin32 : Message::targetLinux;
}

// With -g the output names both paths in its directives; a path that cannot
// be named there is refused before the output is touched.
std::optional<Message> unnamablePath(const Options& options, std::string_view inputPath,
                                     std::string_view outputPath) {
    if (!options.debug) return std::nullopt;
    if (!DebugLines::canName(inputPath)) return Message::inputPathUnnamable;
    if (!DebugLines::canName(outputPath)) return Message::outputPathUnnamable;
    return std::nullopt;
}

int translateInto(const char* outputPath, const platform::Input& input, std::span<const char* const> arguments,
                  Console& console) {
    const Options options = readOptions(arguments);
    if (const std::optional<Message> refusal = unnamablePath(options, arguments[1], outputPath)) {
        console.report(targetMessage(options));
        console.report(*refusal);
        console.report(Message::failed);
        return exitFailed;
    }
    platform::Output output;
    switch (output.open(outputPath, input.identity)) {
        case platform::Output::Opened::cannotOpen: console.report(Message::cannotOpenOutput); return exitFailed;
        case platform::Output::Opened::sameAsInput: console.report(Message::sameFile); return exitFailed;
        case platform::Output::Opened::yes: break;
    }

    console.report(targetMessage(options));

    std::optional<SymbolCheck> symbols;
    if (options.warn) symbols.emplace();
    bool translated = false;
    bool written = false;
    {
        FileSink sink(output.handle());
        OutputWriter out(sink, OutputWriter::defaultCapacity, OutputWriter::Writes::behind);
        std::optional<DebugLines> debug;
        if (options.debug) debug.emplace(out, arguments[1], outputPath);
        translated = translateInput(input, out, options, console, symbols ? &*symbols : nullptr,
                                    debug ? &*debug : nullptr);
        written = out.flush();
    }
    // Only a whole output takes the old one's place.
    if (translated && written) written = output.commit();
    if (!written) console.report(Message::writeError);
    const bool done = translated && written;
    if (done && symbols) symbols->report(console);
    console.report(done ? Message::done : Message::failed);
    return done ? exitDone : exitFailed;
}

}  // namespace

void prepareProcess() {
    platform::prepareProcess();
    std::set_new_handler(endOutOfMemory);
}

int runQuelbrin(std::span<const char* const> arguments, Console& console) {
    if (arguments.size() < 3) {
        // Answered only as the one argument: as the first of two, they
        // would be the input path.
        const std::string_view alone = arguments.size() == 2 ? arguments[1] : "";
        if (alone == "--help" || alone == "-h") {
            console.help(optionHelp());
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
