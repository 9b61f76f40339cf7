#include "FileReplacement.h"

#include "TestFiles.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <system_error>

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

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
        {"parent is a regular file", "plain/x.ini", 10, true, Because("cannot create file", ENOTDIR)},
        {"parent does not exist", "missing/x.ini", 10, true, Because("cannot create file", ENOENT)},
        {"target is a directory", "taken", 10, true, Because("cannot replace file", EISDIR)},
        // Past stdio's buffer the write itself fails; within it, the flush at Commit does.
        {"disk full on a large write", "keep.ini", 100'000, true, Because("cannot write file", EFBIG)},
        {"disk full on a small write", "keep.ini", 100, true, Because("cannot write file", EFBIG)},
        {"abandoned before Commit", "keep.ini", 10, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteBytes(dir.File("keep.ini"), previous);
        WriteBytes(dir.File("plain"), "");
        fs::create_directory(dir.Path / "taken");
        WriteBytes(dir.File("taken/inside"), "kept");
        {
            testing::FileSizeLimit diskFull(64);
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

TEST(FileReplacement, WritesThroughALink) {
    TempDir dir;
    fs::create_directory(dir.Path / "real");
    WriteBytes(dir.File("real/settings.ini"), "old");
    fs::create_symlink("real/settings.ini", dir.Path / "link.ini");
    {
        FileReplacement file(dir.File("link.ini"));
        ASSERT_TRUE(file.Write("new") && file.Commit()) << file.Reason();
    }
    EXPECT_TRUE(fs::is_symlink(dir.Path / "link.ini"));
    EXPECT_EQ(fs::read_symlink(dir.Path / "link.ini"), "real/settings.ini");
    EXPECT_EQ(ReadBytes(dir.File("real/settings.ini")), "new");
    // The temporary file was made beside the file the link names, and is gone.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.ini", "real"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path / "real"), fs::directory_iterator()), 1);
}

TEST(FileReplacement, KeepsThePermissionsOfTheReplacedFile) {
    using fs::perms;
    for (const perms kept : {perms::owner_read | perms::owner_write,
                             perms::owner_all | perms::group_read | perms::group_exec | perms::others_read}) {
        TempDir dir;
        const std::string target = dir.File("mode.ini");
        WriteBytes(target, "old");
        fs::permissions(target, kept);
        {
            FileReplacement file(target);
            ASSERT_TRUE(file.Write("new") && file.Commit()) << file.Reason();
        }
        EXPECT_EQ(ReadBytes(target), "new");
        EXPECT_EQ(fs::status(target).permissions() & perms::all, kept);
    }
}

} // namespace
} // namespace zemra
