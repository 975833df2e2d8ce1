#include "cli/cli.hpp"
#include "io/byte_stream.hpp"
#include "messages.hpp"

int main(int argc, char** argv) {
    quelbrin::FileSink standardOutput(1);
    quelbrin::Console console(standardOutput);
    return quelbrin::runQuelbrin({argv, static_cast<std::size_t>(argc)}, console);
}
