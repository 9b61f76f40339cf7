/*
 * Submits batches of file writes to a queue and checks both the files on disk and the reason
 * reported for each write, where an empty reason means success. Each submission carries a target,
 * a function that makes the bytes and a callback for the outcome. One test lets the queue's
 * destructor finish the work, the other waits on a queue that lives on.
 */
#include "fileio/FileWriteQueue.h"

#include "TestFiles.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zemra {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Every write asked for is done, in order, and reported: none gives way to a newer one, not even
// when the queue goes at once. A write that fails, or whose bytes cannot be made, leaves its target
// as it was and says why.
TEST(FileWriteQueue, EveryWriteIsDoneInOrderOrReportedWithItsReason) {
    TempDir dir;
    WriteBytes(dir.File("kept.png"), "old");
    const std::string missing = "cannot create file (" + std::generic_category().message(ENOENT) + ")";
    // Three writes share plots.png, so a skipped or reordered one shows: 100,000 bytes sit between
    // "first" and the final "last".
    const struct {
        std::string Target;
        std::function<std::string()> Content;
        std::string Reason;
    } cases[] = {
        {dir.File("plots.png"), [] { return std::string("first"); }, ""},
        {dir.File("plots.png"), [] { return std::string(100'000, 's'); }, ""},
        {dir.File("plots.png"), [] { return std::string("last"); }, ""},
        {dir.File("no folder/plots.png"), [] { return std::string("lost"); }, missing},
        {dir.File("kept.png"), []() -> std::string { throw std::bad_alloc(); }, "there is not enough memory"},
        {dir.File("kept.png"), []() -> std::string { throw std::runtime_error("the picture is empty"); },
         "the picture is empty"},
        {dir.File("other.svg"), [] { return std::string("<svg/>"); }, ""},
    };
    // Declared outside the queue's scope because the callbacks append to it until the destructor
    // returns.
    std::vector<std::string> reasons;
    {
        FileWriteQueue queue;
        for (const auto& c : cases)
            queue.Submit({c.Target, c.Content, [&](const std::string& reason) { reasons.push_back(reason); }});
    }
    ASSERT_EQ(reasons.size(), std::size(cases));
    // Reports come in submission order, so index i pairs a reason with its case.
    for (std::size_t i = 0; i < reasons.size(); ++i)
        EXPECT_EQ(reasons[i], cases[i].Reason) << cases[i].Target;
    EXPECT_EQ(ReadBytes(dir.File("plots.png")), "last");
    EXPECT_EQ(ReadBytes(dir.File("kept.png")), "old");
    EXPECT_EQ(ReadBytes(dir.File("other.svg")), "<svg/>");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"kept.png", "other.svg", "plots.png"}));
}

TEST(FileWriteQueue, WaitsUntilTheWritesAskedForAreDoneAndReported) {
    TempDir dir;
    FileWriteQueue queue;
    int reported = 0;
    // Only empty reasons count, so one failed write would leave the total at 19.
    for (int i = 0; i < 20; ++i)
        queue.Submit({dir.File("file" + std::to_string(i) + ".txt"), [i] { return std::to_string(i); },
                      [&](const std::string& reason) { reported += reason.empty() ? 1 : 0; }});
    queue.WaitUntilIdle();
    EXPECT_EQ(reported, 20);
    EXPECT_EQ(ReadBytes(dir.File("file19.txt")), "19");
}

} // namespace
} // namespace zemra
