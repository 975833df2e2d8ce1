// The POSIX side of the platform seam.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/leftovers.hpp"
#include "platform/platform.hpp"

namespace quelbrin::platform {

namespace {

int descriptor(FileHandle file) { return static_cast<int>(file); }

// Removes everything in the open folder `folder`, and closes it: its files
// and links (never followed), and the folders in it with what they hold, to
// a depth of `depth` more. On Linux the names are read into a buffer of each
// level's own, so that a signal handler may call it; elsewhere readdir() may
// allocate.
void removeContents(int folder, int depth) {
    const auto remove = [folder, depth](const char* name) {
        if (std::string_view(name) == "." || std::string_view(name) == "..") return;
        if (::unlinkat(folder, name, 0) == 0 || depth == 0) return;
        const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (inner < 0) return;
        removeContents(inner, depth - 1);
        ::unlinkat(folder, name, AT_REMOVEDIR);
    };
#ifdef __linux__
    alignas(8) char names[4096];
    for (ssize_t got; (got = ::getdents64(folder, names, sizeof names)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(names + at);
            at += entry->d_reclen;
            remove(entry->d_name);
        }
    }
    ::close(folder);
#else
    DIR* const entries = ::fdopendir(folder);
    if (entries == nullptr) {
        ::close(folder);
        return;
    }
    while (const struct dirent* entry = ::readdir(entries)) remove(entry->d_name);
    ::closedir(entries);
#endif
}

// How deep the folders a command makes in the build folder are followed.
constexpr int buildFolderDepth = 16;

// Removes the folder at `path` with everything in it; false when the folder
// is still there.
bool removeFolderAt(const char* path) {
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folder >= 0) removeContents(folder, buildFolderDepth);
    return ::rmdir(path) == 0;
}

// A registered leftover's path, where a signal handler may read it: it is
// written only while no handler can look (the flag is clear and interrupts
// are held), and the flag is a lock-free atomic.
using LeftoverPath = LeftoverSlot<char[PATH_MAX + 64], std::atomic<bool>>;
static_assert(std::atomic<bool>::is_always_lock_free);
LeftoverPath leftovers[2];  // by Leftover

// Async-signal-safe.
void removeLeftovers() {
    removeRegistered(leftovers, [](const char* path) { ::unlink(path); }, removeFolderAt);
}

// The keeper of the command runCommand() waits for, the leader of the
// command's process group; 0 when none runs.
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

// The signals whose default action ends the process and that a user, a
// terminal, a limit or a timer sends; SIGPIPE and SIGXFSZ are write errors
// instead.
constexpr int interrupts[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGUSR1, SIGUSR2};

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

// The signal the system sends the keeper of a command when quelbrin ends.
int quelbrinGone() { return SIGRTMIN; }

// The keeper's answer to quelbrin's end, however it ended: a process of its
// own, outside the command's group, kills the group (the keeper with it),
// gives it two seconds to go, and removes the build folder that quelbrin
// registered before it started the command. Async-signal-safe.
extern "C" void onQuelbrinGone(int) {
    const pid_t group = ::getpgrp();
    const pid_t remover = ::fork();
    if (remover == 0) {
        ::setpgid(0, 0);
        ::kill(-group, SIGKILL);
        for (int waited = 0; waited < 200 && ::kill(-group, 0) == 0; ++waited) ::poll(nullptr, 0, 10);
        removeLeftovers();
        ::_exit(0);
    }
    if (remover < 0) ::kill(-group, SIGKILL);
    for (;;) ::pause();  // until the remover kills the group
}

// Runs in the process runCommand() forks, the leader of a process group for
// the command and whatever it starts: a terminal's or a job's signal reaches
// quelbrin's group and so does not end the keeper, which ends the whole
// group when quelbrin ends, however it ends (a SIGKILL included), as an
// interrupt passed on does, and removes the build folder then. Starts the
// command in `folder` with the null device as its input and the signals at
// their defaults, and ends with 0 when it succeeded, 1 when it failed, or
// the error written to `report` when it could not be started. A stop passed
// on stops the command, never the keeper, which has nothing to stop.
[[noreturn]] void keepCommand(pid_t quelbrin, char* const* arguments, const char* folder, int report) {
    ::setpgid(0, 0);
    for (int signal : interrupts) ::signal(signal, SIG_IGN);
    ::signal(SIGTSTP, SIG_IGN);
    // The group is in a terminal's background: its messages must reach a
    // terminal set to stop background writers instead of stopping it, and
    // quelbrin waiting for ever.
    ::signal(SIGTTOU, SIG_IGN);
    struct sigaction gone {};
    gone.sa_handler = onQuelbrinGone;
    sigemptyset(&gone.sa_mask);
    ::sigaction(quelbrinGone(), &gone, nullptr);
#ifdef PR_SET_PDEATHSIG
    ::prctl(PR_SET_PDEATHSIG, quelbrinGone());  // elsewhere the group outlives a killed quelbrin
#endif
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::getppid() != quelbrin) onQuelbrinGone(0);  // it ended before the keeper could watch

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Only the command goes into the folder: the keeper stays where
    // quelbrin is, from where the build folder's registered path leads.
    posix_spawn_file_actions_addchdir_np(&actions, folder);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults = interruptSet();
    for (int signal : {SIGPIPE, SIGXFSZ, SIGTSTP, quelbrinGone()}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t command = 0;
    const int spawned = ::posix_spawnp(&command, arguments[0], &actions, &attributes, arguments, environ);
    if (spawned != 0) {
        ::write(report, &spawned, sizeof spawned);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(command, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
}

extern "C" void onInterrupt(int signal) {
    endRunningCommand(signal);
    removeLeftovers();
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered, with its default action, once the handler returns
}

// SIGINT or SIGTERM, taken while a program runs.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) { stopSignal = signal; }

// Ctrl-Z, or any SIGTSTP: a running command is stopped with quelbrin, and
// goes on with it. quelbrin then stops as the default action does, and
// passes SIGCONT on once it goes on (or at once, when the system does not
// stop a process whose group has no parent in the session). Async-signal-safe.
extern "C" void onStop(int) {
    const pid_t command = runningCommand.load();
    if (command > 0) ::kill(-command, SIGTSTP);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction handler {};
    ::sigaction(SIGTSTP, &stop, &handler);
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stopping, nullptr);
    ::raise(SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    ::sigaction(SIGTSTP, &handler, nullptr);
    if (command > 0) ::kill(-command, SIGCONT);
}

// A SIGCONT after a SIGSTOP, which no handler sees.
extern "C" void onContinue(int) {
    const pid_t command = runningCommand.load();
    if (command > 0) ::kill(-command, SIGCONT);
}

void passStopsOn() {
    struct sigaction before {};
    if (::sigaction(SIGTSTP, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    action.sa_handler = onStop;
    ::sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = onContinue;
    ::sigaction(SIGCONT, &action, nullptr);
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

// SIGPIPE's and SIGXFSZ's actions as the process was started with them.
struct sigaction pipeAtStart {};
struct sigaction fileSizeAtStart {};

void ignore(int signal, struct sigaction& before) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &before);
}

void removeLeftoversOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_mask = interruptSet();
    for (int signal : interrupts) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

FileIdentity identityOf(const struct stat& file) {
    return {static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino)};
}

SystemError failed() { return static_cast<SystemError>(errno); }
SystemError failedUnless(bool done) { return done ? 0 : failed(); }

Made made(int fd) {
    if (fd >= 0) return {fd, 0, false};
    return {noFile, failed(), errno == EEXIST};
}

class SystemFiles final : public FileSystem {
public:
    PathStatus look(const std::string& path) override {
        struct stat existing {};
        PathStatus status;
        if (::stat(path.c_str(), &existing) != 0) {
            if (errno != ENOENT) status.error = failed();
            return status;
        }
        status.kind = S_ISREG(existing.st_mode)   ? PathKind::regularFile
                      : S_ISDIR(existing.st_mode) ? PathKind::folder
                                                  : PathKind::other;
        status.identity = identityOf(existing);
        status.permissions = existing.st_mode & 0777;
        return status;
    }

    Link readLink(const std::string& path) override {
        struct stat entry {};
        Link link;
        if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return link;
        link.isLink = true;
        char target[PATH_MAX];
        const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
        if (size < 0) link.error = failed();
        else if (static_cast<std::size_t>(size) == sizeof target) link.error = ENAMETOOLONG;
        else link.target.assign(target, static_cast<std::size_t>(size));
        return link;
    }

    std::string realFolder(const std::string& path) override {
        const std::size_t separator = path.rfind('/');
        const std::string folder = separator == std::string::npos ? "." : path.substr(0, separator + 1);
        char real[PATH_MAX];
        return ::realpath(folder.c_str(), real) ? real : "";
    }

    std::optional<FileIdentity> standardOutputIdentity() override {
        struct stat status {};
        if (::fstat(STDOUT_FILENO, &status) != 0) return std::nullopt;
        return identityOf(status);
    }

    SystemError checkReplaceable(const std::string& path) override {
        return failedUnless(::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0);
    }

    Made createNew(const std::string& path, std::uint32_t permissions) override {
        return made(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(permissions)));
    }

    Made openToWrite(const std::string& path, bool emptied) override {
        return made(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (emptied ? O_TRUNC : 0)));
    }

    SystemError setPermissions(FileHandle file, std::uint32_t permissions) override {
        return failedUnless(::fchmod(descriptor(file), static_cast<mode_t>(permissions)) == 0);
    }

    SystemError close(FileHandle file) override { return failedUnless(File(file).close()); }

    Made makeFolder(const std::string& path) override {
        if (::mkdir(path.c_str(), 0700) == 0) return {};
        return made(-1);
    }

    SystemError replace(const std::string& from, const std::string& to) override {
        return failedUnless(::rename(from.c_str(), to.c_str()) == 0);
    }

    SystemError removeFile(const std::string& path) override { return failedUnless(::unlink(path.c_str()) == 0); }

    SystemError removeFolder(const std::string& path) override {
        return failedUnless(removeFolderAt(path.c_str()));
    }

    void holdInterrupts() override { held_.emplace(); }
    void releaseInterrupts() override { held_.reset(); }

    SystemError registerLeftover(Leftover kind, const std::string& path) override {
        LeftoverPath& leftover = leftovers[static_cast<std::size_t>(kind)];
        if (path.size() >= sizeof leftover.path) return ENAMETOOLONG;
        std::memcpy(leftover.path, path.c_str(), path.size() + 1);
        leftover.exists = true;
        return 0;
    }
    void forgetLeftover(Leftover kind) override { leftovers[static_cast<std::size_t>(kind)].exists = false; }

    std::uint64_t nameSeed() override {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 30 ^
               static_cast<std::uint64_t>(::getpid()) << 20;
    }

private:
    std::optional<InterruptsHeld> held_;
};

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
    ignore(SIGPIPE, pipeAtStart);
    ignore(SIGXFSZ, fileSizeAtStart);
    // Started with SIGCHLD ignored, the system would reap the commands
    // itself, and how they ended would be lost.
    ::signal(SIGCHLD, SIG_DFL);
    removeLeftoversOnInterrupt();
    passStopsOn();
}

