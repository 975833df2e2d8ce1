#pragma once
// Everything that depends on the operating system, behind one small seam:
// the process's set-up, the console, opening, reading and writing files,
// the file system calls that the output's rules (src/cli/output_file.hpp)
// are built on, interrupts, and starting the commands that -exe runs.
// posix.cpp is the POSIX side and windows.cpp the Windows one; the build
// picks one.

#include <csignal>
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
// instead of a signal; and an interrupt (unless the process was started
// with it ignored) ends a running command and removes the registered
// leftovers before it ends the process as its default action would. A
// command started later gets the default action for the two signals ignored
// here back, and can be waited for even when the process was started with
// SIGCHLD ignored.
void prepareProcess();

// Gives a write to a closed pipe or past the file size limit back the action
// the process was started with, for a program run in place of quelbrin's own
// work: where that action ends the process, it ends as the program would.
void writeErrorsAsAtStart();

// For a program run in place of quelbrin's own work: from now on SIGINT and
// SIGTERM (on Windows, Ctrl-C and Ctrl-Break) only raise the flag returned,
// which then holds the signal's number, and a read of input that waits
// returns -1 once it is raised. A signal ignored at the start stays ignored.
const volatile std::sig_atomic_t* catchStopSignals();
// The signal the flag holds, its name ("SIGINT"), and the end of the
// process by it, as its default action ends it.
int takenStopSignal();
std::string_view signalName(int signal);
[[noreturn]] void endBySignal(int signal);

// Ends the process at once with `status` after writing `lastWords` to
// standard output and removing the registered leftovers. For a failure after
// which nothing else can be trusted to run, on whichever thread.
[[noreturn]] void endNow(std::span<const std::string_view> lastWords, int status);

// The command line's arguments as UTF-8 text, the program's name first.
std::vector<std::string> arguments(int argc, char** argv);

// Writes console text to standard output, each line feed as the system's
// programs end their lines; false unless all of it was written.
bool writeConsole(const char* bytes, std::size_t size);
// The same on standard error.
bool writeErrorConsole(const char* bytes, std::size_t size);
// In the system's words, why the call that failed last failed: after a
// failed openInput, Output::open or read, for a message that says so; empty
// when none did since forgetFailure().
std::string lastFailure();
void forgetFailure();
// Says that a path was refused because it names a folder, as the system
// says it when a folder is opened for writing.
void failAsFolder();

// The process's standard streams as files, whose bytes pass unchanged, line
// ends included: a translation written to standard output, and the streams
// of a program that -run executes.
enum class StandardStream { input, output, error };
FileHandle standardStream(StandardStream stream);

// Whether the file is a terminal (on Windows, a console), where nothing of a
// program's text may pass as a control sequence and a program's lines are
// shown as they are written.
bool isTerminal(FileHandle file);

// Whether two handles are the same open file (one terminal, or one file or
// pipe that both streams were sent to), so that what each writes lands
// among the other's bytes.
bool sameFile(FileHandle first, FileHandle second);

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

// Which regular file an open file is; nothing for anything else (a pipe, a
// terminal, a device).
std::optional<FileIdentity> regularFileIdentity(FileHandle file);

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

// A new file for a copy of an input that can be read only once, or of an
// output held until the run is done, named in no folder (in the system's
// temporary folder while it exists) and gone once it is closed; not open
// when none could be made.
File openScratchFile();

// The folder openScratchFile() uses, and the environment variable that
// named it (empty when none did), for a message when none could be made.
struct ScratchFolder {
    std::string path;
    std::string variable;
};
ScratchFolder scratchFolder();

// What the system said when a call failed (errno on POSIX, GetLastError on
// Windows), so that a later message can say why; 0 when it did not fail.
using SystemError = std::uint32_t;

// What a path names once every link on it is followed.
enum class PathKind { missing, regularFile, folder, other };

struct PathStatus {
    PathKind kind = PathKind::missing;  // missing only when no such name exists
    FileIdentity identity;              // of a regular file
    std::uint32_t permissions = 0;      // a regular file's POSIX permission bits
    SystemError error = 0;              // set when the path could not be looked at
};

