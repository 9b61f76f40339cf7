#include "fileio/FileReplacement.h"

#include "TestFiles.h"
#include "fileio/FileNames.h"
#include "fileio/PrefixLock.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <system_error>
#include <utility>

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
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

#ifdef _WIN32
constexpr int NotADirectory = ENOENT;
#else
constexpr int NotADirectory = ENOTDIR;
#endif

std::string Because(const char* what, int error) {
    return std::string(what) + " (" + std::generic_category().message(error) + ")";
}

TEST(FileReplacement, CommitReplacesTheTargetWholeAndLeavesNothingElse) {
    // The longest name the file system allows leaves no room for a temporary name built on it.
    const std::string longest = std::string(251, 'n') + ".s2p";
    const struct {
        std::string name;
        std::string previous; // empty: no file there before
    } cases[] = {
        {"new.ini", ""},
        {"shorter.ini", std::string(100'000, 'x')},
        {longest, ""},
        {longest, "previous"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size() > 20 ? "longest name" : c.name);
        TempDir dir;
        const std::string target = dir.File(c.name);
        if (!c.previous.empty())
            WriteBytes(target, c.previous);
        {
            FileReplacement file(target);
            ASSERT_NE(file.File(), nullptr) << file.Reason();
            EXPECT_TRUE(file.Write("new "));
            EXPECT_TRUE(file.Write("text"));
            EXPECT_EQ(fs::exists(target) ? ReadBytes(target) : "", c.previous) << "replaced before Commit";
            EXPECT_TRUE(file.Commit()) << file.Reason();
            EXPECT_EQ(file.File(), nullptr);
            EXPECT_EQ(file.Reason(), "");
        }
        EXPECT_EQ(ReadBytes(target), "new text");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.name});
    }
}

// A finished file is complete but changes nothing until Commit, and is discarded without one; the
// same holds for a replacement that does not wait for the disk.
TEST(FileReplacement, FinishedFileWaitsForCommit) {
    for (const Durability durability : {Durability::Durable, Durability::Cached}) {
        SCOPED_TRACE(durability == Durability::Durable ? "durable" : "cached");
        TempDir dir;
        const std::string target = dir.File("Port1.s2p");
        WriteBytes(target, "previous");
        for (const bool commit : {false, true}) {
            FileReplacement file(target, durability);
            ASSERT_TRUE(file.Write("new text"));
            file.StartWriteback();
            ASSERT_TRUE(file.Finish()) << file.Reason();
            EXPECT_EQ(file.File(), nullptr);
            EXPECT_EQ(ReadBytes(target), "previous");
            // The target, the temporary file and the lock that shows its owner alive.
            EXPECT_EQ(dir.Entries().size(), 3u);
            if (commit) {
                EXPECT_TRUE(file.Commit()) << file.Reason();
            }
        }
        EXPECT_EQ(ReadBytes(target), "new text");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Port1.s2p"});
    }
}

// Keeping the replaced file leaves it under a hidden second name until it is released (where the
// file system has hard links); a new target has nothing to keep.
TEST(FileReplacement, CommitCanKeepTheReplacedFileUntilReleased) {
#ifdef _WIN32
    const bool keeps = false;
#else
    const bool keeps = true;
#endif
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "replacing" : "new");
        TempDir dir;
        const std::string target = dir.File("Port1.s2p");
        if (existed)
            WriteBytes(target, "previous");
        FileReplacement file(target);
        ASSERT_TRUE(file.Write("new text"));
        ASSERT_TRUE(file.Commit(ReplacedFile::Keep)) << file.Reason();
        EXPECT_EQ(ReadBytes(target), "new text");
        const std::vector<std::string> entries = dir.Entries();
        // With the lock that shows the kept file's owner alive.
        ASSERT_EQ(entries.size(), existed && keeps ? 3u : 2u);
        if (existed && keeps) {
            EXPECT_EQ(ReadBytes(dir.File(entries[0])), "previous") << entries[0];
        }
        file.ReleaseReplaced();
        EXPECT_EQ(dir.Entries().size(), 2u); // the target, and the lock until the replacement ends
        EXPECT_EQ(dir.Entries()[1], "Port1.s2p");
    }
}

