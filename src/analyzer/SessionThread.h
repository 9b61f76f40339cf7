#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zemra {

// One thread that runs tasks in the order they were posted. The analyzer session lives on it, so
// the driver is only ever called from one thread. A superseding task replaces a superseding task of
// the same kind that waits at the end of the queue: only the newest request of a kind runs, never a
// stale one, and a request of one kind never drops one of another.
class SessionThread {
public:
    SessionThread();
    // Runs what is still queued, then ends the thread.
    ~SessionThread();
    SessionThread(const SessionThread&) = delete;
    SessionThread& operator=(const SessionThread&) = delete;

    void Post(std::function<void()> task);
    // Kinds are numbers from 0 on.
    void PostSuperseding(std::function<void()> task, int kind = 0);
    // Returns when nothing is queued or running.
    void WaitIdle();

private:
    // The kind of a task that supersedes none.
    static constexpr int Lasting = -1;
    struct Task {
        std::function<void()> Run;
        int Kind;
    };
    void Enqueue(std::function<void()> task, int kind);
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Task> queue_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace zemra
