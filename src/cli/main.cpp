/*
 * Sets the process up, hands the arguments and a console to runQuelbrin, and turns a successful
 * status into a failure if console text was lost.
 */
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "io/file_stream.hpp"
#include "messages.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    quelbrin::prepareProcess();
    const std::vector<std::string> arguments = quelbrin::platform::arguments(argc, argv);
    // These pointers look into the strings of `arguments`, which must stay alive and unchanged
    // until the run ends.
    std::vector<const char*> argumentTexts;
    for (const std::string& argument : arguments) argumentTexts.push_back(argument.c_str());
    quelbrin::ConsoleSink standardOutput;
    quelbrin::ErrorConsoleSink standardError;
    quelbrin::Console console(standardOutput, standardError);
    if (quelbrin::platform::isTerminal(
            quelbrin::platform::standardStream(quelbrin::platform::StandardStream::output))) {
        console.toTerminal();
    }
    const int status = quelbrin::runQuelbrin(argumentTexts, console);
    return quelbrin::withConsoleChecked(status, console);
}
