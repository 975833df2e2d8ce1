#pragma once
// What the -warn check knows of the values of a straight run of lines: the
// numbers its LITs pushed and what arithmetic made of them, and the globals
// it stored them in. Below what the run pushed, nothing is known. A few
// dozen values and globals are kept, the most recent; older ones are
// forgotten, so that a long run costs no more than a short one.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quelbrin {

class KnownValues {
public:
    using Known = std::optional<std::int32_t>;

    // A new run starts.
    void forgetAll() {
        depth_ = 0;
        globalCount_ = 0;
    }
    // Something may have changed any global.
    void forgetGlobals() { globalCount_ = 0; }

    void push(Known value) {
        if (depth_ == stack_.size()) {
            // The older half goes: what lies below it is not known either.
            std::move(stack_.begin() + stack_.size() / 2, stack_.end(), stack_.begin());
            depth_ = stack_.size() / 2;
        }
        stack_[depth_++] = value;
    }
    Known pop() {
        if (depth_ == 0) return std::nullopt;
        return stack_[--depth_];
    }

    void setGlobal(std::int32_t number, Known value) {
        Global* const end = globals_.data() + globalCount_;
        Global* found = std::find_if(globals_.data(), end, [&](const Global& g) { return g.number == number; });
        if (found == end) {
            if (globalCount_ == globals_.size()) {
                std::move(globals_.begin() + 1, globals_.end(), globals_.begin());
                --globalCount_;
            }
            found = globals_.data() + globalCount_++;
        }
        *found = {number, value};
    }
    Known global(std::int32_t number) const {
        const Global* const end = globals_.data() + globalCount_;
        const Global* found = std::find_if(globals_.data(), end, [&](const Global& g) { return g.number == number; });
        return found == end ? std::nullopt : found->value;
    }

private:
    struct Global {
        std::int32_t number = 0;
        Known value;
    };
    std::array<Known, 32> stack_{};
    std::size_t depth_ = 0;
    std::array<Global, 16> globals_{};
    std::size_t globalCount_ = 0;
};

}  // namespace quelbrin
