#include "cli/cli.hpp"

#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/symbol_check.hpp"
#include "driver/translate_file.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"

namespace quelbrin {

namespace {

// Closes a file descriptor when it goes out of scope.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_;
};

bool isReadableTwice(const struct stat& file) {
    return !S_ISDIR(file.st_mode) && !S_ISFIFO(file.st_mode) && !S_ISSOCK(file.st_mode);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The output is opened without truncation so that it can first be compared
// with the input; only then is it emptied, by the writer as it starts.
int translateInto(const char* outputPath, int inputFd, const struct stat& input,
                  std::span<const char* const> arguments, Console& console) {
    OpenFile output(::open(outputPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    struct stat outputStat {};
    if (!output.isOpen() || ::fstat(output.fd(), &outputStat) != 0) {
        console.report(Message::cannotOpenOutput);
        return exitFailed;
    }
    if (S_ISREG(input.st_mode) && sameFile(input, outputStat)) {
        console.report(Message::sameFile);
        return exitFailed;
    }

    const Options options = readOptions(arguments);
    console.report(options.target == targetWin32 ? Message::targetWin32 : Message::targetLinux);

    FileSource source(inputFd);
    FileSink sink(output.fd(), S_ISREG(outputStat.st_mode) ? FileSink::Start::emptied : FileSink::Start::asItIs);
    OutputWriter out(sink, OutputWriter::defaultCapacity, OutputWriter::Writes::behind);
    std::optional<SymbolCheck> symbols;
    if (options.warn) symbols.emplace();
    const bool translated = translateFile(source, out, options.listing, options.target, console,
                                          symbols ? &*symbols : nullptr) == 0;
    const bool written = out.flush();
    if (!written) console.report(Message::writeError);
    const bool done = translated && written;
    if (done && symbols) symbols->report(console);
    console.report(done ? Message::done : Message::failed);
    return done ? exitDone : exitFailed;
}

}  // namespace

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
    // Opened without blocking, so that a named pipe with no writer is
    // refused rather than waited for: the input is read twice, and a pipe
    // can be read only once.
    OpenFile input(::open(arguments[1], O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat inputStat {};
    if (!input.isOpen() || ::fstat(input.fd(), &inputStat) != 0 || !isReadableTwice(inputStat) ||
        ::fcntl(input.fd(), F_SETFL, 0) != 0) {
        console.report(Message::cannotReadInput);
        return exitFailed;
    }
    return translateInto(arguments[2], input.fd(), inputStat, arguments, console);
}

}  // namespace quelbrin