void writeErrorsAsAtStart() {
    ::sigaction(SIGPIPE, &pipeAtStart, nullptr);
    ::sigaction(SIGXFSZ, &fileSizeAtStart, nullptr);
}

const volatile std::sig_atomic_t* catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a read that waits returns
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
    return &stopSignal;
}

int takenStopSignal() { return stopSignal; }

std::string_view signalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

void endBySignal(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void endNow(std::span<const std::string_view> lastWords, int status) {
    static std::atomic_flag ending;
    if (ending.test_and_set()) {
        for (;;) ::pause();  // another thread is ending the process
    }
    for (std::string_view words : lastWords) writeConsole(words.data(), words.size());
    removeLeftovers();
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

bool writeErrorConsole(const char* bytes, std::size_t size) { return writeAll(STDERR_FILENO, bytes, size); }

std::string lastFailure() { return errno == 0 ? std::string() : std::strerror(errno); }

void forgetFailure() { errno = 0; }

void failAsFolder() { errno = EISDIR; }

std::int64_t read(FileHandle file, char* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(descriptor(file), into, size);
        if (got >= 0 || errno != EINTR || stopSignal != 0) return static_cast<std::int64_t>(got);
    }
}

bool isTerminal(FileHandle file) { return ::isatty(descriptor(file)) == 1; }

bool sameFile(FileHandle first, FileHandle second) {
    struct stat firstStatus {};
    struct stat secondStatus {};
    return ::fstat(descriptor(first), &firstStatus) == 0 && ::fstat(descriptor(second), &secondStatus) == 0 &&
           firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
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

std::optional<FileIdentity> regularFileIdentity(FileHandle file) {
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return identityOf(status);
}

Input openInput(const char* path) {
    Input input;
    const int fd = std::string_view(path) == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                                  : ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return input;
    File file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return input;
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return input;
    }
    if (S_ISREG(status.st_mode)) {
        input.identity = identityOf(status);
        input.readableTwice = ::lseek(fd, 0, SEEK_CUR) == 0;
    }
    input.file = std::move(file);
    return input;
}

ScratchFolder scratchFolder() {
    const char* named = std::getenv("TMPDIR");
    if (named == nullptr || named[0] != '/') return {"/tmp", ""};
    return {named, "TMPDIR"};
}

File openScratchFile() {
    const std::string folderPath = scratchFolder().path;
    const char* const folder = folderPath.c_str();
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

const std::string_view pathSeparators = "/";

FileSystem& systemFileSystem() {
    static SystemFiles files;
    return files;
}

const bool buildsLinuxPrograms = true;
const std::string_view win32LinkerCommand = "i686-w64-mingw32-gcc";

std::string environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string absolutePath(std::string_view path) {
    if (path.starts_with('/')) return std::string(path);
    std::string folder(256, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return {};
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    if (!folder.ends_with('/')) folder += '/';
    return folder + std::string(path);
}

CommandRun runCommand(std::span<const std::string> command, const std::string& folder) {
    // A path from the current folder leads to the same program from `folder`.
    std::vector<std::string> words(command.begin(), command.end());
    if (words.front().find('/') != std::string::npos) words.front() = absolutePath(words.front());
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return CommandRun::notStarted;
    const pid_t quelbrin = ::getpid();
    pid_t keeper = 0;
    {
        InterruptsHeld held;
        keeper = ::fork();
        if (keeper == 0) {
            ::close(report[0]);
            keepCommand(quelbrin, arguments.data(), folder.c_str(), report[1]);
        }
        if (keeper > 0) {
            // Made here as well as in the keeper, so that the group exists
            // before an interrupt can reach for it.
            ::setpgid(keeper, keeper);
            runningCommand = keeper;
        }
    }
    ::close(report[1]);
    if (keeper < 0) {
        ::close(report[0]);
        return CommandRun::notStarted;
    }

    // Waited for without being reaped, so that its number, and its group's,
    // stays its own until an interrupt can no longer reach for it.
    siginfo_t ended {};
    while (::waitid(P_PID, static_cast<id_t>(keeper), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    int status = 0;
    {
        InterruptsHeld held;
        runningCommand = 0;
        while (::waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
        }
    }
    int notStarted = 0;
    const bool reported = ::read(report[0], &notStarted, sizeof notStarted) == sizeof notStarted;
    ::close(report[0]);
    if (reported) return CommandRun::notStarted;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? CommandRun::succeeded : CommandRun::failed;
}

}  // namespace quelbrin::platform