TEST(FileReplacement, FailureLeavesThePreviousFileAndNoTemporary) {
    const std::string previous = "[Keep]\r\nx=1\r\n";
    // Each case makes one step fail; the old file, a directory's contents and the list of entries
    // must all be as they were.
    const struct {
        const char* what;
        const char* target;
        std::size_t bytes;
        bool commit;
        std::string reason;
    } cases[] = {
        // Windows finds no such directory where Linux finds a file that is not one.
        {"parent is a regular file", "plain/x.ini", 10, true, Because("cannot create file", NotADirectory)},
        {"parent does not exist", "missing/x.ini", 10, true, Because("cannot create file", ENOENT)},
        {"target is a directory", "taken", 10, true, Because("cannot replace file", EISDIR)},
        // Past stdio's buffer the write itself fails; within it, the flush at Commit does.
        {"disk full on a large write", "keep.ini", 100'000, true, Because("cannot write file", EFBIG)},
        {"disk full on a small write", "keep.ini", 100, true, Because("cannot write file", EFBIG)},
        {"abandoned before Commit", "keep.ini", 10, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool diskFull = c.reason.find("cannot write") != std::string::npos;
        if (diskFull && !testing::CanLimitFileSize)
            continue; // Windows: no file size limit to make a full disk
        TempDir dir;
        WriteBytes(dir.File("keep.ini"), previous);
        WriteBytes(dir.File("plain"), "");
        fs::create_directory(dir.Path / "taken");
        WriteBytes(dir.File("taken/inside"), "kept");
        {
#ifndef _WIN32
            testing::FileSizeLimit limit(64);
#endif
            FileReplacement file(dir.File(c.target));
            const bool written = file.Write(std::string(c.bytes, 'y'));
            if (c.commit) {
                EXPECT_FALSE(written && file.Commit());
                EXPECT_EQ(file.Reason(), c.reason);
                EXPECT_FALSE(file.Commit()) << "a second try after a failure";
            }
        }
        EXPECT_EQ(ReadBytes(dir.File("keep.ini")), previous);
        EXPECT_EQ(ReadBytes(dir.File("taken/inside")), "kept");
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"keep.ini", "plain", "taken"}));
    }
}

TEST(FileReplacement, WritesThroughALinkToARegularFileOnly) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and special files need rights a Windows user usually lacks";
#else
    TempDir dir;
    fs::create_directory(dir.Path / "real");
    WriteBytes(dir.File("real/settings.ini"), "old");
    ASSERT_EQ(mkfifo(dir.File("real/pipe").c_str(), 0600), 0);
    fs::create_symlink("real/settings.ini", dir.Path / "link.ini");
    fs::create_symlink("real/pipe", dir.Path / "pipe.s2p");
    fs::create_symlink("real", dir.Path / "folder.s2p");
    fs::create_symlink("/dev/null", dir.Path / "null.s2p");
    {
        FileReplacement file(dir.File("link.ini"));
        ASSERT_TRUE(file.Write("new") && file.Commit()) << file.Reason();
    }
    EXPECT_TRUE(fs::is_symlink(dir.Path / "link.ini"));
    EXPECT_EQ(fs::read_symlink(dir.Path / "link.ini"), "real/settings.ini");
    EXPECT_EQ(ReadBytes(dir.File("real/settings.ini")), "new");

    // A pipe, a device or a directory, named or linked, would become a regular file: refused.
    const std::string notRegular = "cannot replace file (not a regular file)";
    const std::pair<const char*, std::string> refused[] = {
        {"pipe.s2p", notRegular},
        {"real/pipe", notRegular},
        {"null.s2p", notRegular},
        {"folder.s2p", "cannot replace file (" + std::generic_category().message(EISDIR) + ")"},
    };
    for (const auto& [name, reason] : refused) {
        FileReplacement file(dir.File(name));
        EXPECT_EQ(file.File(), nullptr) << name;
        EXPECT_FALSE(file.Write("new") || file.Commit()) << name;
        EXPECT_EQ(file.Reason(), reason) << name;
    }
    EXPECT_EQ(fs::status(dir.Path / "real/pipe").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    // The temporary file was made beside the file the link names, and is gone.
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"folder.s2p", "link.ini", "null.s2p", "pipe.s2p", "real"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path / "real"), fs::directory_iterator()), 2);
#endif
}

