// The output's rules against a file system in memory: what a run that fails,
// or is interrupted anywhere, leaves; links, permission bits, and the orders
// of events a Windows file system brings.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "cli/output_file.hpp"
#include "fake_file_system.hpp"

namespace quelbrin {
namespace {

using testing::FakeFileSystem;
using testing::FakeNode;
using Names = std::set<std::string>;
using Opened = Output::Opened;

const std::string oldBytes = "; the old output\n";
const std::string newBytes = "; the new output\n";

// Opens `path`, writes the new bytes, and commits when asked; whether the
// commit succeeded.
bool writeOutput(FakeFileSystem& files, const std::string& path, bool commit) {
    Output output(files);
    EXPECT_EQ(output.open(path.c_str(), std::nullopt), Opened::yes);
    files.write(output.handle(), newBytes);
    return commit && output.commit();
}

TEST(Output, AbandonedLeavesEveryPathAsItWas) {
    for (const bool exists : {false, true}) {
        FakeFileSystem files;
        if (exists) files.file("out.asm", oldBytes);
        const Names before = files.allNames();
        writeOutput(files, "out.asm", false);
        EXPECT_EQ(files.allNames(), before) << "exists " << exists;
        if (exists) {
            EXPECT_EQ(files.at("out.asm")->bytes, oldBytes);
        }
        EXPECT_EQ(files.openFiles(), 0u);
    }
}

TEST(Output, CommittedReplacesTheFileWhole) {
    FakeFileSystem files;
    files.file("out.asm", oldBytes);
    Output output(files);
    ASSERT_EQ(output.open("out.asm", std::nullopt), Opened::yes);
    files.write(output.handle(), newBytes);
    EXPECT_EQ(files.at("out.asm")->bytes, oldBytes) << "the old file is untouched until the commit";
    EXPECT_TRUE(output.commit());
    EXPECT_EQ(files.allNames(), Names{"out.asm"});
    EXPECT_EQ(files.at("out.asm")->bytes, newBytes);
}

// A close that loses bytes, a replace that fails, or one that Windows
// refuses because another program opened the file after the output was:
// the run fails, the old file keeps its bytes and the temporary one goes.
TEST(Output, FailedCommitKeepsTheOldFile) {
    const struct {
        const char* name;
        std::function<void(FakeFileSystem&)> beforeCommit;
    } cases[] = {
        {"closeFails", [](FakeFileSystem& files) { files.failing["close"] = EIO; }},
        {"replaceFails", [](FakeFileSystem& files) { files.failing["replace"] = EIO; }},
        {"targetOpenedElsewhere", [](FakeFileSystem& files) { files.at("out.asm")->heldElsewhere = true; }},
    };
    for (const auto& example : cases) {
        FakeFileSystem files;
        files.file("out.asm", oldBytes);
        Output output(files);
        ASSERT_EQ(output.open("out.asm", std::nullopt), Opened::yes);
        files.write(output.handle(), newBytes);
        example.beforeCommit(files);
        EXPECT_FALSE(output.commit()) << example.name;
        files.failing.clear();
        EXPECT_EQ(files.allNames(), Names{"out.asm"}) << example.name;
        EXPECT_EQ(files.at("out.asm")->bytes, oldBytes) << example.name;
    }
}

TEST(Output, KeepsThePermissionBitsOfTheFileItReplaces) {
    const struct {
        std::uint32_t old;
        std::uint32_t mask;
        std::uint32_t expected;
    } cases[] = {
        {0640, 022, 0640},
        {0664, 077, 0664},  // the bits the mask took come back
        {0755, 022, 0755},
    };
    for (const auto& example : cases) {
        FakeFileSystem files;
        files.creationMask = example.mask;
        files.file("out.asm", oldBytes, example.old);
        ASSERT_TRUE(writeOutput(files, "out.asm", true));
        EXPECT_EQ(files.at("out.asm")->permissions, example.expected) << std::oct << example.old;
    }
}

TEST(Output, NewFileGetsWhatTheCreationMaskAllows) {
    FakeFileSystem files;
    files.creationMask = 027;
    ASSERT_TRUE(writeOutput(files, "out.asm", true));
    EXPECT_EQ(files.at("out.asm")->permissions, 0640u);
}

// The link stays, and the file it leads to, found from the link's own folder
// when the link's text is relative, gets the new bytes.
TEST(Output, ThroughLinksReplacesTheFileTheyLeadTo) {
    const struct {
        const char* name;
        const char* link;
        const char* target;
        const char* replaced;
    } cases[] = {
        {"here", "out.asm", "real.asm", "real.asm"},
        {"inAnotherFolder", "sub/out.asm", "real.asm", "sub/real.asm"},
        {"absolute", "sub/out.asm", "/abs/real.asm", "/abs/real.asm"},
        {"twoHops", "out.asm", "sub/hop.asm", "sub/real.asm"},
    };
    for (const auto& example : cases) {
        FakeFileSystem files;
        files.folder("sub");
        files.folder("/abs");
        files.link(example.link, example.target);
        files.link("sub/hop.asm", "real.asm");
        files.file(example.replaced, oldBytes);
        const Names before = files.allNames();
        Output output(files);
        ASSERT_EQ(output.open(example.link, std::nullopt), Opened::yes) << example.name;
        files.write(output.handle(), newBytes);
        EXPECT_EQ(files.at(example.replaced)->bytes, oldBytes) << example.name << ": replaced only when committed";
        EXPECT_TRUE(output.commit()) << example.name;
        EXPECT_EQ(files.allNames(), before) << example.name;
        EXPECT_EQ(files.at(example.link)->kind, FakeNode::Kind::link) << example.name;
        EXPECT_EQ(files.at(example.replaced)->bytes, newBytes) << example.name;
    }
}

TEST(Output, DanglingLinkGetsItsFileCreated) {
    FakeFileSystem files;
    files.folder("sub");
    files.link("sub/out.asm", "made.asm");
    EXPECT_TRUE(writeOutput(files, "sub/out.asm", true));
    ASSERT_EQ(files.allNames(), (Names{"sub", "sub/made.asm", "sub/out.asm"}));
    EXPECT_EQ(files.at("sub/out.asm")->kind, FakeNode::Kind::link);
    EXPECT_EQ(files.at("sub/made.asm")->bytes, newBytes);
}

// A path that opens a file open already: a system's link to a descriptor
// (in a folder of descriptors, named directly or through a link to it, even
// when the name it spells still leads to the file), or a link to a file
// whose name is gone or leads elsewhere. The translation is held: the file
// keeps its bytes until the run is done, then gets the output, emptied
// first, and no file is made by any name.
TEST(Output, PathToAnOpenFileGetsTheHeldOutputOnlyWhenDone) {
    const struct {
        const char* name;
        const char* path;
        std::function<FakeFileSystem::Node(FakeFileSystem&)> make;
    } cases[] = {
        {"deleted", "fd/3",
         [](FakeFileSystem& files) { return files.linkToOpenFile("fd/3", "out.asm (deleted)", oldBytes + oldBytes); }},
        {"nameLeadsElsewhere", "fd/3",
         [](FakeFileSystem& files) {
             files.file("out.asm (deleted)", "another file\n");
             return files.linkToOpenFile("fd/3", "out.asm (deleted)", oldBytes + oldBytes);
         }},
        {"descriptorOfANamedFile", "/proc/7/fd/3",
         [](FakeFileSystem& files) {
             files.link("/proc/7/fd/3", "/home/out.asm");
             return files.file("/home/out.asm", oldBytes + oldBytes);
         }},
        {"throughTheLinkToTheFolder", "/dev/fd/3",
         [](FakeFileSystem& files) {
             files.link("/dev/fd", "/proc/7/fd");
             files.link("/dev/fd/3", "/home/out.asm");
             return files.file("/home/out.asm", oldBytes + oldBytes);
         }},
    };
    for (const auto& example : cases) {
        for (const bool done : {false, true}) {
            FakeFileSystem files;
            files.folder("fd");
            const FakeFileSystem::Node openFile = example.make(files);
            const Names before = files.allNames();
            const Names others = [&] {
                Names all = before;
                all.erase(example.path);
                return all;
            }();
            std::map<std::string, std::string> otherBytes;
            for (const std::string& name : others) otherBytes[name] = files.at(name)->bytes;
            {
                Output output(files);
                ASSERT_EQ(output.open(example.path, std::nullopt), Opened::yes) << example.name;
                EXPECT_TRUE(output.held()) << example.name;
                EXPECT_EQ(openFile->bytes, oldBytes + oldBytes) << example.name << ": untouched while held";
                if (done) {
                    EXPECT_TRUE(output.commitHeld([&](platform::FileHandle file) {
                        files.write(file, newBytes);
                        return true;
                    })) << example.name;
                }
            }
            EXPECT_EQ(openFile->bytes, done ? newBytes : oldBytes + oldBytes) << example.name << " done " << done;
            EXPECT_EQ(files.allNames(), before) << example.name;
            for (const std::string& name : others) {
                if (files.at(name) != openFile) {
                    EXPECT_EQ(files.at(name)->bytes, otherBytes[name]) << name;
                }
            }
            EXPECT_EQ(files.openFiles(), 0u);
        }
    }
}

// A held output that cannot be opened again, or whose copy fails, fails.
TEST(Output, HeldOutputThatCannotBeWrittenFailsTheCommit) {
    for (const bool openFails : {false, true}) {
        FakeFileSystem files;
        files.link("/proc/7/fd/3", "/home/out.asm");
        files.file("/home/out.asm", oldBytes);
        Output output(files);
        ASSERT_EQ(output.open("/proc/7/fd/3", std::nullopt), Opened::yes);
        if (openFails) files.failing["openToWrite"] = EACCES;
        EXPECT_FALSE(output.commitHeld([](platform::FileHandle) { return false; })) << openFails;
        EXPECT_EQ(files.openFiles(), 0u);
    }
}

// Standard output is any name of its file, however it is spelled, or "-".
TEST(StandardOutput, IsKnownByWhichFileItIs) {
    FakeFileSystem files;
    files.folder("/proc/7/fd");
    files.standardOutput = files.ofKind("/dev/pts/3", FakeNode::Kind::device);
    files.link("/proc/7/fd/1", "/dev/pts/3");
    files.link("/proc/7/fd/4", "/dev/pts/3");
    files.ofKind("/dev/pts/4", FakeNode::Kind::device);
    files.file("out.asm", oldBytes);
    const struct {
        const char* path;
        bool standardOutput;
    } cases[] = {{"-", true},          {"/proc/7/fd/1", true}, {"/proc/7/fd/4", true}, {"/dev/pts/3", true},
                 {"/dev/pts/4", false}, {"out.asm", false},     {"missing", false}};
    for (const auto& example : cases) {
        EXPECT_EQ(namesStandardOutput(files, example.path), example.standardOutput) << example.path;
    }
    files.standardOutput = files.at("out.asm");
    EXPECT_TRUE(namesStandardOutput(files, "out.asm"));
    files.standardOutput = nullptr;
    EXPECT_FALSE(namesStandardOutput(files, "/dev/pts/3"));
    EXPECT_TRUE(namesStandardOutput(files, "-"));
}

TEST(Output, DeviceIsWrittenAsItIs) {
    FakeFileSystem files;
    const FakeFileSystem::Node device = files.ofKind("/dev/null", FakeNode::Kind::device);
    EXPECT_TRUE(writeOutput(files, "/dev/null", true));
    EXPECT_EQ(device->bytes, newBytes);
    EXPECT_EQ(files.allNames(), Names{"/dev/null"});
}

// A failed commit of a device still reports the lost bytes.
TEST(Output, DeviceThatLosesBytesFailsTheCommit) {
    FakeFileSystem files;
    files.ofKind("/dev/full", FakeNode::Kind::device);
    Output output(files);
    ASSERT_EQ(output.open("/dev/full", std::nullopt), Opened::yes);
    files.failing["close"] = ENOSPC;
    EXPECT_FALSE(output.commit());
}

// Refused before anything is made: a name that cannot be the output, one
// in a missing folder, a file that may not be replaced (Windows: read-only,
// or held open by another program), the input itself, and a temporary file
// that cannot be made.
TEST(Output, RefusedPathsAreLeftAsTheyWere) {
    const struct {
        const char* name;
        const char* path;
        std::function<void(FakeFileSystem&)> setUp;
        Opened expected;
    } cases[] = {
        {"empty", "", [](FakeFileSystem&) {}, Opened::cannotOpen},
        {"folder", "sub", [](FakeFileSystem&) {}, Opened::cannotOpen},
        {"missingFolder", "none/out.asm", [](FakeFileSystem&) {}, Opened::cannotOpen},
        {"cannotLook", "out.asm", [](FakeFileSystem& files) { files.failing["look"] = EACCES; }, Opened::cannotOpen},
        {"readOnly", "out.asm", [](FakeFileSystem& files) { files.at("out.asm")->readOnly = true; }, Opened::cannotOpen},
        {"heldElsewhere", "out.asm", [](FakeFileSystem& files) { files.at("out.asm")->heldElsewhere = true; },
         Opened::cannotOpen},
        {"input", "out.asm", [](FakeFileSystem&) {}, Opened::sameAsInput},
        {"inputThroughLink", "link.asm", [](FakeFileSystem& files) { files.link("link.asm", "out.asm"); },
         Opened::sameAsInput},
        {"folderNotWritable", "new.asm", [](FakeFileSystem& files) { files.failing["createNew"] = EACCES; },
         Opened::cannotOpen},
        // Too long a path for the interrupt handler's storage.
        {"cannotRegister", "new.asm", [](FakeFileSystem& files) { files.failing["registerLeftover"] = ENAMETOOLONG; },
         Opened::cannotOpen},
        {"unreadableLink", "sub/link.asm",
         [](FakeFileSystem& files) {
             files.link("sub/link.asm", "x");
             files.failing["readLink"] = EIO;
         },
         Opened::cannotOpen},
        {"linkLoop", "sub/a", [](FakeFileSystem& files) {
             files.link("sub/a", "b");
             files.link("sub/b", "a");
         },
         Opened::cannotOpen},
    };
    for (const auto& example : cases) {
        FakeFileSystem files;
        files.folder("sub");
        files.file("out.asm", oldBytes);
        const platform::FileIdentity input = {1, files.at("out.asm")->id};
        example.setUp(files);
        const Names before = files.allNames();
        Output output(files);
        EXPECT_EQ(output.open(example.path, input), example.expected) << example.name;
        files.failing.clear();
        EXPECT_EQ(files.allNames(), before) << example.name;
        EXPECT_EQ(files.at("out.asm")->bytes, oldBytes) << example.name;
    }
}

TEST(Output, TakenTemporaryNameIsTriedAgain) {
    FakeFileSystem files;
    files.file("out.asm", oldBytes);
    // The first name the sequence gives, taken by another run.
    Output first(files);
    ASSERT_EQ(first.open("out.asm", std::nullopt), Opened::yes);
    EXPECT_TRUE(writeOutput(files, "out.asm", true));
    EXPECT_EQ(files.at("out.asm")->bytes, newBytes);
}

// Runs `run` with an interrupt before each of its file system calls in turn,
// and checks with `isClean` the names each interrupt left.
void interruptEverywhere(const std::function<void(FakeFileSystem&)>& setUp,
                         const std::function<void(FakeFileSystem&)>& run,
                         const std::function<void(const FakeFileSystem&, const Names&)>& isClean) {
    for (int before = 1;; ++before) {
        FakeFileSystem files;
        setUp(files);
        files.interruptBefore = before;
        run(files);
        if (!files.afterInterrupt) {
            ASSERT_GT(before, 3) << "the run made no calls";
            return;
        }
        SCOPED_TRACE("interrupted before call " + std::to_string(before));
        isClean(files, *files.afterInterrupt);
    }
}

TEST(Output, InterruptAnywhereLeavesNoTemporaryFile) {
    for (const bool exists : {false, true}) {
        interruptEverywhere(
            [&](FakeFileSystem& files) {
                files.folder("sub");
                if (exists) files.file("sub/out.asm", oldBytes);
            },
            [](FakeFileSystem& files) { writeOutput(files, "sub/out.asm", true); },
            [&](const FakeFileSystem&, const Names& left) {
                if (exists) {
                    EXPECT_EQ(left, (Names{"sub", "sub/out.asm"}));
                } else {
                    EXPECT_TRUE(left == Names{"sub"} || left == (Names{"sub", "sub/out.asm"}));
                }
            });
    }
}

// The translation, then the commands of -exe: each writes the file it
// makes, and one writes a file of its own beside them. False when the
// assembly could not be written.
bool buildProgram(FakeFileSystem& files, ExecutableOutput& executable) {
    OpenedFile assembly = executable.createAssembly();
    if (!assembly.isOpen()) return false;
    files.write(assembly.handle(), "; the program\n");
    if (!assembly.close()) return false;
    files.file(executable.objectPath(), "object");
    files.file(executable.programPath(), "program", 0755);
    files.file(executable.programPath() + ".log", "a wrapper's notes");
    return true;
}

TEST(ExecutableOutput, CommittedPutsTheProgramInPlaceAndRemovesTheFolder) {
    FakeFileSystem files;
    files.folder("sub");
    files.link("sub/prog", "real");
    files.file("sub/real", "old program", 0700);
    ExecutableOutput executable(files);
    ASSERT_EQ(executable.open("sub/prog", std::nullopt), Opened::yes);
    ASSERT_TRUE(buildProgram(files, executable));
    EXPECT_TRUE(executable.commit());
    ASSERT_EQ(files.allNames(), (Names{"sub", "sub/prog", "sub/real"}));
    EXPECT_EQ(files.at("sub/prog")->kind, FakeNode::Kind::link);
    EXPECT_EQ(files.at("sub/real")->bytes, "program");
    EXPECT_EQ(files.at("sub/real")->permissions, 0755u) << "the linker's bits";
}

TEST(ExecutableOutput, AbandonedOrFailedRemovesTheFolderWithAllInIt) {
    for (const bool committed : {false, true}) {
        FakeFileSystem files;
        files.file("prog", "old program");
        {
            ExecutableOutput executable(files);
            ASSERT_EQ(executable.open("prog", std::nullopt), Opened::yes);
            ASSERT_TRUE(buildProgram(files, executable));
            if (committed) {
                files.failing["replace"] = EACCES;
                EXPECT_FALSE(executable.commit());
                files.failing.clear();
            }
        }
        EXPECT_EQ(files.allNames(), Names{"prog"}) << "committed " << committed;
        EXPECT_EQ(files.at("prog")->bytes, "old program");
    }
}

TEST(ExecutableOutput, RefusesWhatAProgramCannotReplace) {
    const struct {
        const char* name;
        const char* path;
        Opened expected;
    } cases[] = {
        {"device", "/dev/null", Opened::cannotOpen},
        {"folder", "sub", Opened::cannotOpen},
        {"readOnly", "locked", Opened::cannotOpen},
        {"input", "prog", Opened::sameAsInput},
        {"descriptor", "/proc/7/fd/3", Opened::cannotOpen},
        {"deletedOpenFile", "fd/4", Opened::cannotOpen},
    };
    for (const auto& example : cases) {
        FakeFileSystem files;
        files.folder("sub");
        files.ofKind("/dev/null", FakeNode::Kind::device);
        files.link("/proc/7/fd/3", "/home/named");
        files.file("/home/named", "a file a caller opened");
        files.linkToOpenFile("fd/4", "gone (deleted)", "");
        files.file("prog", "old program");
        files.file("locked", "old program")->readOnly = true;
        const Names before = files.allNames();
        ExecutableOutput executable(files);
        EXPECT_EQ(executable.open(example.path, platform::FileIdentity{1, files.at("prog")->id}), example.expected)
            << example.name;
        EXPECT_EQ(files.allNames(), before) << example.name;
    }
}

TEST(ExecutableOutput, InterruptAnywhereLeavesNoFolder) {
    interruptEverywhere([](FakeFileSystem& files) { files.file("prog", "old program"); },
                        [](FakeFileSystem& files) {
                            ExecutableOutput executable(files);
                            if (executable.open("prog", std::nullopt) != Opened::yes) return;
                            if (buildProgram(files, executable)) executable.commit();
                        },
                        [](const FakeFileSystem&, const Names& left) { EXPECT_EQ(left, Names{"prog"}); });
}

}  // namespace
}  // namespace quelbrin
