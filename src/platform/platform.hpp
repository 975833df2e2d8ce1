#pragma once
// Everything that depends on the operating system, behind one small seam:
// the process's set-up, opening, reading and writing files, telling files
// apart, an output that replaces its file only when the run succeeds,
// interrupts, and starting the commands that -exe runs. posix.cpp is the
// POSIX side; another system gets a source file of its own beside it, chosen
// by the build.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelbrin::platform {

// An open file as the system names it (a descriptor on POSIX).
using FileHandle = std::intptr_t;
inline constexpr FileHandle noFile = -1;

// Owns an open file and closes it when it goes out of scope.
class File {
public:
    File() = default;
    explicit File(FileHandle handle) : handle_(handle) {}
    File(File&& other) noexcept : handle_(std::exchange(other.handle_, noFile)) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, noFile);
        }
        return *this;
    }
    ~File() { close(); }

    FileHandle handle() const { return handle_; }
    bool isOpen() const { return handle_ != noFile; }
    // False when the system reports that written bytes were lost.
    bool close();

private:
    FileHandle handle_ = noFile;
};

// Sets the process up before anything else runs: a closed standard
// descriptor is opened on the null device (the wrong way round, so that
// using it still fails) so that no file opened later takes its place; a
// write to a closed pipe or past the file size limit becomes a write error
// instead of a signal; and an interrupt (SIGINT, SIGTERM, SIGHUP, unless the
// process was started with it ignored) ends a running command and removes
// the temporary output before it ends the process as its default action
// would. A command started later gets the default action for the two
// signals ignored here back, and can be waited for even when the process
// was started with SIGCHLD ignored.
void prepareProcess();

// Ends the process at once with `status` after writing `lastWords` to
// standard output and removing the temporary output. For a failure after
// which nothing else can be trusted to run, on whichever thread.
[[noreturn]] void endNow(std::span<const std::string_view> lastWords, int status);

// The command line's arguments as UTF-8 text, the program's name first.
std::vector<std::string> arguments(int argc, char** argv);

// Writes console text to standard output, each line feed as the system's
// programs end their lines; false unless all of it was written.
bool writeConsole(const char* bytes, std::size_t size);

// The process's standard streams as they are, for a program that -run
// executes: its bytes pass unchanged, line ends included.
enum class StandardStream { input, output, error };
FileHandle standardStream(StandardStream stream);

// Bytes read into `into`, 0 at the end of the file, -1 on an error.
std::int64_t read(FileHandle file, char* into, std::size_t size);
bool seekToStart(FileHandle file);
// The size of a regular file; -1 for anything else.
std::int64_t regularFileSize(FileHandle file);
// False unless every byte was written.
bool writeAll(FileHandle file, const char* bytes, std::size_t size);

// Which file an open file is, whatever path led to it.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct Input {
    File file;  // not open when the input cannot be read
    // A regular file read from its first byte: it can be read twice.
    // Anything else (a pipe, a terminal, a device, standard input part way
    // through a file) can be read only once.
    bool readableTwice = false;
    // Known for a regular file, so that it is never replaced by the output.
    std::optional<FileIdentity> identity;
};

// Opens `path` for reading, or standard input for "-". A named pipe is
// waited on until a writer opens it. A folder cannot be read.
Input openInput(const char* path);

// A new file for a copy of an input that can be read only once, named in no
// folder (in the system's temporary folder while it exists) and gone once
// it is closed; not open when none could be made.
File openScratchFile();

// The output file. A regular file, or one that does not exist yet, is
// written as a new temporary file beside it that takes its place only when
// committed; the permission bits of the file it replaces are kept (a new one
// gets those the process's file creation mask allows). Through symbolic
// links the file they lead to is replaced, and the links stay. Anything else
// that exists (a device, a pipe, a terminal) is written as it is. Only one
// temporary output exists at a time, so that an interrupt can remove it.
class Output {
public:
    enum class Opened { yes, cannotOpen, sameAsInput };

    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // An output that was never committed is abandoned: its temporary file is
    // removed, and the file it was to replace keeps its bytes.
    ~Output();

    // Refused when the path is empty or names a folder, when the folder the
    // temporary file goes into is missing or not writable, when an existing
    // file is not writable, and when it is the input file.
    Opened open(const char* path, const std::optional<FileIdentity>& input);
    FileHandle handle() const { return file_.handle(); }
    // Closes the output and puts the temporary file in its file's place.
    // False when either fails; the old file then keeps its bytes.
    bool commit();

private:
    File file_;
    std::string replaced_;  // the path the temporary file replaces; empty when written as it is
};

// The executable that -exe makes, and the files it is made from, in a folder
// of their own beside it: the assembly, the object file (and with -g on
// linux the one objcopy writes) and the program the linker writes. The program takes the executable's place only when
// committed, with the permission bits the linker gave it; until then, and on
// an interrupt, the folder goes with what is in it. Through symbolic links
// the file they lead to is replaced, and the links stay. Only one exists at
// a time, so that an interrupt can remove it.
class ExecutableOutput {
public:
    ExecutableOutput() = default;
    ExecutableOutput(const ExecutableOutput&) = delete;
    ExecutableOutput& operator=(const ExecutableOutput&) = delete;
    ~ExecutableOutput();

    // Refused as Output::open refuses, and also when the path names
    // something other than a regular file, which a program cannot replace.
    Output::Opened open(const char* path, const std::optional<FileIdentity>& input);
    // The files in the folder, for the translation and the commands.
    std::string assemblyPath() const;
    std::string objectPath() const;
    std::string strippedObjectPath() const;  // what objcopy writes, with -g
    std::string programPath() const;
    // Creates the assembly file for writing; not open when it cannot be made.
    File createAssembly() const;
    // Puts the program in the executable's place and removes the folder.
    bool commit();

private:
    std::string folder_;    // ends in a slash; empty while none exists
    std::string replaced_;  // the path the program replaces
};

// Whether -exe builds linux programs on this system (not on Windows), and
// the MinGW gcc that links win32 programs: the cross compiler on POSIX,
// plain gcc on Windows.
extern const bool buildsLinuxPrograms;
extern const std::string_view win32LinkerCommand;

// The value of an environment variable as UTF-8 text; empty when it is not
// set.
std::string environmentVariable(const char* name);

enum class CommandRun { succeeded, failed, notStarted };

// Runs `command`, its first word a program found on the search path unless
// it holds a slash (on Windows: in the folders of PATH only, never the
// current one, with ".exe" added to a name without an extension; a
// backslash or colon also makes it a path), with this process's standard
// output and error and the null device as its input, and waits for it to
// end. Each word reaches the program whole, never through a shell. An
// interrupt meanwhile ends it, and the processes it started, before it ends
// this process.
CommandRun runCommand(std::span<const std::string> command);

}  // namespace quelbrin::platform