// A link that leads nowhere or in a loop would be cut off by the rename: refused, and left a link.
// One that another user planted in a folder others can write is not followed.
TEST(FileReplacement, RefusesDanglingLoopingAndForeignLinks) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need rights a Windows user usually lacks";
#else
    TempDir dir;
    fs::create_symlink("nowhere.ini", dir.Path / "dangling.ini");
    fs::create_symlink("loop.ini", dir.Path / "loop.ini");
    const std::pair<const char*, std::string> refused[] = {
        {"dangling.ini", "cannot replace file (the link leads to no file)"},
        {"loop.ini", Because("cannot replace file", ELOOP)},
    };
    for (const auto& [name, reason] : refused) {
        FileReplacement file(dir.File(name));
        EXPECT_FALSE(file.Write("new") || file.Commit()) << name;
        EXPECT_EQ(file.Reason(), reason) << name;
        EXPECT_TRUE(fs::is_symlink(dir.Path / name)) << name;
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"dangling.ini", "loop.ini"}));

    // A shared folder (world-writable and sticky, as /tmp) with a link of another user to a file of ours.
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a link of another user needs root";
    fs::create_directory(dir.Path / "shared");
    fs::permissions(dir.Path / "shared", fs::perms::all | fs::perms::sticky_bit);
    WriteBytes(dir.File("mine.ini"), "mine");
    fs::create_symlink(dir.File("mine.ini"), dir.Path / "shared/planted.ini");
    ASSERT_EQ(::lchown(dir.File("shared/planted.ini").c_str(), 65534, 65534), 0);
    {
        FileReplacement file(dir.File("shared/planted.ini"));
        EXPECT_FALSE(file.Write("redirected") || file.Commit());
        EXPECT_EQ(file.Reason(),
                  "cannot replace file (a link of another user in a folder others can write is not followed)");
    }
    EXPECT_EQ(ReadBytes(dir.File("mine.ini")), "mine");
    // The user's own link there is followed.
    ASSERT_EQ(::lchown(dir.File("shared/planted.ini").c_str(), 0, 0), 0);
    FileReplacement own(dir.File("shared/planted.ini"));
    EXPECT_TRUE(own.Write("new") && own.Commit()) << own.Reason();
    EXPECT_EQ(ReadBytes(dir.File("mine.ini")), "new");
#endif
}

// What lies under the target's name is looked at again right before the rename: a FIFO or a link
// swapped in while the file was written is kept, not replaced.
TEST(FileReplacement, TargetSwappedWhileWritingIsNotReplaced) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and links need POSIX";
#else
    TempDir dir;
    const std::string target = dir.File("Port1.s2p");
    for (const bool fifo : {true, false}) {
        WriteBytes(target, "old");
        FileReplacement file(target);
        ASSERT_TRUE(file.Write("new") && file.Finish()) << file.Reason();
        fs::remove(target);
        if (fifo)
            ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        else
            fs::create_symlink("elsewhere", target);
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.Reason(), "cannot replace file (it is no longer a regular file)");
        EXPECT_EQ(fs::symlink_status(target).type(), fifo ? fs::file_type::fifo : fs::file_type::symlink);
        fs::remove(target);
    }
#endif
}

// Hidden files whose owner died (kill -9, a power cut) are removed by the next write into the folder;
// a live owner's files, in this process or another, and files that are not ours stay.
TEST(FileReplacement, NextWriteRemovesHiddenFilesNoLiveProcessOwns) {
    TempDir dir;
    const std::string dead = "0123456789abcdef", orphan = "fedcba9876543210", live = "00000000000000aa";
    // A dead owner: its lock is there but nobody holds it; an orphan: its lock is gone already.
    WriteBytes(dir.File(".~zemra-" + dead + ".lock"), "");
    WriteBytes(dir.File(".~" + dead + "-1111111111111111.tmp"), std::string(1000, 'x'));
    WriteBytes(dir.File(".~" + dead + "-2222222222222222.tmp"), "kept old file");
    WriteBytes(dir.File(".~zemra-" + dead + ".new"), "");
    WriteBytes(dir.File(".~" + orphan + "-3333333333333333.tmp"), "half");
    // Not ours: another program's hidden file, and an old-style name without an owner.
    WriteBytes(dir.File(".~lock.Port1.s2p#"), "office");
    WriteBytes(dir.File(".~0123456789abcdef.tmp"), "unowned");
#ifndef _WIN32
    // A live owner in another process holds its lock (an open file description of its own).
    WriteBytes(dir.File(".~zemra-" + live + ".lock"), "");
    WriteBytes(dir.File(".~" + live + "-4444444444444444.tmp"), "being written");
    const int held = ::open(dir.File(".~zemra-" + live + ".lock").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
#endif
    {
        FileReplacement file(dir.File("Port1.s2p"));
        ASSERT_TRUE(file.Write("new") && file.Commit()) << file.Reason();
    }
    std::vector<std::string> expected = {".~0123456789abcdef.tmp", ".~lock.Port1.s2p#", "Port1.s2p"};
#ifndef _WIN32
    expected = {".~00000000000000aa-4444444444444444.tmp", ".~0123456789abcdef.tmp", ".~lock.Port1.s2p#",
                ".~zemra-00000000000000aa.lock", "Port1.s2p"};
    ::close(held);
#endif
    EXPECT_EQ(dir.Entries(), expected);
}

// One run at a time writes a prefix's set of files in a folder; the one that finds it taken is told
// by whom, and no lock file outlives its holder.
TEST(PrefixLock, OneHolderPerPrefixAndFolderNamedToOthers) {
    TempDir dir;
    fs::create_directory(dir.Path / "other");
    {
        const PrefixLock first(dir.Path, "Bench_", "first", std::chrono::milliseconds(0));
        ASSERT_TRUE(first.Held());
        EXPECT_EQ(first.Reason(), "");
#ifdef _WIN32
        const std::string process = std::to_string(GetCurrentProcessId());
#else
        const std::string process = std::to_string(::getpid());
#endif
        const PrefixLock second(dir.Path, "Bench_", "second", std::chrono::milliseconds(0));
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(second.Reason(), "another run writes these files: first, process " + process);
        EXPECT_TRUE(PrefixLock(dir.Path, "Bench", "third", std::chrono::milliseconds(0)).Held());
        EXPECT_TRUE(PrefixLock(dir.Path / "other", "Bench_", "fourth", std::chrono::milliseconds(0)).Held());
    }
    EXPECT_TRUE(PrefixLock(dir.Path, "Bench_", "again", std::chrono::milliseconds(0)).Held());
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"other"});
    EXPECT_TRUE(fs::is_empty(dir.Path / "other"));
}

