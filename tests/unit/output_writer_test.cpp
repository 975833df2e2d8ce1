// The writer's numbers and short texts, and what reaches the sink.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "io/output_writer.hpp"
#include "platform/platform.hpp"

namespace quelbrin {
namespace {

TEST(OutputWriter, NumbersInDecimal) {
    const struct {
        std::int64_t number;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {10, "10"},
        {99, "99"},
        {100, "100"},
        {101, "101"},
        {12345, "12345"},
        {99999999, "99999999"},
        {100000000, "100000000"},
        {-100000000, "-100000000"},
        {9999999999999999, "9999999999999999"},
        {10000000000000000, "10000000000000000"},
        {-9999999999999999, "-9999999999999999"},
        {-1, "-1"},
        {-10, "-10"},
        {-305, "-305"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        DecimalText field;
        EXPECT_EQ(formatDecimal(c.number, field), c.text) << c.number;
    }
}

constexpr OutputWriter::Writes bothWays[] = {OutputWriter::Writes::inLine, OutputWriter::Writes::behind};

// Texts of every size up to past the largest inline copy, and texts larger
// than the buffer, through a buffer small enough to be handed on many times.
TEST(OutputWriter, TextsOfEverySizeArriveWholeAndInOrder) {
    for (const OutputWriter::Writes writes : bothWays) {
        MemorySink sink;
        std::string expected;
        {
            OutputWriter out(sink, 100, writes);
            for (std::size_t size = 0; size <= 250; size += size < 90 ? 1 : 40) {
                std::string text;
                for (std::size_t at = 0; at < size; ++at) text += static_cast<char>('a' + (size + at) % 26);
                out << text;
                expected += text;
            }
            ASSERT_TRUE(out.flush());
            // What is written after a flush arrives too, by the next flush.
            out << "tail";
            expected += "tail";
            ASSERT_TRUE(out.flush());
        }
        EXPECT_EQ(sink.text(), expected);
    }
}

// Takes the first `room` bytes, then fails every write.
class FullSink final : public ByteSink {
public:
    explicit FullSink(std::size_t room) : room_(room) {}
    bool write(const char* bytes, std::size_t size) override {
        ++writes;
        if (size > room_) return false;
        text.append(bytes, size);
        room_ -= size;
        return true;
    }
    std::string text;
    int writes = 0;

private:
    std::size_t room_;
};

// After a failed write nothing more reaches the sink, and every later flush
// reports the failure.
TEST(OutputWriter, AFailedWriteIsReportedAndEndsTheOutput) {
    for (const OutputWriter::Writes writes : bothWays) {
        FullSink sink(150);
        OutputWriter out(sink, 64, writes);
        for (int block = 0; block < 10; ++block) out << std::string(64, static_cast<char>('a' + block));
        EXPECT_FALSE(out.flush());
        out << "more";
        EXPECT_FALSE(out.flush());
        EXPECT_EQ(sink.text, std::string(64, 'a') + std::string(64, 'b'));
        EXPECT_EQ(sink.writes, 3);
    }
}

// Takes everything, once it has started; starting takes a while and may fail.
class SlowStartSink final : public ByteSink {
public:
    explicit SlowStartSink(bool startable) : startable_(startable) {}
    bool start() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        started = true;
        return startable_;
    }
    bool write(const char* bytes, std::size_t size) override {
        text.append(bytes, size);
        return true;
    }
    std::atomic<bool> started = false;
    std::string text;

private:
    bool startable_;
};

// A flush waits for the sink to start, even when nothing was written, and
// reports a sink that could not start.
TEST(OutputWriter, AFlushWaitsForTheSinkToStart) {
    for (const OutputWriter::Writes writes : bothWays) {
        for (const bool startable : {true, false}) {
            SlowStartSink sink(startable);
            OutputWriter out(sink, 64, writes);
            EXPECT_EQ(out.flush(), startable);
            EXPECT_TRUE(sink.started);
        }
    }
}

// Notes the thread that starts it and the one that writes each block.
class ThreadNotingSink final : public ByteSink {
public:
    bool start() override {
        starter = std::this_thread::get_id();
        return true;
    }
    bool write(const char* bytes, std::size_t size) override {
        writers.push_back(std::this_thread::get_id());
        text.append(bytes, size);
        return true;
    }
    std::thread::id starter;
    std::vector<std::thread::id> writers;
    std::string text;
};

// Writing behind starts a thread only once a first block is full, and only
// where a second processor may be used; before that, and after a flush of
// what never filled a block, everything is written in line.
TEST(OutputWriter, WritesBehindOnlyFromTheFirstFullBlock) {
    const std::thread::id caller = std::this_thread::get_id();
    const bool secondProcessor = platform::usableProcessors() > 1;
    const struct {
        const char* what;
        std::size_t size;  // written before the first flush, through 64-byte blocks
        bool behind;
    } cases[] = {
        {"nothing", 0, false},
        {"less than a block", 63, false},
        {"several blocks", 320, secondProcessor},
    };
    for (const auto& c : cases) {
        ThreadNotingSink sink;
        OutputWriter out(sink, 64, OutputWriter::Writes::behind);
        const std::string text(c.size, 'x');
        out << text;
        ASSERT_TRUE(out.flush()) << c.what;
        out << std::string(200, 'y');  // more than a block, after the first flush
        ASSERT_TRUE(out.flush()) << c.what;
        EXPECT_EQ(sink.text, text + std::string(200, 'y')) << c.what;
        EXPECT_EQ(sink.starter == caller, !c.behind) << c.what;
        for (const std::thread::id writer : sink.writers) EXPECT_EQ(writer == caller, !c.behind) << c.what;
    }
}

}  // namespace
}  // namespace quelbrin
