// The POSIX side of the platform seam.

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.hpp"
#include "platform/scratch_name.hpp"

namespace quelbrin::platform {

namespace {

int descriptor(FileHandle file) { return static_cast<int>(file); }

// The temporary output's path, where a signal handler may read it: it is
// written only while no handler can look (the flag is clear and interrupts
// are held), and the flag is a lock-free atomic.
char temporaryPath[PATH_MAX + 64];
std::atomic<bool> temporaryExists{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Async-signal-safe. The flag is cleared only once the file is gone, so that
// an interrupt in between removes it again (and finds nothing), never none;
// after a rename nothing is left under the name either.
void removeTemporary() {
    if (!temporaryExists) return;
    ::unlink(temporaryPath);
    temporaryExists = false;
}

// The folder -exe builds in, ending in a slash, kept the same way; the only
// files in it are these.
char buildFolderPath[PATH_MAX + 64];
std::atomic<bool> buildFolderExists{false};
constexpr std::string_view assemblyName = "program.asm";
constexpr std::string_view objectName = "program.o";
constexpr std::string_view strippedObjectName = "program-stripped.o";
// With an extension, so that the MinGW linker adds none.
constexpr std::string_view programName = "program.exe";
constexpr std::string_view buildFiles[] = {assemblyName, objectName, strippedObjectName, programName};

// Async-signal-safe, like removeTemporary().
void removeBuildFolder() {
    if (!buildFolderExists) return;
    const std::size_t length = std::strlen(buildFolderPath);
    for (const std::string_view name : buildFiles) {
        char path[sizeof buildFolderPath + 16];
        std::memcpy(path, buildFolderPath, length);
        std::memcpy(path + length, name.data(), name.size());
        path[length + name.size()] = '\0';
        ::unlink(path);
    }
    ::rmdir(buildFolderPath);
    buildFolderExists = false;
}

void removeTemporaries() {
    removeTemporary();
    removeBuildFolder();
}

// The command runCommand() waits for, the leader of a process group of its
// own; 0 when none runs.
std::atomic<pid_t> runningCommand{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Passes the interrupt on to the command's whole group (a compiler driver
// ends the programs it started), gives it two seconds to end, then kills
// what is left, so that nothing writes into the build folder once it goes.
// Async-signal-safe.
void endRunningCommand(int signal) {
    const pid_t command = runningCommand.exchange(0);
    if (command <= 0) return;
    ::kill(-command, signal);
    int status = 0;
    for (int waited = 0; waited < 200 && ::waitpid(command, &status, WNOHANG) == 0; ++waited) {
        ::poll(nullptr, 0, 10);  // a pause that a signal handler may take
    }
    ::kill(-command, SIGKILL);
    ::waitpid(command, &status, 0);
}

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : interrupts) sigaddset(&set, signal);
    return set;
}

// Holds interrupts back on this thread while a temporary file is created and
// its path recorded. quelbrin runs on one thread, so no other thread can
// take the interrupt meanwhile.
class InterruptsHeld {
public:
    InterruptsHeld() {
        const sigset_t set = interruptSet();
        pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t before_;
};

extern "C" void onInterrupt(int signal) {
    endRunningCommand(signal);
    removeTemporaries();
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered, with its default action, once the handler returns
}

// A descriptor that the process was started without is opened on the null
// device, for writing in place of standard input and for reading in place
// of standard output and error, so that using it fails as before.
void reopenIfClosed(int fd, int flags) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
        const int opened = ::open("/dev/null", flags);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

void ignore(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void removeTemporaryOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_mask = interruptSet();
    for (int signal : interrupts) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

// The path that `path` leads to once every symbolic link at its end is
// followed; nothing for a loop of links.
std::optional<std::string> followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
        if (size <= 0 || static_cast<std::size_t>(size) == sizeof target) return std::nullopt;
        std::string next(target, static_cast<std::size_t>(size));
        if (next.front() != '/') next.insert(0, path.substr(0, path.rfind('/') + 1));
        path = std::move(next);
    }
    return std::nullopt;
}

// The seed of the temporary names: the clock and the process.
std::uint64_t nameSeed() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 30 ^
           static_cast<std::uint64_t>(::getpid()) << 20;
}

// Makes ".NAME.XXXXXX" beside `target` with `make`, which returns -1 and
// sets errno when it cannot, and records it in `recorded`, with `room` bytes
// to spare after it, for removal.
template <std::size_t size, typename Make>
int makeBeside(const std::string& target, char (&recorded)[size], std::size_t room, std::atomic<bool>& exists,
               Make make) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(folder.size(), 200);
    if (folder.size() + name.size() + scratchLetters + 3 + room > size) return -1;
    std::uint64_t state = nameSeed();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "." + name + ".";
        appendScratchLetters(path, state);
        InterruptsHeld held;
        std::memcpy(recorded, path.c_str(), path.size() + 1);
        const int made = make(recorded);
        if (made >= 0) {
            exists = true;
            return made;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Creates the temporary output beside `target` with `mode` (less the
// creation mask). -1 when it cannot be created.
int createTemporary(const std::string& target, mode_t mode) {
    return makeBeside(target, temporaryPath, 0, temporaryExists, [mode](char* path) {
        return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    });
}

// Makes the build folder beside `target` and gives its path, which ends in
// a slash; empty when it cannot be made.
std::string makeBuildFolder(const std::string& target) {
    // Room for the slash added after the name.
    const int made = makeBeside(target, buildFolderPath, 1, buildFolderExists, [](char* path) {
        const int result = ::mkdir(path, 0700);
        if (result == 0) std::strcat(path, "/");
        return result;
    });
    return made < 0 ? std::string() : std::string(buildFolderPath);
}

FileIdentity identityOf(const struct stat& file) {
    return {static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino)};
}

// Looks at what `path` names now; false for an empty path, a folder, or a
// path that cannot be looked at.
bool lookAt(const char* path, struct stat& existing, bool& exists) {
    if (*path == '\0') return false;
    exists = ::stat(path, &existing) == 0;
    if (!exists && errno != ENOENT) return false;
    return !(exists && S_ISDIR(existing.st_mode));
}

// A regular file is replaced only when it is writable and is not the input.
Output::Opened mayReplace(const char* path, const struct stat& existing, const std::optional<FileIdentity>& input) {
    if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return Output::Opened::cannotOpen;
    if (input && identityOf(existing) == *input) return Output::Opened::sameAsInput;
    return Output::Opened::yes;
}

}  // namespace

bool File::close() {
    if (handle_ == noFile) return true;
    const int fd = descriptor(std::exchange(handle_, noFile));
    return ::close(fd) == 0;
}

void prepareProcess() {
    reopenIfClosed(STDIN_FILENO, O_WRONLY);
    reopenIfClosed(STDOUT_FILENO, O_RDONLY);
    reopenIfClosed(STDERR_FILENO, O_RDONLY);
    ignore(SIGPIPE);
    ignore(SIGXFSZ);
    // Started with SIGCHLD ignored, the system would reap the commands
    // itself, and how they ended would be lost.
    ::signal(SIGCHLD, SIG_DFL);
    removeTemporaryOnInterrupt();
}

void endNow(std::span<const std::string_view> lastWords, int status) {
    static std::atomic_flag ending;
    if (ending.test_and_set()) {
        for (;;) ::pause();  // another thread is ending the process
    }
    for (std::string_view words : lastWords) writeConsole(words.data(), words.size());
    removeTemporaries();
    ::_exit(status);
}

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

bool writeConsole(const char* bytes, std::size_t size) { return writeAll(STDOUT_FILENO, bytes, size); }

FileHandle standardStream(StandardStream stream) {
    switch (stream) {
        case StandardStream::input: return STDIN_FILENO;
        case StandardStream::output: return STDOUT_FILENO;
        case StandardStream::error: return STDERR_FILENO;
    }
    return noFile;
}

std::int64_t read(FileHandle file, char* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(descriptor(file), into, size);
        if (got >= 0 || errno != EINTR) return static_cast<std::int64_t>(got);
    }
}

