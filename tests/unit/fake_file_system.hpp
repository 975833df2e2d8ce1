#pragma once
// A file system in memory for the output's rules: names lead to files,
// folders, devices and symbolic links (hard links share a file), any call
// can be made to fail with an error, and an interrupt can be made to fall
// before any call, where it removes what is registered as a signal handler
// would and records the names left.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace quelbrin::testing {

struct FakeNode {
    enum class Kind { file, folder, device, link } kind = Kind::file;
    std::string bytes;
    std::uint32_t permissions = 0644;
    std::string target;                  // a link's text
    std::shared_ptr<FakeNode> opens;     // a system link to an open file: what opening it reaches
    bool readOnly = false;               // refuses to be replaced
    bool heldElsewhere = false;          // another program has it open, and Windows refuses to replace it
    std::uint64_t id = 0;
};

class FakeFileSystem final : public platform::FileSystem {
public:
    using Node = std::shared_ptr<FakeNode>;

    // Replaces whatever the name held, though handles open on the old node keep it alive. Ids rise
    // with each node, so a new file under an old name shows a different identity.
    Node add(const std::string& path, FakeNode node) {
        node.id = ++lastId_;
        return names_[path] = std::make_shared<FakeNode>(std::move(node));
    }
    Node file(const std::string& path, std::string bytes, std::uint32_t permissions = 0644) {
        FakeNode node;
        node.bytes = std::move(bytes);
        node.permissions = permissions;
        return add(path, std::move(node));
    }
    Node ofKind(const std::string& path, FakeNode::Kind kind) {
        FakeNode node;
        node.kind = kind;
        return add(path, std::move(node));
    }
    void folder(const std::string& path) { ofKind(path, FakeNode::Kind::folder); }
    void link(const std::string& path, std::string target) { ofKind(path, FakeNode::Kind::link)->target = std::move(target); }
    // A system's link to `opened`, a file that no name may lead to.
    Node linkToOpenFile(const std::string& path, std::string target, std::string bytes) {
        const Node link = ofKind(path, FakeNode::Kind::link);
        link->target = std::move(target);
        // Opening reaches this node whatever the target text says, while readLink still gives that
        // text. No name holds it, so it is returned for the test to inspect.
        link->opens = std::make_shared<FakeNode>();
        link->opens->bytes = std::move(bytes);
        link->opens->id = ++lastId_;
        return link->opens;
    }

    // What a name holds, following no link; null when nothing has it.
    Node at(const std::string& path) const {
        const auto found = names_.find(path);
        return found == names_.end() ? nullptr : found->second;
    }
    std::set<std::string> allNames() const {
        std::set<std::string> all;
        for (const auto& [name, node] : names_) all.insert(name);
        return all;
    }
    // Adds at the end of the file and throws for a handle that is not open. It is not a counted
    // call, so it cannot be made to fail or shift the interrupt.
    void write(platform::FileHandle file, std::string_view bytes) { open_.at(file)->bytes += bytes; }
    std::size_t openFiles() const { return open_.size(); }

    // What standard output is; nothing when it cannot be told.
    Node standardOutput;
    // The error that a call by this name returns from now on.
    std::map<std::string, platform::SystemError> failing;
    // createNew takes these bits away, so 0666 asked for becomes 0644; file() and setPermissions
    // keep exactly what they are given.
    std::uint32_t creationMask = 022;
    // The call before which the interrupt falls, counting from 1; 0 for none.
    int interruptBefore = 0;
    int calls = 0;
    // The names left once the interrupt was handled.
    std::optional<std::set<std::string>> afterInterrupt;

    platform::PathStatus look(const std::string& path) override {
        if (const auto error = called("look")) return {platform::PathKind::missing, {}, 0, error};
        const Node node = resolved(path);
        platform::PathStatus status;
        if (!node) return status;
        status.identity = {1, node->id};
        status.permissions = node->permissions;
        status.kind = node->kind == FakeNode::Kind::file     ? platform::PathKind::regularFile
                      : node->kind == FakeNode::Kind::folder ? platform::PathKind::folder
                                                             : platform::PathKind::other;
        return status;
    }
    platform::Link readLink(const std::string& path) override {
        const auto error = called("readLink");
        const Node node = at(path);
        if (!node || node->kind != FakeNode::Kind::link) return {};
        return {true, error ? "" : node->target, error};
    }
    // The folder part as spelled, a link in its place followed: enough for
    // a folder of descriptors named through a link, as /dev/fd is.
    std::string realFolder(const std::string& path) override {
        called("realFolder");
        std::string folder = folderOf(path);
        for (Node node = at(folder); node && node->kind == FakeNode::Kind::link; node = at(folder)) {
            folder = node->target;
        }
        return folder;
    }
    std::optional<platform::FileIdentity> standardOutputIdentity() override {
        called("standardOutputIdentity");
        if (!standardOutput) return std::nullopt;
        return platform::FileIdentity{1, standardOutput->id};
    }

