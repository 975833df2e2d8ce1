#include "io/output_writer.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/platform.hpp"

namespace quelbrin {

// The thread that writes blocks behind the writer, and the hand-over of one
// block at a time. A block handed over stays untouched until the next one
// is handed over or the writer waits for it.
class OutputWriter::WriteBehind {
public:
    explicit WriteBehind(ByteSink& sink) : sink_(sink), thread_([this] { startAndWriteBlocks(); }) {}
    ~WriteBehind() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Waits for the block before, then hands `block` over.
    void handOver(std::string_view block) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pending_.empty(); });
        pending_ = block;
        lock.unlock();
        changed_.notify_all();
    }
    // Waits until the sink has started and every block handed over is
    // written or dropped; false if starting or a write failed.
    bool finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return started_ && pending_.empty(); });
        return !failed_;
    }

private:
    void startAndWriteBlocks() {
        const bool started = sink_.start();
        std::unique_lock lock(mutex_);
        failed_ = !started;
        started_ = true;
        changed_.notify_all();
        for (;;) {
            changed_.wait(lock, [this] { return !pending_.empty() || stopping_; });
            if (pending_.empty()) return;
            const std::string_view block = pending_;
            const bool skip = failed_;
            lock.unlock();
            const bool written = skip || sink_.write(block.data(), block.size());
            lock.lock();
            failed_ = failed_ || !written;
            pending_ = {};
            changed_.notify_all();
        }
    }

    ByteSink& sink_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string_view pending_;  // empty when the thread is idle
    bool failed_ = false;
    bool started_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last, so that it starts once the rest is ready
};

// The buffer starts zeroed, so that reading past what was written never
// reads undefined bytes.
OutputWriter::OutputWriter(ByteSink& sink, std::size_t capacity, Writes writes)
    : sink_(sink), buffer_(zeroedBlock<char>(capacity + room)), capacity_(capacity),
      mayWriteBehind_(writes == Writes::behind && platform::usableProcessors() > 1) {}

// The thread stops only after the last block handed over is written.
OutputWriter::~OutputWriter() = default;

namespace {

std::uint64_t lineFeedsIn(std::string_view text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

std::uint64_t OutputWriter::lineFeeds() const {
    return lineFeedsHandedOn_ + lineFeedsIn({buffer_.get(), used_});
}

void OutputWriter::countHandedOn(std::string_view text) {
    handedOn_ += text.size();
    if (countsLineFeeds_) lineFeedsHandedOn_ += lineFeedsIn(text);
}

// Only before anything has been handed on: the thread starts the sink.
void OutputWriter::startWritingBehind() {
    mayWriteBehind_ = false;
    try {
        spare_ = zeroedBlock<char>(capacity_ + room);
        behind_ = std::make_unique<WriteBehind>(sink_);
    } catch (const std::system_error&) {
        // No thread to be had: the writes stay in line.
    }
}

bool OutputWriter::mayWriteInLine() {
    if (!startedInLine_) {
        startedInLine_ = true;
        failed_ = !sink_.start();
    }
    return !failed_;
}

void OutputWriter::handOnNow(std::string_view text) {
    if (behind_) {
        behind_->handOver(text);
        behind_->finish();
    } else if (mayWriteInLine()) {
        failed_ = !sink_.write(text.data(), text.size());
    }
}

void OutputWriter::drain() {
    if (used_ == 0) return;
    countHandedOn({buffer_.get(), used_});
    if (behind_) {
        behind_->handOver({buffer_.get(), used_});
        // The spare block was written before this one was handed over.
        buffer_.swap(spare_);
    } else {
        handOnNow({buffer_.get(), used_});
    }
    used_ = 0;
}

void OutputWriter::writeLarge(std::string_view text) {
    if (mayWriteBehind_ && !startedInLine_) startWritingBehind();
    drain();
    if (text.size() < capacity_) {
        std::memcpy(buffer_.get(), text.data(), text.size());
        used_ = text.size();
    } else {
        handOnNow(text);
        countHandedOn(text);
    }
}

std::string_view formatDecimal(std::int64_t number, DecimalText& field) {
    const std::to_chars_result written = std::to_chars(field, field + sizeof field, number);
    return {field, static_cast<std::size_t>(written.ptr - field)};
}

OutputWriter& OutputWriter::operator<<(std::int64_t number) {
    DecimalText field;
    return *this << formatDecimal(number, field);
}

OutputWriter& OutputWriter::operator<<(std::int32_t number) {
    return *this << static_cast<std::int64_t>(number);
}

OutputWriter& OutputWriter::operator<<(std::uint32_t number) {
    return *this << static_cast<std::int64_t>(number);
}

bool OutputWriter::flush() {
    drain();
    return behind_ ? behind_->finish() : mayWriteInLine();
}

}  // namespace quelbrin
