// The POSIX side of the platform seam.

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.hpp"

namespace quelbrin::platform {

namespace {

int descriptor(FileHandle file) { return static_cast<int>(file); }

// The temporary output's path, where a signal handler may read it: it is
// written only while no handler can look (the flag is clear and interrupts
// are held), and the flag is a lock-free atomic.
char temporaryPath[PATH_MAX + 64];
std::atomic<bool> temporaryExists{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Async-signal-safe, and safe to race with itself or with a rename of the
// file: whoever comes second finds nothing left to remove.
void removeTemporary() {
    if (temporaryExists.exchange(false)) ::unlink(temporaryPath);
}

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : interrupts) sigaddset(&set, signal);
    return set;
}

// Holds interrupts back on this thread while a temporary file is created and
// its path recorded. It runs before the translation starts any thread, so
// no other thread can take the interrupt meanwhile.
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
    removeTemporary();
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

// Temporary names are pseudo-random, so that runs side by side in one
// folder seldom pick the same one; a name taken is tried again.
std::uint64_t nameSeed() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 30 ^
           static_cast<std::uint64_t>(::getpid()) << 20;
}

std::uint64_t mixed(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

// Creates ".NAME.XXXXXX" beside `target` with `mode` (less the creation
// mask) and records its path for removal. -1 when it cannot be created.
int createTemporary(const std::string& target, mode_t mode) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(folder.size(), 200);
    constexpr std::size_t randomLetters = 6;
    if (folder.size() + name.size() + randomLetters + 3 > sizeof temporaryPath) return -1;
    std::uint64_t state = nameSeed();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "." + name + ".";
        const std::uint64_t random = mixed(state);
        for (std::size_t letter = 0; letter < randomLetters; ++letter) {
            path += "abcdefghijklmnopqrstuvwxyz0123456789"[(random >> (8 * letter)) % 36];
        }
        InterruptsHeld held;
        std::memcpy(temporaryPath, path.c_str(), path.size() + 1);
        const int fd = ::open(temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporaryExists = true;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

FileIdentity identityOf(const struct stat& file) {
    return {static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino)};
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
    removeTemporaryOnInterrupt();
}

void endNow(std::span<const std::string_view> lastWords, int status) {
    static std::atomic_flag ending;
    if (ending.test_and_set()) {
        for (;;) ::pause();  // another thread is ending the process
    }
    for (std::string_view words : lastWords) writeConsole(words.data(), words.size());
    removeTemporary();
    ::_exit(status);
}

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

bool writeConsole(const char* bytes, std::size_t size) { return writeAll(STDOUT_FILENO, bytes, size); }

std::int64_t read(FileHandle file, char* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(descriptor(file), into, size);
        if (got >= 0 || errno != EINTR) return static_cast<std::int64_t>(got);
    }
}

std::int64_t readAt(FileHandle file, char* into, std::size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(descriptor(file), into, size, static_cast<off_t>(offset));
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
    if (*path == '\0') return Opened::cannotOpen;
    struct stat existing {};
    const bool exists = ::stat(path, &existing) == 0;
    if (!exists && errno != ENOENT) return Opened::cannotOpen;
    if (exists && S_ISDIR(existing.st_mode)) return Opened::cannotOpen;
    if (exists && !S_ISREG(existing.st_mode)) {
        file_ = File(::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY));
        return file_.isOpen() ? Opened::yes : Opened::cannotOpen;
    }
    if (exists && ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return Opened::cannotOpen;
    if (exists && input && identityOf(existing) == *input) return Opened::sameAsInput;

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

}  // namespace quelbrin::platform