TEST(FileReplacement, KeepsThePermissionsOfTheReplacedFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have a read-only flag, no permission bits";
#else
    using fs::perms;
    for (const perms kept : {perms::owner_read | perms::owner_write, perms::owner_read,
                             perms::owner_all | perms::group_read | perms::group_exec | perms::others_read}) {
        TempDir dir;
        const std::string target = dir.File("mode.ini");
        WriteBytes(target, "old");
        fs::permissions(target, kept);
        {
            FileReplacement file(target);
            ASSERT_NE(file.File(), nullptr) << file.Reason();
            // Already while it is written, not only once it is in place.
            struct stat temporary {};
            ASSERT_EQ(fstat(fileno(file.File()), &temporary), 0);
            EXPECT_EQ(static_cast<perms>(temporary.st_mode) & perms::all, kept);
            ASSERT_TRUE(file.Write("new") && file.Commit()) << file.Reason();
        }
        EXPECT_EQ(ReadBytes(target), "new");
        EXPECT_EQ(fs::status(target).permissions() & perms::all, kept);
    }
#endif
}

// Windows refuses to replace a read-only file; either way no temporary file stays behind.
TEST(FileReplacement, ReadOnlyTargetLeavesNoTemporary) {
    TempDir dir;
    const std::string target = dir.File("locked.ini");
    WriteBytes(target, "old");
    fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    {
        FileReplacement file(target);
        ASSERT_TRUE(file.Write("new")) << file.Reason();
        const bool replaced = file.Commit();
        EXPECT_EQ(ReadBytes(target), replaced ? "new" : "old") << file.Reason();
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"locked.ini"});
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
}

// A name is 8-bit text in the system's code page: UTF-8 here, the ANSI code page on Windows (Wine
// sets 1252 for a Western locale), where these names are representable too.
TEST(FileReplacement, NamesWithNonAsciiCharactersRoundTrip) {
#ifdef _WIN32
    const std::string folder = "out-J\xFCrgen", file = "m\x80.ini";
#else
    const std::string folder = "out-J\xC3\xBCrgen", file = "m\xE2\x82\xAC.ini";
#endif
    TempDir dir;
    const std::string directory =
        NativeFromPath(dir.Path) + static_cast<char>(fs::path::preferred_separator) + folder;
    ASSERT_TRUE(fs::create_directory(PathFromNative(directory)));
    const std::string target = directory + static_cast<char>(fs::path::preferred_separator) + file;
    for (const char* content : {"first", "second"}) {
        FileReplacement replacement(PathFromNative(target));
        ASSERT_TRUE(replacement.Write(content) && replacement.Commit()) << replacement.Reason();
        std::FILE* in = OpenFile(PathFromNative(target), "rb");
        ASSERT_NE(in, nullptr);
        char text[16] = {};
        const std::size_t length = std::fread(text, 1, sizeof text, in);
        std::fclose(in);
        EXPECT_EQ(std::string(text, length), content);
    }
    EXPECT_EQ(NativeFromPath(fs::directory_iterator(PathFromNative(directory))->path().filename()), file);
    EXPECT_TRUE(PathFromNative(target).filename() == fs::path(u8"m\u20AC.ini"));
}

} // namespace
} // namespace zemra