// The last name of a path, when it is a symbolic link.
struct Link {
    bool isLink = false;
    std::string target;  // as the link spells it, relative to the link's folder or not
    SystemError error = 0;  // set when a link could not be read
};

// A file or folder just made, or an existing file opened.
struct Made {
    FileHandle file = noFile;
    SystemError error = 0;
    bool nameTaken = false;  // the error says something has the name already
};

// What an interrupt, or a failure that ends the process at once, removes
// while it is registered: the temporary output, or the build folder with
// everything in it.
enum class Leftover { temporaryOutput, buildFolder };

// The separators a path's last name follows (the first is the one this
// system writes).
extern const std::string_view pathSeparators;

// The file system calls that the output's rules are built on, behind an
// interface so that a test can put a model of a file system in their place.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual PathStatus look(const std::string& path) = 0;
    // Nothing when the last name is no link (Windows: never one).
    virtual Link readLink(const std::string& path) = 0;
    // The folder that holds the last name of `path`, from the root, every
    // link on the way followed and "." and ".." gone; empty when it cannot
    // be told.
    virtual std::string realFolder(const std::string& path) = 0;
    // Which file standard output is (any kind of file); nothing when it
    // cannot be told.
    virtual std::optional<FileIdentity> standardOutputIdentity() = 0;
    // Whether an existing file may be written and replaced (Windows: not
    // read-only, and not held by another program).
    virtual SystemError checkReplaceable(const std::string& path) = 0;
    // A new file, never an existing one, with `permissions` less the
    // creation mask, shared with its deletion.
    virtual Made createNew(const std::string& path, std::uint32_t permissions) = 0;
    // An existing file for writing as it is, or emptied first.
    virtual Made openToWrite(const std::string& path, bool emptied) = 0;
    virtual SystemError setPermissions(FileHandle file, std::uint32_t permissions) = 0;
    // Fails when written bytes were lost.
    virtual SystemError close(FileHandle file) = 0;
    virtual Made makeFolder(const std::string& path) = 0;
    // Puts `from` in the place of `to`, whether or not `to` exists.
    virtual SystemError replace(const std::string& from, const std::string& to) = 0;
    virtual SystemError removeFile(const std::string& path) = 0;
    // The folder and every file in it.
    virtual SystemError removeFolder(const std::string& path) = 0;
    // While held, an interrupt waits: a file is made and registered, or put
    // in its place or removed and forgotten, as one step.
    virtual void holdInterrupts() = 0;
    virtual void releaseInterrupts() = 0;
    // Called with interrupts held; fails when the path does not fit the
    // storage that the interrupt handler reads.
    virtual SystemError registerLeftover(Leftover kind, const std::string& path) = 0;
    virtual void forgetLeftover(Leftover kind) = 0;
    // The seed of temporary names: the clock and the process.
    virtual std::uint64_t nameSeed() = 0;
};

// The system's own file system.
FileSystem& systemFileSystem();

// Whether -exe builds linux programs on this system (not on Windows), and
// the MinGW gcc that links win32 programs: the cross compiler on POSIX,
// plain gcc on Windows.
extern const bool buildsLinuxPrograms;
extern const std::string_view win32LinkerCommand;

// The value of an environment variable as UTF-8 text; empty when it is not
// set.
std::string environmentVariable(const char* name);

// `path` (UTF-8) from the root, with "/" between its names: as it is when
// it starts there, else after the current folder (on Windows, completed by
// the system for its drive). Empty when the current folder cannot be told.
std::string absolutePath(std::string_view path);

enum class CommandRun { succeeded, failed, notStarted };

// Runs `command` in `folder` as its current folder, its first word a
// program found on the search path unless it holds a slash (on Windows: in
// the folders of PATH only, never the current one, with ".exe" added to a
// name without an extension; a backslash or colon also makes it a path),
// a path taken from quelbrin's own current folder, with this process's
// standard output and error and the null device as its input, and waits
// for it to end. Each word reaches the program whole, never through a
// shell. An interrupt meanwhile ends it, and the processes it started,
// before it ends this process; a stop (Ctrl-Z) stops them with this process
// and they go on with it; and they end with this process however it ends,
// the registered build folder removed after them even when this process was
// killed.
CommandRun runCommand(std::span<const std::string> command, const std::string& folder);

}  // namespace quelbrin::platform