bool seekToStart(FileHandle file) { return ::lseek(descriptor(file), 0, SEEK_SET) == 0; }

std::int64_t regularFileSize(FileHandle file) {
    struct stat status {};
    if (::fstat(descriptor(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return static_cast<std::int64_t>(status.st_size);
}

bool writeAll(FileHandle file, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(descriptor(file), bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

Input openInput(const char* path) {
    Input input;
    const int fd = std::string_view(path) == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                                  : ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return input;
    File file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) return input;
    if (S_ISREG(status.st_mode)) {
        input.identity = identityOf(status);
        input.readableTwice = ::lseek(fd, 0, SEEK_CUR) == 0;
    }
    input.file = std::move(file);
    return input;
}

File openScratchFile() {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] != '/') folder = "/tmp";
#ifdef O_TMPFILE
    const int unnamed = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return File(unnamed);
#endif
    std::string pattern = std::string(folder) + "/quelbrin-XXXXXX";
    InterruptsHeld held;  // so that the name is gone before an interrupt can end the process
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return File(fd);
}

Output::~Output() {
    if (replaced_.empty()) return;
    file_.close();
    removeTemporary();
}

Output::Opened Output::open(const char* path, const std::optional<FileIdentity>& input) {
    struct stat existing {};
    bool exists = false;
    if (!lookAt(path, existing, exists)) return Opened::cannotOpen;
    if (exists && !S_ISREG(existing.st_mode)) {
        file_ = File(::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY));
        return file_.isOpen() ? Opened::yes : Opened::cannotOpen;
    }
    if (exists) {
        if (const Opened replaceable = mayReplace(path, existing, input); replaceable != Opened::yes) return replaceable;
    }

    std::optional<std::string> target = followLinks(path);
    if (!target) return Opened::cannotOpen;
    // Created with no more permission than the old file has, then given
    // back the bits the creation mask took, where the file system allows.
    const int fd = createTemporary(*target, exists ? existing.st_mode & 0777 : 0666);
    if (fd < 0) return Opened::cannotOpen;
    file_ = File(fd);
    replaced_ = std::move(*target);
    if (exists) ::fchmod(fd, existing.st_mode & 0777);
    return Opened::yes;
}

bool Output::commit() {
    if (replaced_.empty()) return file_.close();
    const bool closed = file_.close();
    if (!closed || ::rename(temporaryPath, replaced_.c_str()) != 0) {
        removeTemporary();
        replaced_.clear();
        return false;
    }
    temporaryExists = false;
    replaced_.clear();
    return true;
}


ExecutableOutput::~ExecutableOutput() {
    if (!folder_.empty()) removeBuildFolder();
}

Output::Opened ExecutableOutput::open(const char* path, const std::optional<FileIdentity>& input) {
    struct stat existing {};
    bool exists = false;
    if (!lookAt(path, existing, exists) || (exists && !S_ISREG(existing.st_mode))) return Output::Opened::cannotOpen;
    if (exists) {
        if (const Output::Opened replaceable = mayReplace(path, existing, input); replaceable != Output::Opened::yes) {
            return replaceable;
        }
    }
    std::optional<std::string> target = followLinks(path);
    if (!target) return Output::Opened::cannotOpen;
    folder_ = makeBuildFolder(*target);
    if (folder_.empty()) return Output::Opened::cannotOpen;
    replaced_ = std::move(*target);
    return Output::Opened::yes;
}

std::string ExecutableOutput::assemblyPath() const { return folder_ + std::string(assemblyName); }
std::string ExecutableOutput::objectPath() const { return folder_ + std::string(objectName); }
std::string ExecutableOutput::strippedObjectPath() const { return folder_ + std::string(strippedObjectName); }
std::string ExecutableOutput::programPath() const { return folder_ + std::string(programName); }

File ExecutableOutput::createAssembly() const {
    return File(::open(assemblyPath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

bool ExecutableOutput::commit() {
    const bool renamed = ::rename(programPath().c_str(), replaced_.c_str()) == 0;
    removeBuildFolder();
    folder_.clear();
    return renamed;
}

const bool buildsLinuxPrograms = true;
const std::string_view win32LinkerCommand = "i686-w64-mingw32-gcc";

std::string environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

CommandRun runCommand(std::span<const std::string> command) {
    std::vector<char*> arguments;
    for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t ignoredHere;
    sigemptyset(&ignoredHere);
    sigaddset(&ignoredHere, SIGPIPE);
    sigaddset(&ignoredHere, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &ignoredHere);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A group of its own, so that an interrupt reaches what it starts too.
    // Such a group is in the terminal's background; it starts with SIGTTOU
    // ignored so that its messages reach a terminal set to stop background
    // writers instead of stopping it, and quelbrin waiting for ever.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t child = 0;
    int spawned = 0;
    {
        InterruptsHeld held;
        struct sigaction ignoreWrites {}, previous {};
        ignoreWrites.sa_handler = SIG_IGN;
        sigemptyset(&ignoreWrites.sa_mask);
        ::sigaction(SIGTTOU, &ignoreWrites, &previous);
        spawned = ::posix_spawnp(&child, arguments[0], &actions, &attributes, arguments.data(), environ);
        ::sigaction(SIGTTOU, &previous, nullptr);
        if (spawned == 0) runningCommand = child;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return CommandRun::notStarted;

    // Waited for without being reaped, so that its number stays its own
    // until an interrupt can no longer reach for it.
    siginfo_t ended {};
    while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    int status = 0;
    {
        InterruptsHeld held;
        runningCommand = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? CommandRun::succeeded : CommandRun::failed;
}

}  // namespace quelbrin::platform
