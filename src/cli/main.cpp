#include "cli/cli.hpp"
#include "io/byte_stream.hpp"
#include "messages.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    quelbrin::prepareProcess();
    quelbrin::FileSink standardOutput(quelbrin::platform::standardOutput());
    quelbrin::Console console(standardOutput);
    const int status = quelbrin::runQuelbrin({argv, static_cast<std::size_t>(argc)}, console);
    return quelbrin::withConsoleChecked(status, console);
}
