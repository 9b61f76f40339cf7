// The tools run as processes at the same time and killed in the middle of their work: no edit is
// lost, no set of port files is mixed, no file is left torn, and what a kill leaves behind goes with
// the next run.

#include "RunProgram.h"
#include "TestFiles.h"
#include "fileio/WriterLock.h"
#include "settings/ModelFile.h"
#include "touchstone/TouchstoneReader.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

// Lossy ports 1 and 2 in Smooth, each with a match for its load below.
const std::string ModelText = "[Zemra]\r\nNamePrefix=Set_\r\nR0=0.5\r\nG0=0.001\r\nR1=0.7\r\nG1=0.0004\r\n";

struct ToolRun {
    ToolRun(std::string program, std::vector<std::string> arguments)
        : program(std::move(program)), arguments(std::move(arguments)) {}
    std::string program;
    std::vector<std::string> arguments;
    int status = -1;
    std::string err;
};

// Runs every program at once, each on a thread of its own, in `directory`. Their output goes to files
// of a folder of its own, new ones every time: on Windows a program started meanwhile inherits the
// other's open output files, which then cannot be removed until it ends.
void RunTogether(std::vector<ToolRun>& runs, const fs::path& directory) {
    static const testing::TempDir outputs;
    static int started = 0;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string name = "run" + std::to_string(started++);
        threads.emplace_back([&, i, name] {
            const fs::path out = outputs.Path / (name + ".out"), err = outputs.Path / (name + ".err");
            runs[i].status = testing::RunProgram(runs[i].program, runs[i].arguments, directory, out, err);
            runs[i].err = testing::TextOf(ReadBytes(err));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

std::vector<std::string> WriteMatch(const std::string& port, const std::string& load) {
    return {"--load", load, "--freq", "1.2G", "--topology", "1", "--write", "model.ini", "--port", port};
}

// Two runs storing into one model file at once: the second waits for the first and reads what it
// stored, so both edits are there afterwards, and no lock file is left.
TEST(ConcurrentRuns, TwoWritesIntoOneModelFileKeepBothEdits) {
    const testing::TempDir directory;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteBytes(directory.Path / "model.ini", ModelText);
        std::vector<ToolRun> runs = {{ZEMRA_MATCH, WriteMatch("1", "20+j15")},
                                     {ZEMRA_MATCH, WriteMatch("2", "30-j15")}};
        RunTogether(runs, directory.Path);
        for (const ToolRun& run : runs)
            ASSERT_EQ(run.status, 0) << run.err;
        const LoadedState stored = LoadModelFile((directory.Path / "model.ini").string());
        EXPECT_EQ(stored.Models.Circuit(0), 1);
        EXPECT_EQ(stored.Models.Circuit(1), 1);
        EXPECT_EQ(directory.Entries(), std::vector<std::string>{"model.ini"});
    }
}

// Two runs writing one prefix's set: with the lock in its place they never mix their files, and with
// something in the lock's place that is no lock (a folder, a link) both refuse, naming it, and write
// nothing. The runs' sweeps differ, so each file shows which run wrote it.
TEST(ConcurrentRuns, TwoRunsOfOneSetNeverMixTheirFiles) {
    const testing::TempDir directory;
    WriteBytes(directory.Path / "model.ini", ModelText);
    fs::create_directory(directory.Path / "out");
    const auto s2p = [](const std::string& points) {
        return ToolRun{ZEMRA_S2P, {"model.ini", "--sweep", "1M", "3G", points, "--out-dir", "out"}};
    };
    const auto points = [&](int port) {
        return ReadTouchstoneFile(
                   (directory.Path / "out" / ("Set_Port" + std::to_string(port) + ".s2p")).string())
            .Frequencies.size();
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<ToolRun> runs = {s2p("2001"), s2p("3001")};
        RunTogether(runs, directory.Path);
        for (const ToolRun& run : runs)
            EXPECT_TRUE(run.status == 0 ||
                        run.err.find("another run writes these files") != std::string::npos)
                << run.err;
        EXPECT_EQ(points(1), points(2));
    }

    const fs::path lock = directory.Path / "out" / WriterLockName("set", "Set_");
    std::vector<std::pair<std::string, void (*)(const fs::path&)>> planted = {
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }}};
#ifndef _WIN32
    planted.emplace_back("a link", [](const fs::path& at) { fs::create_symlink("victim", at); });
#endif
    WriteBytes(directory.Path / "out" / "Set_Port1.s2p", "old");
    WriteBytes(directory.Path / "out" / "Set_Port2.s2p", "old");
    for (const auto& [what, plant] : planted) {
        SCOPED_TRACE(what);
        plant(lock);
        std::vector<ToolRun> runs = {s2p("2001"), s2p("3001")};
        RunTogether(runs, directory.Path);
        for (const ToolRun& run : runs) {
            EXPECT_EQ(run.status, 2);
            EXPECT_NE(run.err.find("cannot take the lock file \"out" + testing::PathSeparator +
                                   lock.filename().string() + "\": it is a"),
                      std::string::npos)
                << run.err;
        }
        for (const int port : {1, 2})
            EXPECT_EQ(ReadBytes(directory.Path / "out" / ("Set_Port" + std::to_string(port) + ".s2p")),
                      "old");
        fs::remove(lock);
    }
}

