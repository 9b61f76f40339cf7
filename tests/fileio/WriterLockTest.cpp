#include "fileio/WriterLock.h"

#include "TestFiles.h"
#include "fileio/EditLock.h"
#include "fileio/HiddenFiles.h"
#include "fileio/PrefixLock.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteBytes;

constexpr std::chrono::milliseconds NoWait{0};

std::string ThisProcess() {
#ifdef _WIN32
    return std::to_string(GetCurrentProcessId());
#else
    return std::to_string(::getpid());
#endif
}

// What lies in the lock file's place is not a lock anybody can take: the run is refused, and told
// which file and why, instead of writing without the lock. A folder that takes no file at all leaves
// the reason to the writes, which fail there too.
TEST(WriterLock, WhatCannotBeTakenIsNamedWithTheReason) {
    TempDir dir;
    const fs::path lock = dir.Path / WriterLockName("set", "Bench_");
    const std::string shown = "cannot take the lock file \"" + lock.string() + "\": ";
    struct Case {
        std::string what;
        void (*plant)(const fs::path&);
        std::string reason;
    };
    std::vector<Case> cases = {
        {"a directory", [](const fs::path& at) { fs::create_directory(at); }, "it is a directory"},
    };
#ifndef _WIN32
    cases.push_back({"a link to a file elsewhere",
                     [](const fs::path& at) {
                         WriteBytes(at.parent_path() / "victim", "keep");
                         fs::create_symlink(at.parent_path() / "victim", at);
                     },
                     "it is a symbolic link"});
    cases.push_back({"a dangling link", [](const fs::path& at) { fs::create_symlink("nowhere", at); },
                     "it is a symbolic link"});
    cases.push_back({"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
                     "it is not a regular file"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant(lock);
        const PrefixLock taken(dir.Path, "Bench_", "zemra-s2p", NoWait);
        EXPECT_FALSE(taken.Held());
        EXPECT_EQ(taken.Reason(), shown + c.reason);
        EXPECT_NE(fs::symlink_status(lock).type(), fs::file_type::not_found) << "what was planted stays";
        fs::remove(lock);
    }
    EXPECT_FALSE(fs::exists(dir.Path / "nowhere"));
    if (fs::exists(dir.Path / "victim")) {
        EXPECT_EQ(testing::ReadBytes(dir.Path / "victim"), "keep");
    }

    const PrefixLock nowhere(dir.Path / "missing", "Bench_", "zemra-s2p", NoWait);
    EXPECT_FALSE(nowhere.Held());
    EXPECT_EQ(nowhere.Reason(), "");
}

// Two runs editing one file, by its name or through a link to it, share one lock beside the file;
// another file's edit in the same folder does not wait for it.
TEST(WriterLock, OneEditOfAFileAtATimeNamedToTheOther) {
    TempDir dir;
    WriteBytes(dir.Path / "model.ini", "[Zemra]\r\n");
    WriteBytes(dir.Path / "other.ini", "[Zemra]\r\n");
    fs::create_directory(dir.Path / "links");
    {
        const EditLock first(dir.File("model.ini"), "first", NoWait);
        ASSERT_TRUE(first.Held()) << first.Reason();
        EXPECT_EQ(first.LockFile().parent_path(), fs::canonical(dir.Path));
#ifndef _WIN32
        fs::create_symlink(dir.Path / "model.ini", dir.Path / "links" / "linked.ini");
        const EditLock linked((dir.Path / "links" / "linked.ini").string(), "second", NoWait);
        EXPECT_FALSE(linked.Held());
        EXPECT_EQ(linked.Reason(), "another run edits this file: first, process " + ThisProcess());
#endif
        const EditLock again(dir.File("model.ini"), "third", NoWait);
        EXPECT_EQ(again.Reason(), "another run edits this file: first, process " + ThisProcess());
        EXPECT_TRUE(EditLock(dir.File("other.ini"), "fourth", NoWait).Held());
    }
    EXPECT_TRUE(EditLock(dir.File("model.ini"), "again", NoWait).Held());
    EXPECT_FALSE(fs::exists(dir.Path / WriterLockName("edit", "model.ini")));
}

// kill -9 leaves a lock file nobody holds; the next write into the folder removes it whatever prefix
// it writes, and leaves a held lock and files that are not ours.
TEST(WriterLock, FreeLockFilesGoWithTheNextWriteIntoTheFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows lock file goes with its holder's last handle";
#else
    TempDir dir;
    const std::string dead = WriterLockName("set", "Old_"), edit = WriterLockName("edit", "model.ini");
    const std::string live = WriterLockName("set", "Live_");
    for (const std::string& name : {dead, edit, live, std::string(".~zemra-set-xyz.lock")})
        WriteBytes(dir.Path / name, "zemra-s2p, process 1");
    const int held = ::open((dir.Path / live).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(RemoveStaleHiddenFiles(dir.Path), 2);
    std::vector<std::string> left = {".~zemra-set-xyz.lock", live};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(dir.Entries(), left);
    ::close(held);
    // A free lock file in the way is taken, not refused.
    const PrefixLock taken(dir.Path, "Live_", "zemra-s2p", NoWait);
    EXPECT_TRUE(taken.Held()) << taken.Reason();
#endif
}

} // namespace
} // namespace zemra
