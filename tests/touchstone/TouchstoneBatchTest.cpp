#include "touchstone/TouchstoneBatch.h"

#include "TestFiles.h"
#include "touchstone/Touchstone.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr const char* Date = "12/15/25 09:41:07";
const std::string Old = "old contents\r\n";

// Three blocks and a bit, so a file takes several pieces and a stop can land in the middle.
std::vector<double> Frequencies() {
    std::vector<double> f(3 * StreamBlockPoints + 17);
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = 1e6 + 1e6 * static_cast<double>(i);
    return f;
}

class TouchstoneBatchTest : public ::testing::TestWithParam<unsigned> {
protected:
    // Four ports with different circuits, each file holding Old until it is replaced.
    std::vector<PortFileJob> Jobs() const {
        std::vector<PortFileJob> jobs;
        for (int port = 1; port <= 4; ++port) {
            PortFileJob job{directory_.File("Port" + std::to_string(port) + ".s2p"), 2 * port - 1, {}};
            for (int slot = 0; slot < SlotCount; ++slot)
                job.Values[slot] = 1e-12 * (slot + port);
            jobs.push_back(job);
            WriteBytes(job.FileName, Old);
        }
        return jobs;
    }

    // The file WritePortTouchstoneFile writes for a job.
    std::string Expected(const PortFileJob& job) const {
        const std::string path = expectedDirectory_.File("expected.s2p");
        std::string reason;
        EXPECT_TRUE(WritePortTouchstoneFile(path, job.Topology, job.Values, frequencies_, Date, reason));
        return ReadBytes(path);
    }

    const std::vector<double> frequencies_ = Frequencies();
    testing::TempDir directory_;
    testing::TempDir expectedDirectory_;
};

// Whatever the number of threads, each file is the one written alone, and none is replaced before
// the caller puts it in place.
TEST_P(TouchstoneBatchTest, PutsTheSameFilesInPlaceOnlyWhenAsked) {
    const std::vector<PortFileJob> jobs = Jobs();
    {
        TouchstoneBatch batch(jobs, frequencies_, Date, GetParam());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            for (std::size_t later = i; later < jobs.size(); ++later)
                EXPECT_EQ(ReadBytes(jobs[later].FileName), Old) << "file " << later << " before " << i;
            std::string reason = "stale";
            ASSERT_TRUE(batch.PutInPlace(i, reason)) << reason;
            EXPECT_EQ(reason, "");
            EXPECT_EQ(ReadBytes(jobs[i].FileName), Expected(jobs[i])) << "file " << i;
        }
    }
    // The replaced files are gone with the batch.
    EXPECT_EQ(directory_.Entries(),
              (std::vector<std::string>{"Port1.s2p", "Port2.s2p", "Port3.s2p", "Port4.s2p"}));
}

// A batch that ends after the first file, as an apply does when the analyzer refuses a port, leaves
// the other files as they were and no temporary file behind.
TEST_P(TouchstoneBatchTest, EndingEarlyDiscardsTheFilesNotPutInPlace) {
    const std::vector<PortFileJob> jobs = Jobs();
    {
        TouchstoneBatch batch(jobs, frequencies_, Date, GetParam());
        std::string reason;
        ASSERT_TRUE(batch.PutInPlace(0, reason)) << reason;
    }
    EXPECT_EQ(ReadBytes(jobs[0].FileName), Expected(jobs[0]));
    for (std::size_t i = 1; i < jobs.size(); ++i)
        EXPECT_EQ(ReadBytes(jobs[i].FileName), Old) << "file " << i;
    EXPECT_EQ(directory_.Entries(),
              (std::vector<std::string>{"Port1.s2p", "Port2.s2p", "Port3.s2p", "Port4.s2p"}));
}

// A file that cannot be written fails for its own port with the system's reason; the others are
// written, in any order of asking, and a file is put in place once only.
TEST_P(TouchstoneBatchTest, FailureBelongsToItsOwnFile) {
    std::vector<PortFileJob> jobs = Jobs();
    jobs[1].FileName = directory_.File("missing") + "/Port2.s2p";
    jobs[2].FileName = directory_.File("occupied");
    fs::create_directory(jobs[2].FileName);
    {
        TouchstoneBatch batch(jobs, frequencies_, Date, GetParam());
        std::string reason;
        EXPECT_TRUE(batch.PutInPlace(3, reason)) << reason;
        EXPECT_FALSE(batch.PutInPlace(2, reason));
        EXPECT_EQ(reason, "cannot replace file (Is a directory)");
        EXPECT_FALSE(batch.PutInPlace(1, reason));
        EXPECT_EQ(reason, "cannot create file (No such file or directory)");
        EXPECT_TRUE(batch.PutInPlace(0, reason)) << reason;
        EXPECT_FALSE(batch.PutInPlace(0, reason));
        EXPECT_EQ(reason, "the file was already put in place");
    }
    EXPECT_EQ(ReadBytes(jobs[0].FileName), Expected(jobs[0]));
    EXPECT_EQ(ReadBytes(jobs[3].FileName), Expected(jobs[3]));
    EXPECT_EQ(directory_.Entries(),
              (std::vector<std::string>{"Port1.s2p", "Port2.s2p", "Port3.s2p", "Port4.s2p", "occupied"}));
}

INSTANTIATE_TEST_SUITE_P(Threads, TouchstoneBatchTest, ::testing::Values(0u, 1u, 2u, 4u, 8u),
                         [](const auto& info) { return std::to_string(info.param); });

// Side by side, two files need room for both new files beside both old ones; a disk with room for one
// new file at a time still takes the batch, which falls back to writing them one after the other.
TEST(TouchstoneBatch, NearlyFullDiskFallsBackToOneFileAtATime) {
#ifndef __linux__
    GTEST_SKIP() << "needs a small file system of its own (tmpfs)";
#else
    testing::TempDir directory;
    const fs::path disk = directory.Path / "disk";
    fs::create_directory(disk);
    const std::vector<double> frequencies = Frequencies();
    std::vector<PortFileJob> jobs;
    std::vector<std::string> expected;
    for (int port = 1; port <= 2; ++port) {
        PortFileJob job{(disk / ("Port" + std::to_string(port) + ".s2p")).string(), port, {}};
        job.Values.fill(1e-9 * port);
        const std::string path = (directory.Path / "expected.s2p").string();
        std::string reason;
        ASSERT_TRUE(WritePortTouchstoneFile(path, job.Topology, job.Values, frequencies, Date, reason));
        expected.push_back(ReadBytes(path));
        jobs.push_back(job);
    }
    // Room for the two old files and one new one, with a block to spare, but not for two new ones.
    const std::size_t size = expected[0].size();
    const std::string options = "size=" + std::to_string(3 * size + 64 * 1024);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::generic_category().message(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{disk.string()};
    for (const PortFileJob& job : jobs)
        WriteBytes(job.FileName, std::string(size, 'o'));

    TouchstoneBatch batch(jobs, frequencies, Date, 2);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        std::string reason;
        EXPECT_TRUE(batch.PutInPlace(i, reason)) << i << ": " << reason;
        EXPECT_EQ(ReadBytes(jobs[i].FileName), expected[i]) << i;
    }
#endif
}

TEST(TouchstoneBatch, ThreadCount) {
    EXPECT_EQ(BatchThreadCount(0), 0u);
    EXPECT_EQ(BatchThreadCount(1), 0u);
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(BatchThreadCount(2), std::min(processors, 2u));
    EXPECT_EQ(BatchThreadCount(64), std::min(processors, 64u));
}

} // namespace
} // namespace zemra