    platform::SystemError checkReplaceable(const std::string& path) override {
        if (const auto error = called("checkReplaceable")) return error;
        const Node node = resolved(path);
        return node && (node->readOnly || node->heldElsewhere) ? EACCES : 0;
    }
    platform::Made createNew(const std::string& path, std::uint32_t permissions) override {
        if (const auto error = called("createNew")) return {platform::noFile, error, false};
        if (at(path)) return {platform::noFile, EEXIST, true};
        if (!folderExists(path)) return {platform::noFile, ENOENT, false};
        return opened(file(path, "", permissions & ~creationMask));
    }
    platform::Made openToWrite(const std::string& path, bool emptied) override {
        if (const auto error = called("openToWrite")) return {platform::noFile, error, false};
        const Node node = resolved(path);
        if (!node) return {platform::noFile, ENOENT, false};
        if (emptied) node->bytes.clear();
        return opened(node);
    }
    platform::SystemError setPermissions(platform::FileHandle file, std::uint32_t permissions) override {
        if (const auto error = called("setPermissions")) return error;
        open_.at(file)->permissions = permissions;
        return 0;
    }
    platform::SystemError close(platform::FileHandle file) override {
        const auto error = called("close");
        if (open_.erase(file) == 0) ADD_FAILURE() << "closed file " << file << ", which is not open";
        return error;
    }
    platform::Made makeFolder(const std::string& path) override {
        if (const auto error = called("makeFolder")) return {platform::noFile, error, false};
        if (at(path)) return {platform::noFile, EEXIST, true};
        if (!folderExists(path)) return {platform::noFile, ENOENT, false};
        folder(path);
        return {};
    }
    platform::SystemError replace(const std::string& from, const std::string& to) override {
        if (const auto error = called("replace")) return error;
        const Node moved = at(from);
        if (!moved) return ENOENT;
        if (const Node old = at(to); old && old->heldElsewhere) return EACCES;
        names_[to] = moved;
        names_.erase(from);
        return 0;
    }
    platform::SystemError removeFile(const std::string& path) override {
        if (const auto error = called("removeFile")) return error;
        return names_.erase(path) == 1 ? 0 : ENOENT;
    }
    platform::SystemError removeFolder(const std::string& path) override {
        if (const auto error = called("removeFolder")) return error;
        eraseFolder(path);
        return 0;
    }
    void holdInterrupts() override {
        called("holdInterrupts");
        held_ = true;
    }
    void releaseInterrupts() override {
        held_ = false;
        if (interruptWaits_) interrupt();
        called("releaseInterrupts");
    }
    platform::SystemError registerLeftover(platform::Leftover kind, const std::string& path) override {
        if (const auto error = called("registerLeftover")) return error;
        registered_[kind] = path;
        return 0;
    }
    void forgetLeftover(platform::Leftover kind) override {
        called("forgetLeftover");
        registered_.erase(kind);
    }
    std::uint64_t nameSeed() override { return 7; }

private:
    // Counts the call, lets the interrupt fall before it, and gives the
    // error the call is to fail with.
    platform::SystemError called(const std::string& name) {
        // Counting comes first, so with interruptBefore at 3 two calls have done their work, and 0
        // never matches.
        if (++calls == interruptBefore) {
            if (held_) interruptWaits_ = true;
            else interrupt();
        }
        const auto found = failing.find(name);
        return found == failing.end() ? 0 : found->second;
    }
    void interrupt() {
        interruptWaits_ = false;
        if (afterInterrupt) return;
        // Changes the names directly and not through removeFile or removeFolder, so the cleanup is
        // neither counted nor made to fail.
        for (const auto& [kind, path] : registered_) {
            if (kind == platform::Leftover::buildFolder) eraseFolder(path);
            else names_.erase(path);
        }
        // The code under test runs on after the interrupt, so the names are copied now; later
        // calls do not change this record.
        afterInterrupt = allNames();
    }

    static std::string folderOf(const std::string& path) {
        // "build/out.asm" gives "build"; "out.asm" and "/out.asm" both give "", which folderExists
        // takes as present.
        const std::size_t separator = path.find_last_of(platform::pathSeparators);
        return separator == std::string::npos ? "" : path.substr(0, separator);
    }
    bool folderExists(const std::string& path) const {
        const std::string folder = folderOf(path);
        if (folder.empty()) return true;
        const Node node = resolved(folder);
        return node && node->kind == FakeNode::Kind::folder;
    }
    // What opening `path` reaches, through any links.
    Node resolved(std::string path) const {
        // The limit makes links that lead in a circle end as nothing.
        for (int hops = 0; hops < 40; ++hops) {
            const Node node = at(path);
            if (!node || node->kind != FakeNode::Kind::link) return node;
            if (node->opens) return node->opens;
            const std::string folder = folderOf(path);
            // A relative target starts from the link's folder: "build/out.asm" holding "real.asm"
            // leads to "build/real.asm". The text must not be empty, as its first character is
            // read.
            path = node->target.front() == '/' || folder.empty() ? node->target : folder + "/" + node->target;
        }
        return nullptr;
    }
    void eraseFolder(const std::string& path) {
        std::erase_if(names_, [&](const auto& entry) {
            // The character after the prefix must be a separator, so erasing "build" takes
            // "build/out.asm" but leaves "buildx/in.txt".
            return entry.first == path || (entry.first.size() > path.size() && entry.first.starts_with(path) &&
                                           platform::pathSeparators.find(entry.first[path.size()]) != std::string::npos);
        });
    }
    platform::Made opened(const Node& node) {
        // Handles count up from 101 and are not reused, so a closed one cannot reach a file opened
        // later.
        const platform::FileHandle handle = ++lastHandle_;
        open_[handle] = node;
        return {handle, 0, false};
    }

    // Paths are compared as written, so "a" and "./a" are two entries.
    std::map<std::string, Node> names_;
    std::map<platform::FileHandle, Node> open_;
    std::map<platform::Leftover, std::string> registered_;
    std::uint64_t lastId_ = 0;
    platform::FileHandle lastHandle_ = 100;
    bool held_ = false;
    bool interruptWaits_ = false;
};

}  // namespace quelbrin::testing
