#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zemra {

// One thread that runs tasks in the order they were posted. The analyzer session lives on it, so
// the driver is only ever called from one thread. A superseding task replaces a superseding task
// that waits at the end of the queue: only the newest request of a kind runs, never a stale one.
class SessionThread {
public:
    SessionThread();
    // Runs what is still queued, then ends the thread.
    ~SessionThread();
    SessionThread(const SessionThread&) = delete;
    SessionThread& operator=(const SessionThread&) = delete;

    void Post(std::function<void()> task);
    void PostSuperseding(std::function<void()> task);
    // Returns when nothing is queued or running.
    void WaitIdle();

private:
    struct Task {
        std::function<void()> Run;
        bool Superseding;
    };
    void Enqueue(std::function<void()> task, bool superseding);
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
