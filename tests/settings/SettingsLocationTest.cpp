/*
 * Checks two decisions that together place the program's files: whether a directory accepts new
 * files, and which directories then hold settings and output. The choice is tested as a table,
 * with writability and the user's folders passed in as plain values, so both path styles run on
 * one platform. The probe is tested apart from it, against real temporary directories.
 */
#include "settings/SettingsLocation.h"

#include "TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zemra {
namespace {

namespace fs = std::filesystem;

struct LocationCase {
    const char* name;
    bool writable;
    UserFolders folders;
    bool windows;
    SettingsLocation expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LocationCase; a failure then shows the row's name.
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

// The leading :: reaches GoogleTest, since a plain testing inside zemra means zemra::testing,
// where TempDir comes from.
class SettingsLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(SettingsLocationTest, ProgramDirectoryWhileWritableElseTheUsersFolders) {
    const LocationCase& c = GetParam();
    const std::string program = c.windows ? "C:\\Program Files\\Zemra PXI\\" : "/opt/zemra-pxi/";
    const SettingsLocation location = ChooseSettingsLocation(program, c.writable, c.folders, c.windows);
    // A row whose PerUser is false leaves its paths out: both directories must then equal the
    // program's own, for example /opt/zemra-pxi/.
    const SettingsLocation expected =
        c.expected.PerUser ? c.expected : SettingsLocation{program, program, false};
    EXPECT_EQ(location.SettingsDirectory, expected.SettingsDirectory);
    EXPECT_EQ(location.OutputDirectory, expected.OutputDirectory);
    EXPECT_EQ(location.PerUser, expected.PerUser);
}

// Neither set ends in a separator; the trailing-slash row covers folders that do, where /xdg/ must
// give /xdg/zemra-pxi/ with no doubled slash.
const UserFolders LinuxFolders{"/home/ana/.config", "/home/ana"};
const UserFolders WindowsFolders{"C:\\Users\\Ana\\AppData\\Roaming", "C:\\Users\\Ana\\Documents"};

// The last row lacks only the first user folder: a home folder alone is not enough, and both paths
// stay with the program although it is unwritable.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsLocationTest,
    ::testing::Values(LocationCase{"WritableLinux", true, LinuxFolders, false, {}},
                      LocationCase{"WritableWindows", true, WindowsFolders, true, {}},
                      LocationCase{"UnwritableLinux",
                                   false,
                                   LinuxFolders,
                                   false,
                                   {"/home/ana/.config/zemra-pxi/", "/home/ana/zemra-pxi/", true}},
                      LocationCase{"UnwritableLinuxTrailingSlashes",
                                   false,
                                   {"/xdg/", "/home/ana/"},
                                   false,
                                   {"/xdg/zemra-pxi/", "/home/ana/zemra-pxi/", true}},
                      LocationCase{"UnwritableWindows",
                                   false,
                                   WindowsFolders,
                                   true,
                                   {"C:\\Users\\Ana\\AppData\\Roaming\\Zemra PXI\\",
                                    "C:\\Users\\Ana\\Documents\\Zemra PXI\\", true}},
                      LocationCase{
                          "UnwritableWithoutUserFolders", false, {std::nullopt, "/home/ana"}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanCreateFilesInTest, ProbesWithoutLeavingAFile) {
    const testing::TempDir directory;
    EXPECT_TRUE(CanCreateFilesIn(directory.Path.string()));
    EXPECT_TRUE(directory.Entries().empty());
    EXPECT_FALSE(CanCreateFilesIn((directory.Path / "missing").string()));
}

// A program folder the system's code page cannot name reaches this as "": it names no folder, not
// the current one, so the user's folders are taken.
TEST(CanCreateFilesInTest, AnEmptyNameIsNoFolder) {
    const testing::TempDir directory;
    const fs::path before = fs::current_path();
    // Standing in an empty directory makes a probe that took "" for the current one show up, by
    // its result or by a file left there.
    fs::current_path(directory.Path);
    const bool writable = CanCreateFilesIn("");
    // Restored before the checks and before directory goes out of scope, so later tests keep their
    // working directory.
    fs::current_path(before);
    EXPECT_FALSE(writable);
    EXPECT_TRUE(directory.Entries().empty());
}

TEST(CanCreateFilesInTest, ReadOnlyDirectory) {
#ifdef _WIN32
    GTEST_SKIP() << "a read-only attribute does not keep files out of a Windows directory";
#else
    // Root bypasses the permission bits, so the probe would succeed there.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root can write anywhere";
    }
    const testing::TempDir directory;
    fs::permissions(directory.Path, fs::perms::owner_read | fs::perms::owner_exec);
    // EXPECT rather than ASSERT, so the permissions are given back even when the check fails.
    EXPECT_FALSE(CanCreateFilesIn(directory.Path.string()));
    fs::permissions(directory.Path, fs::perms::owner_all);
#endif
}

} // namespace
} // namespace zemra
