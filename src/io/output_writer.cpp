#include "io/output_writer.hpp"

#include <array>
#include <bit>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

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
    : sink_(sink), buffer_(new char[capacity + room]()), capacity_(capacity) {
    if (writes == Writes::behind) {
        try {
            behind_ = std::make_unique<WriteBehind>(sink);
            spare_.reset(new char[capacity + room]());
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the writes stay in line.
        }
    }
    failed_ = !sink_.start();
}

// The thread stops only after the last block handed over is written.
OutputWriter::~OutputWriter() = default;

void OutputWriter::handOn(std::string_view text, bool staysValid) {
    if (behind_) {
        behind_->handOver(text);
        if (!staysValid) behind_->finish();
    } else if (!failed_) {
        failed_ = !sink_.write(text.data(), text.size());
    }
}

void OutputWriter::drain() {
    if (used_ > 0) {
        handOn({buffer_.get(), used_}, behind_ != nullptr);
        // The spare block was written before this one was handed over.
        if (behind_) buffer_.swap(spare_);
    }
    handedOn_ += used_;
    used_ = 0;
}

void OutputWriter::writeLarge(std::string_view text) {
    drain();
    if (text.size() < capacity_) {
        std::memcpy(buffer_.get(), text.data(), text.size());
        used_ = text.size();
    } else {
        handOn(text, false);
        handedOn_ += text.size();
    }
}

namespace {

// "00" to "99": numbers are formatted two digits at a time.
constexpr auto digitPairs = [] {
    std::array<char, 200> pairs{};
    for (int value = 0; value < 100; ++value) {
        pairs[2 * value] = static_cast<char>('0' + value / 10);
        pairs[2 * value + 1] = static_cast<char>('0' + value % 10);
    }
    return pairs;
}();

// Eight digits of `group` (below 10^8), the first at the lowest address.
std::uint64_t eightDigits(std::uint64_t group) {
    const auto pair = [](std::uint64_t value) {
        std::uint16_t text;
        std::memcpy(&text, &digitPairs[2 * value], 2);
        return std::uint64_t{text};
    };
    const std::uint64_t high = group / 10000;
    const std::uint64_t low = group % 10000;
    return pair(high / 100) | pair(high % 100) << 16 | pair(low / 100) << 32 | pair(low % 100) << 48;
}

// Below 10^16 (every line number and offset), the digits are gathered in two
// words and stored as one chunk at the end of the field, so that the copies
// that read them soon after find them in one store.
constexpr std::uint64_t sixteenDigits = 10'000'000'000'000'000;

std::string_view formatDecimalWords(std::uint64_t magnitude, bool negative, DecimalText& field) {
    const std::uint64_t leading = eightDigits(magnitude / 100'000'000);
    const std::uint64_t trailing = eightDigits(magnitude % 100'000'000);
    storeChunk(field + sizeof field - chunkSize, chunkOfWords(leading, trailing));
    // Leading zeros are the zero bytes of the text minus "0000000000000000".
    constexpr std::uint64_t zeros = 0x3030303030303030;
    const std::size_t leadingZeros = leading != zeros ? std::countr_zero(leading ^ zeros) / 8
                                                      : 8 + std::countr_zero((trailing ^ zeros) | std::uint64_t{1} << 56) / 8;
    char* first = field + sizeof field - chunkSize + leadingZeros;
    if (negative) *--first = '-';
    return {first, static_cast<std::size_t>(field + sizeof field - first)};
}

}  // namespace

std::string_view formatDecimal(std::int64_t number, DecimalText& field) {
    // The magnitude is taken in unsigned arithmetic so that the most negative
    // value needs no special case.
    std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number)
                                         : static_cast<std::uint64_t>(number);
    if (std::endian::native == std::endian::little && magnitude < sixteenDigits) {
        return formatDecimalWords(magnitude, number < 0, field);
    }
    char* const end = field + sizeof field;
    char* first = end;
    while (magnitude >= 100) {
        first -= 2;
        std::memcpy(first, &digitPairs[2 * (magnitude % 100)], 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        first -= 2;
        std::memcpy(first, &digitPairs[2 * magnitude], 2);
    } else {
        *--first = static_cast<char>('0' + magnitude);
    }
    if (number < 0) *--first = '-';
    return {first, static_cast<std::size_t>(end - first)};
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
    return behind_ ? behind_->finish() : !failed_;
}

}  // namespace quelbrin
