#pragma once
// Everything the translator tells its user goes through Console, in the order
// it arises. User text is only ever copied, never used as a format.

#include <cstdint>
#include <string_view>

#include "io/byte_stream.hpp"
#include "io/output_writer.hpp"

namespace quelbrin {

enum class Message {
    tooFewArguments,  // the banner, then the complaint
    cannotReadInput,
    cannotOpenOutput,
    sameFile,
    targetLinux,
    targetWin32,
    done,
    failed,
    readError,
    writeError,
    noMain,  // a -warn warning: line 1 is not the main INIT
};

class Console {
public:
    explicit Console(ByteSink& sink) : out_(sink, 4096) {}

    void report(Message message);
    // The statement up to the end of its mnemonic.
    void invalidOpcode(std::string_view statementStart);
    // The whole line, its line feed included.
    void missingTerminator(std::string_view line);
    void numberOutOfRange(std::string_view token);
    // The line as translated; its own line feed, if any, ends the message.
    void unableToTranslate(std::int32_t lineNumber, std::string_view line);
    // A -warn warning: the output refers to `prefix` + `operand` and never
    // defines it.
    void undefinedSymbol(std::int32_t lineNumber, std::string_view prefix, std::string_view operand);

private:
    void sendAll() { out_.flush(); }

    OutputWriter out_;
};

}  // namespace quelbrin
