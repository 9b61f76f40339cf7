#include "analyzer/SessionThread.h"

#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zemra {
namespace {

// What the tasks did, in the order they did it, and on which thread.
class TaskLog {
public:
    std::function<void()> Task(std::string name) {
        return [this, name] {
            std::lock_guard lock(mutex_);
            names_.push_back(name);
            threads_.push_back(std::this_thread::get_id());
        };
    }
    std::vector<std::string> Names() {
        std::lock_guard lock(mutex_);
        return names_;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> names_;
    std::vector<std::thread::id> threads_;
};

// A task that holds the thread until the test lets it go.
struct Gate {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    std::function<void()> Task() {
        return [this] {
            started.set_value();
            released.wait();
        };
    }
};

TEST(SessionThread, RunsEveryTaskInOrderOnOneThreadOfItsOwn) {
    TaskLog log;
    SessionThread thread;
    for (const char* name : {"connect", "apply", "disconnect", "connect"}) {
        thread.Post(log.Task(name));
    }
    thread.WaitIdle();
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"connect", "apply", "disconnect", "connect"}));
    const std::vector<std::thread::id> threads = log.Threads();
    ASSERT_EQ(threads.size(), 4u);
    for (const std::thread::id id : threads) {
        EXPECT_EQ(id, threads[0]);
    }
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(SessionThread, ANewerRequestReplacesOnlyTheOneWaitingLast) {
    TaskLog log;
    Gate gate;
    SessionThread thread;
    thread.PostSuperseding(gate.Task());
    gate.started.get_future().wait();
    // The running request is not replaced; of those waiting, only the newest of a run of
    // superseding requests is kept, and a plain task between them keeps its place.
    thread.PostSuperseding(log.Task("apply 1"));
    thread.PostSuperseding(log.Task("apply 2"));
    thread.Post(log.Task("disconnect"));
    thread.PostSuperseding(log.Task("apply 3"));
    thread.PostSuperseding(log.Task("apply 4"));
    gate.release.set_value();
    thread.WaitIdle();
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"apply 2", "disconnect", "apply 4"}));
}

// A measurement asked for while an apply waits never drops the apply, nor the other way round.
TEST(SessionThread, ARequestReplacesOnlyOneOfItsOwnKind) {
    TaskLog log;
    Gate gate;
    SessionThread thread;
    thread.Post(gate.Task());
    gate.started.get_future().wait();
    thread.PostSuperseding(log.Task("apply 1"), 1);
    thread.PostSuperseding(log.Task("measure 1"), 2);
    thread.PostSuperseding(log.Task("measure 2"), 2);
    thread.PostSuperseding(log.Task("apply 2"), 1);
    gate.release.set_value();
    thread.WaitIdle();
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"apply 1", "measure 2", "apply 2"}));
}

TEST(SessionThread, WaitIdleWaitsForTheRunningTaskAndTheEndRunsWhatIsQueued) {
    TaskLog log;
    Gate gate;
    {
        SessionThread thread;
        thread.Post(gate.Task());
        gate.started.get_future().wait();
        thread.Post(log.Task("close"));
        std::thread releaser([&] { gate.release.set_value(); });
        thread.WaitIdle();
        EXPECT_EQ(log.Names(), std::vector<std::string>{"close"});
        releaser.join();
        thread.Post(log.Task("unload"));
    }
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"close", "unload"}));
}

} // namespace
} // namespace zemra
