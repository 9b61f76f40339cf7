/*
 * Runs queued file writes one at a time on a single thread, which makes the bytes and replaces the
 * target with the mutex released. One condition variable wakes that thread, the other reports a
 * drained queue. Failures travel as text, empty meaning success.
 */
#include "fileio/FileWriteQueue.h"

#include "fileio/FileReplacement.h"
#include "text/ExceptionText.h"

#include <exception>
#include <utility>

namespace zemra {

std::string WriteWholeFile(const std::filesystem::path& target, const std::function<std::string()>& content) {
    try {
        // Made before the temporary file, so a throw here creates none.
        const std::string bytes = content();
        FileReplacement file(target);
        if (file.Write(bytes) && file.Commit())
            return {};
        return file.Reason();
    } catch (...) {
        return ExceptionText(std::current_exception());
    }
}

FileWriteQueue::FileWriteQueue() : thread_([this] { Loop(); }) {}

FileWriteQueue::~FileWriteQueue() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void FileWriteQueue::Submit(FileWrite write) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(write));
    }
    wake_.notify_one();
}

void FileWriteQueue::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void FileWriteQueue::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Every write asked for is done before the thread ends.
        if (queue_.empty())
            return;
        FileWrite write = std::move(queue_.front());
        queue_.pop_front();
        // Set before unlocking, since with the last write popped the empty queue alone would look
        // idle.
        busy_ = true;
        lock.unlock();
        const std::string reason = WriteWholeFile(write.Target, write.Content);
        if (write.Done) {
            try {
                write.Done(reason);
            } catch (...) {
                // The one who asked cannot be told; the next write must still run.
            }
        }
        // Destroys what Content and Done captured while the mutex is free and before busy_ clears,
        // so WaitUntilIdle outlasts them.
        write = {};
        lock.lock();
        busy_ = false;
        if (queue_.empty())
            idle_.notify_all();
    }
}

} // namespace zemra
