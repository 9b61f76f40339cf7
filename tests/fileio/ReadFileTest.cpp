#include "fileio/ReadFile.h"

#include "TestFiles.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteBytes;
using Fault = ReadFileError::Fault;

std::string SystemText(int error) {
    return std::generic_category().message(error);
}

TEST(ReadFile, GivesEveryByteUpToTheLimit) {
    TempDir dir;
    const std::string bytes("a\0b\r\nc\x1a\xff", 8);
    WriteBytes(dir.Path / "f.bin", bytes);
    EXPECT_EQ(ReadFile(dir.File("f.bin"), 8), bytes);
    WriteBytes(dir.Path / "empty", "");
    EXPECT_EQ(ReadFile(dir.File("empty"), 0), "");
    // A large file, read in more than one block.
    const std::string large(200'000, 'x');
    WriteBytes(dir.Path / "large", large);
    EXPECT_EQ(ReadFile(dir.File("large"), large.size()), large);
}

// Each refusal comes at once with its fault, the system's reason and a message naming the file; no
// case waits, a FIFO without a writer included.
TEST(ReadFile, RefusesWhatIsNoRegularFileOrIsTooLargeAtOnce) {
    TempDir dir;
    WriteBytes(dir.Path / "over", "12345");
    WriteBytes(dir.Path / "sparse", "");
    fs::resize_file(dir.Path / "sparse", (16u << 20) + 1); // refused before a byte is read
    fs::create_directory(dir.Path / "folder");
    struct Case {
        std::string Name;
        std::uintmax_t Limit;
        Fault Problem;
        std::string Detail, Message;
    };
    std::vector<Case> cases = {
        {"missing", 10, Fault::Open, SystemText(ENOENT), "cannot open the file (" + SystemText(ENOENT) + ")"},
        {"folder", 10, Fault::NotRegular, SystemText(EISDIR),
         "cannot open the file (" + SystemText(EISDIR) + ")"},
        {"over", 4, Fault::TooLarge, "4 bytes", "larger than the limit of 4 bytes"},
        {"sparse", 16u << 20, Fault::TooLarge, "16 MiB", "larger than the limit of 16 MiB"},
    };
#ifndef _WIN32
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    fs::create_symlink("loop", dir.Path / "loop");
    cases.push_back(
        {"fifo", 10, Fault::NotRegular, "not a regular file", "cannot open the file (not a regular file)"});
    cases.push_back(
        {"loop", 10, Fault::Open, SystemText(ELOOP), "cannot open the file (" + SystemText(ELOOP) + ")"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string name = dir.File(c.Name);
        try {
            ReadFile(name, c.Limit);
            ADD_FAILURE() << "read";
        } catch (const ReadFileError& e) {
            EXPECT_EQ(e.Problem, c.Problem);
            EXPECT_EQ(e.Detail, c.Detail);
            EXPECT_EQ(e.Line, 0);
            EXPECT_EQ(std::string(e.what()), "\"" + name + "\": " + c.Message);
        }
    }
}

#ifndef _WIN32
// Files whose size says nothing of what they hold: the read itself keeps to the limit and reports a
// failed read.
TEST(ReadFile, KeepsToTheLimitWhileReadingAndReportsAFailedRead) {
    const auto fault = [](const char* name, std::uintmax_t limit) -> std::optional<Fault> {
        try {
            ReadFile(name, limit);
        } catch (const ReadFileError& e) {
            return e.Problem;
        }
        return std::nullopt;
    };
    EXPECT_EQ(fault("/proc/self/maps", 10), Fault::TooLarge); // its size reads as 0
    EXPECT_EQ(fault("/proc/self/maps", 1u << 30), std::nullopt);
    EXPECT_EQ(fault("/proc/self/mem", 1u << 20), Fault::Read); // opens, but every read fails
}
#endif

} // namespace
} // namespace zemra
