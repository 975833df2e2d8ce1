#pragma once
// Runs the built quelbrin executable in a folder of its own and captures what
// it prints and its exit status.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quelbrin::testing {

struct Outcome {
    std::string console;
    std::string errors;  // what it wrote on standard error
    int status = -1;  // the exit status, or 128 plus the signal that ended the process
    int signal = 0;   // the signal that ended the process, if one did
    bool coreDumped = false;  // and whether it wrote a core file
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelbrin-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a folder, sorted: what a run left there, temporary files too.
inline std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The permission bits of a file.
inline unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

inline bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

struct RunSetup {
    // Standard input is a pipe from the test (see Running::input) instead of
    // the null device.
    bool inputFromPipe = false;
    // Run in the child just before quelbrin starts, in its folder: limits,
    // the creation mask, descriptors.
    std::function<void()> inChild;
};

// quelbrin started with `arguments` (the program name not included) in
// `folder`, its standard output and error pipes that wait() reads.
class Running {
public:
    Running(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
            const RunSetup& setup = {}) {
        ::signal(SIGPIPE, SIG_IGN);  // a child that ends early must not end the test
        int console[2];
        int errors[2];
        int input[2] = {-1, -1};
        if (::pipe(console) != 0 || ::pipe(errors) != 0 || (setup.inputFromPipe && ::pipe(input) != 0)) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(console[1], 1);
            ::dup2(errors[1], 2);
            for (int end : {console[0], console[1], errors[0], errors[1]}) ::close(end);
            if (setup.inputFromPipe) {
                ::dup2(input[0], 0);
                ::close(input[0]);
                ::close(input[1]);
            } else {
                ::dup2(::open("/dev/null", O_RDONLY), 0);
            }
            for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGQUIT, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                               SIGUSR1, SIGUSR2}) {
                ::signal(signal, SIG_DFL);
            }
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            if (setup.inChild) setup.inChild();
            std::vector<char*> argv;
            std::string program = QUELBRIN_EXECUTABLE;
            argv.push_back(program.data());
            std::vector<std::string> copies(arguments);
            for (std::string& argument : copies) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(console[1]);
        ::close(errors[1]);
        console_ = console[0];
        errors_ = errors[0];
        if (setup.inputFromPipe) {
            ::close(input[0]);
            input_ = input[1];
        }
    }
    ~Running() {
        if (pid_ > 0) wait();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    pid_t pid() const { return pid_; }
    // The write end of the child's standard input, with RunSetup::inputFromPipe.
    int input() const { return input_; }
    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    // Reads standard output and error to their ends and waits for the child.
    Outcome wait() {
        closeInput();
        Outcome run;
        pollfd ends[] = {{console_, POLLIN, 0}, {errors_, POLLIN, 0}};
        std::string* texts[] = {&run.console, &run.errors};
        char block[4096];
        while (ends[0].fd >= 0 || ends[1].fd >= 0) {
            if (::poll(ends, 2, -1) < 0) break;
            for (std::size_t end = 0; end < 2; ++end) {
                if (ends[end].fd < 0 || ends[end].revents == 0) continue;
                const ssize_t got = ::read(ends[end].fd, block, sizeof block);
                if (got > 0) {
                    texts[end]->append(block, static_cast<std::size_t>(got));
                } else {
                    ::close(ends[end].fd);
                    ends[end].fd = -1;
                }
            }
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.coreDumped = WIFSIGNALED(status) && WCOREDUMP(status);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + run.signal;
        return run;
    }

private:
    pid_t pid_ = -1;
    int console_ = -1;
    int errors_ = -1;
    int input_ = -1;
};

// Runs quelbrin with `arguments` (the program name not included) in `folder`.
inline Outcome runQuelbrin(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                           const RunSetup& setup = {}) {
    return Running(arguments, folder, setup).wait();
}

// The same with `input` written to its standard input through a pipe.
inline Outcome runQuelbrinOnPipe(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                                 const std::string& input, std::function<void()> inChild = {}) {
    // quelbrin reads its whole input before it prints more than a line.
    Running run(arguments, folder, {true, std::move(inChild)});
    writeAll(run.input(), input);
    return run.wait();
}

// Waits, for a bounded time, until `holds` is true.
inline bool eventually(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace quelbrin::testing
