/*
 * Callers put tasks into a queue guarded by mutex_, and Loop takes them out on its own thread.
 * wake_ tells Loop of work or of the end, and idle_ tells WaitIdle that the queue has drained.
 */
#include "analyzer/SessionThread.h"

#include <utility>

namespace zemra {

SessionThread::SessionThread() : thread_([this] { Loop(); }) {}

SessionThread::~SessionThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SessionThread::Post(std::function<void()> task) {
    Enqueue(std::move(task), Lasting);
}

void SessionThread::PostSuperseding(std::function<void()> task, int kind) {
    Enqueue(std::move(task), kind < 0 ? 0 : kind);
}

void SessionThread::Enqueue(std::function<void()> task, int kind) {
    {
        std::lock_guard lock(mutex_);
        // Only the last task is compared: with kinds 0, 1 waiting, a new 0 is appended, which
        // keeps the order between kinds.
        if (kind != Lasting && !queue_.empty() && queue_.back().Kind == kind) {
            queue_.back().Run = std::move(task);
        } else {
            queue_.push_back({std::move(task), kind});
        }
    }
    wake_.notify_one();
}

void SessionThread::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void SessionThread::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Woken with an empty queue means stopping_ is set; until then the remaining tasks still
        // run.
        if (queue_.empty()) {
            return;
        }
        std::function<void()> task = std::move(queue_.front().Run);
        queue_.pop_front();
        running_ = true;
        // Unlocked so that the task itself may post.
        lock.unlock();
        task();
        lock.lock();
        running_ = false;
        if (queue_.empty()) {
            idle_.notify_all();
        }
    }
}

} // namespace zemra
