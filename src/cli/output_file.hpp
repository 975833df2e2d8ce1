#pragma once
// The output's rules, the same on every system, over the file system calls
// of the platform seam.
//
// The output file: a regular file, or one that does not exist yet, is
// written as a new temporary file beside it that takes its place only when
// committed; the permission bits of the file it replaces are kept (a new one
// gets those the process's file creation mask allows). Through symbolic
// links the file they lead to is replaced, and the links stay. A path that
// opens a file its links' names do not lead to (a system's link to an open
// file, as /dev/fd/N) is written into that file, emptied first as a shell's
// redirection does: not atomic, like a pipe. Anything else that exists
// (a device, a pipe, a terminal) is written as it is. The temporary file is
// registered while it exists, so that an interrupt removes it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.hpp"

namespace quelbrin {

// An open file closed through the file system that opened it.
class OpenedFile {
public:
    OpenedFile(platform::FileSystem& files, platform::FileHandle handle) : files_(&files), handle_(handle) {}
    OpenedFile(OpenedFile&& other) noexcept
        : files_(other.files_), handle_(std::exchange(other.handle_, platform::noFile)) {}
    OpenedFile& operator=(OpenedFile&&) = delete;
    ~OpenedFile() { close(); }

    platform::FileHandle handle() const { return handle_; }
    bool isOpen() const { return handle_ != platform::noFile; }
    // False when the system reports that written bytes were lost.
    bool close();

private:
    platform::FileSystem* files_;
    platform::FileHandle handle_;
};

class Output {
public:
    enum class Opened { yes, cannotOpen, sameAsInput };

    explicit Output(platform::FileSystem& files = platform::systemFileSystem()) : files_(files) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // An output that was never committed is abandoned: its temporary file is
    // removed, and the file it was to replace keeps its bytes.
    ~Output();

    // Refused when the path is empty or names a folder, when the folder the
    // temporary file goes into is missing or not writable, when an existing
    // file cannot be replaced, and when it is the input file.
    Opened open(const char* path, const std::optional<platform::FileIdentity>& input);
    platform::FileHandle handle() const { return file_; }
    // Closes the output and puts the temporary file in its file's place.
    // False when either fails; the old file then keeps its bytes.
    bool commit();

private:
    Opened openInPlace(const std::string& path, bool emptied);

    platform::FileSystem& files_;
    platform::FileHandle file_ = platform::noFile;
    std::string temporary_;  // empty when the output is written in place
    std::string replaced_;   // the path the temporary file replaces
};

// The executable that -exe makes, and the files it is made from, in a folder
// of their own beside it: the assembly, the object file (and with -g on
// linux the one objcopy writes) and the program the linker writes. The
// program takes the executable's place only when committed, with the
// permission bits the linker gave it; until then, and on an interrupt, the
// folder goes with whatever is in it. Through symbolic links the file they
// lead to is replaced, and the links stay.
class ExecutableOutput {
public:
    explicit ExecutableOutput(platform::FileSystem& files = platform::systemFileSystem()) : files_(files) {}
    ExecutableOutput(const ExecutableOutput&) = delete;
    ExecutableOutput& operator=(const ExecutableOutput&) = delete;
    ~ExecutableOutput();

    // Refused as Output::open refuses, and also when the path names
    // something other than a regular file, which a program cannot replace.
    Output::Opened open(const char* path, const std::optional<platform::FileIdentity>& input);
    // The files in the folder, for the translation and the commands: the
    // only place that names them, since the folder goes whole. The program
    // has an extension, so that the MinGW linker adds none.
    std::string assemblyPath() const { return inFolder("program.asm"); }
    std::string objectPath() const { return inFolder("program.o"); }
    std::string strippedObjectPath() const { return inFolder("program-stripped.o"); }  // what objcopy writes, with -g
    std::string programPath() const { return inFolder("program.exe"); }
    // Creates the assembly file for writing; not open when it cannot be made.
    OpenedFile createAssembly() const;
    // Puts the program in the executable's place and removes the folder.
    bool commit();

private:
    std::string inFolder(std::string_view name) const;
    void removeFolder();

    platform::FileSystem& files_;
    std::string folder_;    // empty while none exists
    std::string replaced_;  // the path the program replaces
};

}  // namespace quelbrin
