#pragma once
// A pseudo-terminal that a child of the test takes as its standard output
// or error, set raw so that its bytes arrive as they were written.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace quelbrin::testing {

class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        name_ = ::ptsname(master_);
        // Held open here until a child has it, so that the raw mode stays.
        held_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
        termios mode {};
        ::tcgetattr(held_, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(held_, TCSANOW, &mode);
    }
    ~PseudoTerminal() {
        if (held_ >= 0) ::close(held_);
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isOpen() const { return held_ >= 0; }
    // In the child: the terminal as descriptor `fd`.
    void attach(int fd) const {
        const int terminal = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
        ::dup2(terminal, fd);
        ::close(terminal);
    }
    // Once the child has it: what it writes ends when the child closes it.
    void release() {
        if (held_ >= 0) ::close(held_);
        held_ = -1;
    }
    // What arrives until `enough` holds of it, the child has closed the
    // terminal, or `wait` has passed.
    std::string read(const std::function<bool(const std::string&)>& enough, std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!enough(received_)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd end{master_, POLLIN, 0};
            if (::poll(&end, 1, static_cast<int>(left.count())) <= 0) break;
            char block[4096];
            const ssize_t got = ::read(master_, block, sizeof block);
            if (got <= 0) break;  // closed by the child
            received_.append(block, static_cast<std::size_t>(got));
        }
        return received_;
    }
    // Everything until the child closes it.
    std::string readToEnd() {
        return read([](const std::string&) { return false; }, std::chrono::seconds(30));
    }

private:
    int master_ = -1;
    int held_ = -1;
    std::string name_;
    std::string received_;
};

}  // namespace quelbrin::testing
