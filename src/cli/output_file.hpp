#pragma once
// The output's rules, the same on every system, over the file system calls
// of the platform seam.
//
// The output file: a regular file, or one that does not exist yet, is
// written as a new temporary file beside it that takes its place only when
// committed; the permission bits of the file it replaces are kept (a new one
// gets those the process's file creation mask allows). Through symbolic
// links the file they lead to is replaced, and the links stay. A path that
// opens a file that is open already (a system's link to a descriptor, as
// /dev/fd/N or /proc/PID/fd/N, or one to a file its name does not lead to)
// is that open file itself, whose other users must see what is written: the
// translation is held, as for standard output, and written into that file,
// emptied first as a shell's redirection does, only when the run is done.
// Anything else that exists (a device, a pipe, a terminal) is written as it
// is. The temporary file is registered while it exists, so that an
// interrupt removes it.

#include <cstdint>
#include <functional>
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
    // Whether the translation is to be held until the run is done and
    // handed to commitHeld(); else it is written to handle().
    bool held() const { return !heldFor_.empty(); }
    platform::FileHandle handle() const { return file_; }
    // Closes the output and puts the temporary file in its file's place.
    // False when either fails; the old file then keeps its bytes.
    bool commit();
    // A held output: empties the file and has `copy` write the translation
    // into it. False when any of it fails.
    bool commitHeld(const std::function<bool(platform::FileHandle)>& copy);

private:
    Opened openInPlace(const std::string& path);

    platform::FileSystem& files_;
    platform::FileHandle file_ = platform::noFile;
    std::string temporary_;  // empty when the output is written in place
    std::string replaced_;   // the path the temporary file replaces
    std::string heldFor_;    // the path of a held output
};

// Whether an output path is standard output: "-", or any name of the file
// that standard output is, however it is spelled.
bool namesStandardOutput(platform::FileSystem& files, const std::string& path);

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
    // something other than a regular file, or a file that is open already,
    // which a program cannot replace.
    Output::Opened open(const char* path, const std::optional<platform::FileIdentity>& input);
    // The files in the folder, by their names there for the commands, which
    // run in it, so that no name of the folder reaches the program; and by
    // their paths for the translation. The only place that names them, since
    // the folder goes whole. The program has an extension, so that the MinGW
    // linker adds none.
    static constexpr std::string_view assemblyName = "program.asm";
    static constexpr std::string_view objectName = "program.o";
    static constexpr std::string_view strippedObjectName = "program-stripped.o";  // what objcopy writes, with -g
    static constexpr std::string_view programName = "program.exe";
    const std::string& folder() const { return folder_; }
    std::string assemblyPath() const { return inFolder(assemblyName); }
    std::string objectPath() const { return inFolder(objectName); }
    std::string programPath() const { return inFolder(programName); }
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
