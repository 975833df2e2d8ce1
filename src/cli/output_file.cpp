#include "cli/output_file.hpp"

#include <cstddef>

namespace quelbrin {

namespace {

using platform::FileSystem;
using platform::Leftover;
using platform::Made;
using platform::PathKind;
using platform::PathStatus;

// Holds interrupts back for as long as it lives.
class InterruptsHeld {
public:
    explicit InterruptsHeld(FileSystem& files) : files_(files) { files_.holdInterrupts(); }
    ~InterruptsHeld() { files_.releaseInterrupts(); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    FileSystem& files_;
};

// The folder part of `path`, with its last separator; empty for a name
// alone.
std::string folderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of(platform::pathSeparators);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// Whether `folder` (from the root, its links followed) holds a process's
// descriptors, whose names open the open files themselves: /proc/PID/fd,
// /proc/PID/task/TID/fd, or a system's own /dev/fd.
bool isDescriptorFolder(std::string_view folder) {
    return folder == "/dev/fd" || (folder.starts_with("/proc/") && folder.ends_with("/fd"));
}

struct Followed {
    std::string path;
    bool throughDescriptor = false;  // a name on the way lies in a folder of descriptors
};

// The path that `path` leads to once every symbolic link at its end is
// followed, a relative target taken from the link's own folder; nothing for
// a loop of links or one that cannot be read.
std::optional<Followed> followLinks(FileSystem& files, std::string path) {
    bool throughDescriptor = false;
    for (int hops = 0; hops < 40; ++hops) {
        throughDescriptor = throughDescriptor || isDescriptorFolder(files.realFolder(path));
        platform::Link link = files.readLink(path);
        if (!link.isLink) return Followed{std::move(path), throughDescriptor};
        if (link.error != 0 || link.target.empty()) return std::nullopt;
        if (link.target.front() != '/') link.target.insert(0, folderOf(path));
        path = std::move(link.target);
    }
    return std::nullopt;
}

// Appends the next letters or digits of the pseudo-random sequence that
// `state` stands at to `path`, so that runs side by side in one folder
// seldom pick the same name.
void appendScratchLetters(std::string& path, std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15;
    std::uint64_t random = state;
    random = (random ^ (random >> 30)) * 0xBF58476D1CE4E5B9;
    random = (random ^ (random >> 27)) * 0x94D049BB133111EB;
    random ^= random >> 31;
    constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (std::size_t letter = 0; letter < 6; ++letter) path += alphabet[(random >> (8 * letter)) % 36];
}

// Makes ".NAME.XXXXXX" beside `target` with `make` and registers it as
// `kind`, both while interrupts are held, so that an interrupt finds it
// either unmade or registered; a name taken is tried again with the next
// letters. The build folder is first tried as ".NAME.build": the debug
// information of a program records the folder it was assembled in, and the
// same input then gives the same program unless another build of it runs.
// Empty when nothing could be made.
template <typename Make>
std::string makeBeside(FileSystem& files, const std::string& target, Leftover kind, Make make) {
    const std::string folder = folderOf(target);
    const std::string name = target.substr(folder.size(), 200);
    std::uint64_t state = files.nameSeed();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "." + name + ".";
        if (attempt == 0 && kind == Leftover::buildFolder) {
            path += "build";
        } else {
            appendScratchLetters(path, state);
        }
        InterruptsHeld held(files);
        const Made made = make(path);
        if (made.error == 0) {
            if (files.registerLeftover(kind, path) == 0) return path;
            if (made.file != platform::noFile) files.close(made.file);
            if (kind == Leftover::buildFolder) files.removeFolder(path);
            else files.removeFile(path);
            return {};
        }
        if (!made.nameTaken) return {};
    }
    return {};
}

// Whether `path` names the file `identity` says. A system's link to an open
// file opens that file whatever name the link spells out: one deleted, or
// another file's.
bool leadsTo(FileSystem& files, const std::string& path, const platform::FileIdentity& identity) {
    const PathStatus named = files.look(path);
    return named.kind == PathKind::regularFile && named.identity == identity;
}

// Whether the path opens a file that is open already, by a name that is
// not its own: through a folder of descriptors, or to a file that the name
// the link spells does not lead to.
bool opensAnOpenFile(FileSystem& files, const Followed& followed, const PathStatus& existing) {
    return followed.throughDescriptor ||
           (existing.kind == PathKind::regularFile && !leadsTo(files, followed.path, existing.identity));
}

// What an existing path allows: a folder, or a path that cannot be looked
// at, is refused; a regular file is replaced only when it may be and is not
// the input.
Output::Opened mayWrite(FileSystem& files, const std::string& path, const PathStatus& existing,
                        const std::optional<platform::FileIdentity>& input) {
    if (existing.kind == PathKind::folder) platform::failAsFolder();
    if (existing.error != 0 || existing.kind == PathKind::folder) return Output::Opened::cannotOpen;
    if (existing.kind != PathKind::regularFile) return Output::Opened::yes;
    if (files.checkReplaceable(path) != 0) return Output::Opened::cannotOpen;
    if (input && existing.identity == *input) return Output::Opened::sameAsInput;
    return Output::Opened::yes;
}

}  // namespace

bool OpenedFile::close() {
    if (handle_ == platform::noFile) return true;
    return files_->close(std::exchange(handle_, platform::noFile)) == 0;
}

Output::~Output() {
    if (file_ != platform::noFile) files_.close(file_);
    if (temporary_.empty()) return;
    InterruptsHeld held(files_);
    files_.removeFile(temporary_);
    files_.forgetLeftover(Leftover::temporaryOutput);
}

Output::Opened Output::openInPlace(const std::string& path) {
    file_ = files_.openToWrite(path, false).file;
    return file_ != platform::noFile ? Opened::yes : Opened::cannotOpen;
}

Output::Opened Output::open(const char* path, const std::optional<platform::FileIdentity>& input) {
    if (*path == '\0') return Opened::cannotOpen;
    const PathStatus existing = files_.look(path);
    if (const Opened allowed = mayWrite(files_, path, existing, input); allowed != Opened::yes) return allowed;
    const bool exists = existing.kind == PathKind::regularFile;

    std::optional<Followed> target = followLinks(files_, path);
    if (!target) return Opened::cannotOpen;
    if (opensAnOpenFile(files_, *target, existing)) {
        // Opened once now, so that what cannot be opened is told before the
        // translation.
        const Made opened = files_.openToWrite(path, false);
        if (opened.file == platform::noFile) return Opened::cannotOpen;
        files_.close(opened.file);
        heldFor_ = path;
        return Opened::yes;
    }
    if (existing.kind == PathKind::other) return openInPlace(path);
    // Created with no more permission than the old file has, then given
    // back the bits the creation mask took, where the file system allows.
    const std::uint32_t permissions = exists ? existing.permissions : 0666;
    temporary_ = makeBeside(files_, target->path, Leftover::temporaryOutput, [&](const std::string& temporary) {
        const Made made = files_.createNew(temporary, permissions);
        file_ = made.file;
        return made;
    });
    if (temporary_.empty()) {
        file_ = platform::noFile;  // closed by makeBeside, if it was made
        return Opened::cannotOpen;
    }
    replaced_ = std::move(target->path);
    if (exists) files_.setPermissions(file_, existing.permissions);
    return Opened::yes;
}

bool Output::commit() {
    const bool closed = files_.close(std::exchange(file_, platform::noFile)) == 0;
    if (temporary_.empty()) return closed;
    InterruptsHeld held(files_);
    const bool replaced = closed && files_.replace(temporary_, replaced_) == 0;
    if (!replaced) files_.removeFile(temporary_);
    files_.forgetLeftover(Leftover::temporaryOutput);
    temporary_.clear();
    return replaced;
}

bool Output::commitHeld(const std::function<bool(platform::FileHandle)>& copy) {
    file_ = files_.openToWrite(heldFor_, true).file;
    if (file_ == platform::noFile) return false;
    const bool copied = copy(file_);
    return commit() && copied;
}

ExecutableOutput::~ExecutableOutput() { removeFolder(); }

void ExecutableOutput::removeFolder() {
    if (folder_.empty()) return;
    InterruptsHeld held(files_);
    files_.removeFolder(folder_);
    files_.forgetLeftover(Leftover::buildFolder);
    folder_.clear();
}

Output::Opened ExecutableOutput::open(const char* path, const std::optional<platform::FileIdentity>& input) {
    if (*path == '\0') return Output::Opened::cannotOpen;
    const PathStatus existing = files_.look(path);
    if (existing.kind == PathKind::other) return Output::Opened::cannotOpen;
    if (const Output::Opened allowed = mayWrite(files_, path, existing, input); allowed != Output::Opened::yes) {
        return allowed;
    }
    std::optional<Followed> target = followLinks(files_, path);
    // A program cannot be written into a file that is open already.
    if (!target || opensAnOpenFile(files_, *target, existing)) return Output::Opened::cannotOpen;
    folder_ = makeBeside(files_, target->path, Leftover::buildFolder,
                         [&](const std::string& folder) { return files_.makeFolder(folder); });
    if (folder_.empty()) return Output::Opened::cannotOpen;
    replaced_ = std::move(target->path);
    return Output::Opened::yes;
}

std::string ExecutableOutput::inFolder(std::string_view name) const {
    return folder_ + platform::pathSeparators.front() + std::string(name);
}

OpenedFile ExecutableOutput::createAssembly() const {
    return OpenedFile(files_, files_.createNew(assemblyPath(), 0600).file);
}

bool ExecutableOutput::commit() {
    const bool replaced = files_.replace(programPath(), replaced_) == 0;
    removeFolder();
    return replaced;
}

bool namesStandardOutput(FileSystem& files, const std::string& path) {
    if (path == "-") return true;
    const std::optional<platform::FileIdentity> standardOutput = files.standardOutputIdentity();
    if (!standardOutput) return false;
    const PathStatus named = files.look(path);
    return named.kind != PathKind::missing && named.error == 0 && named.identity == *standardOutput;
}

}  // namespace quelbrin
