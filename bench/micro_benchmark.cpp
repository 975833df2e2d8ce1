// The per-statement path in memory: one statement through translateLine, and
// a whole program through translateFile beside a plain copy of its output.
// Compare the rates within one run; absolute figures depend on the machine.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/translate_file.hpp"
#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"
#include "messages.hpp"
#include "statements/statements.hpp"

namespace {

using namespace quelbrin;

// Discards what it is given, so that only the translator's own work is timed.
class NullSink final : public ByteSink {
public:
    bool write(const char*, std::size_t size) override {
        bytes += size;
        return true;
    }
    std::size_t bytes = 0;
};

const std::vector<std::string_view> typicalStatements = {
    "LIT 5;\n",          "LOAD(LOCAL,1);\n", "LOAD(GLOBAL,3);\n", "ADD;\n",
    "STORE(LOCAL,2);\n", "LT;\n",            "JMC 120;\n",        "PUSH;\n",
    "CALL 40;\n",        "LOADI(-2);\n",     "WRITE(LOCAL,1);\n", "MOD;\n",
};

void translateLineMix(benchmark::State& state) {
    NullSink sink;
    OutputWriter out(sink);
    MemorySink consoleSink;
    Console console(consoleSink);
    context routine;
    routine.routineLine = 30;
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(translateLine(100, typicalStatements[next], out, routine, console));
        next = next + 1 == typicalStatements.size() ? 0 : next + 1;
    }
    out.flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(translateLineMix);

std::string sampleProgram(int lines) {
    std::string program = "INIT 8;\n";
    for (int line = 2; line <= lines; ++line) {
        if (line % 50 == 0) {
            program += "JMC " + std::to_string(line - 30) + ";\n";
        } else {
            program += typicalStatements[static_cast<std::size_t>(line) % typicalStatements.size()];
        }
    }
    return program;
}

const std::string program = sampleProgram(100000);

void translateWholeFile(benchmark::State& state) {
    NullSink sink;
    MemorySink consoleSink;
    Console console(consoleSink);
    for (auto _ : state) {
        MemorySource source(program);
        OutputWriter out(sink);
        benchmark::DoNotOptimize(translateFile(source, out, false, targetLinux, console));
        out.flush();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(sink.bytes));
}
BENCHMARK(translateWholeFile)->Unit(benchmark::kMillisecond);

// Copies as many bytes as the translation writes, through the same writer:
// the floor that translateWholeFile is measured against.
void copyOutputSizedText(benchmark::State& state) {
    NullSink measure;
    {
        MemorySink consoleSink;
        Console console(consoleSink);
        MemorySource source(program);
        OutputWriter out(measure);
        translateFile(source, out, false, targetLinux, console);
        out.flush();
    }
    const std::string text(measure.bytes, 'x');
    NullSink sink;
    for (auto _ : state) {
        OutputWriter out(sink);
        for (std::size_t at = 0; at < text.size(); at += 4096) out << std::string_view(text).substr(at, 4096);
        out.flush();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(sink.bytes));
}
BENCHMARK(copyOutputSizedText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