// Killed at any point, zemra-s2p and zemra-match --write leave each file as it was or whole, never
// torn; what a kill leaves of their hidden files and locks is gone after the next normal run into the
// folder, whatever it writes.
// The kill points are random, the seed printed.
TEST(ConcurrentRuns, KilledRunsLeaveNoTornFileAndNoLitterAfterTheNextRun) {
#ifdef _WIN32
    GTEST_SKIP() << "needs POSIX signals";
#else
    const testing::TempDir directory;
    const fs::path root = directory.Path;
    fs::create_directory(root / "out");
    const std::vector<std::string> s2p = {ZEMRA_S2P, "model.ini", "--sweep", "1M",        "3G",
                                          "50000",   "--ports",   "1,2,3,4", "--out-dir", "out"};
    const std::vector<std::string> match = {ZEMRA_MATCH, "--load",     "20+j15", "--freq",
                                            "1.2G",      "--topology", "1",      "--write",
                                            "model.ini", "--port",     "1"};
    const auto start = [&](const std::vector<std::string>& command) {
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(root.c_str()) != 0)
                _exit(127);
            std::vector<char*> argv;
            for (const std::string& argument : command)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return child;
    };
    const auto finish = [](pid_t child) {
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // What a whole edit of the model file gives, and how long each run takes here, from runs that are
    // not killed: the kills fall within those times.
    const auto timed = [&](const std::vector<std::string>& command) {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(finish(start(command)), 0);
        return static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin)
                .count());
    };
    WriteBytes(root / "model.ini", ModelText);
    const unsigned editTime = timed(match);
    const std::string edited = ReadBytes(root / "model.ini");
    ASSERT_NE(edited, ModelText);
    const unsigned setTime = timed(s2p);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int Rounds = 12;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteBytes(root / "model.ini", ModelText);
        const pid_t writer = start(match);
        const pid_t files = start(s2p);
        ASSERT_GT(writer, 0);
        ASSERT_GT(files, 0);
        const auto begin = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(
            begin + std::chrono::microseconds(std::uniform_int_distribution<unsigned>(0, editTime)(random)));
        kill(writer, SIGKILL);
        std::this_thread::sleep_until(
            begin + std::chrono::microseconds(std::uniform_int_distribution<unsigned>(0, setTime)(random)));
        kill(files, SIGKILL);
        finish(writer);
        finish(files);
        const std::string model = ReadBytes(root / "model.ini");
        EXPECT_TRUE(model == ModelText || model == edited) << model;
        for (const auto& entry : fs::directory_iterator(root / "out")) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".~"))
                continue;
            EXPECT_EQ(ReadTouchstoneFile(entry.path().string()).Frequencies.size(), 50000u) << name;
        }
    }
    // The next run of each; the set's run with another prefix, which takes no lock a kill left.
    EXPECT_EQ(finish(start(match)), 0);
    WriteBytes(root / "other.ini", "[Zemra]\r\nNamePrefix=Other_\r\n");
    std::vector<std::string> other = s2p;
    other[1] = "other.ini";
    EXPECT_EQ(finish(start(other)), 0);
    const auto hidden = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(".~"))
                names.push_back(entry.path().filename().string());
        return names;
    };
    EXPECT_EQ(hidden(root), std::vector<std::string>{});
    EXPECT_EQ(hidden(root / "out"), std::vector<std::string>{});
#endif
}

} // namespace
} // namespace zemra
