#pragma once
// -exe: the translation, assembled and linked for its target by the
// commands the README names, each of which an environment variable can
// replace.

#include <span>
#include <string>

#include "cli/options.hpp"
#include "messages.hpp"

namespace quelbrin {

// Where the commands run, and the names there that they read and write.
struct BuildFiles {
    std::string folder;
    std::string assembly;
    std::string object;
    std::string strippedObject;
    std::string program;
};

// Runs the assembler and the linker (and, for -g on linux, objcopy) on
// `files.assembly`, in `files.folder`. Their own messages pass through; false, with the reason
// told to `console`, when one cannot be started or fails.
bool assembleAndLink(const Options& options, const BuildFiles& files, Console& console);

// How --help names the environment variables.
std::span<const CommandVariableHelp> commandVariableHelp();

}  // namespace quelbrin
