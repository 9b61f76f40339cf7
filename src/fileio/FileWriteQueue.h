#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zemra {

// One file to write whole: where, how its bytes are made, and who hears how it went.
struct FileWrite {
    std::filesystem::path Target;
    // Makes the bytes on the writer's thread, so that encoding a large picture or report does not hold
    // up the caller; what it throws (a failed allocation included) is the write's failure.
    std::function<std::string()> Content;
    // Runs on the writer's thread once the file is in place (an empty reason) or could not be written
    // ("cannot write file (No space left on device)"); the target then stays as it was.
    std::function<void(const std::string& reason)> Done;
};

// Writes files through FileReplacement on a thread of its own, one after another in the order they
// were asked for. Unlike the workers whose newest request wins, no write is ever dropped: each one
// is written or reported.
class FileWriteQueue {
public:
    FileWriteQueue();
    // Writes what is still queued, then ends the thread.
    ~FileWriteQueue();
    FileWriteQueue(const FileWriteQueue&) = delete;
    FileWriteQueue& operator=(const FileWriteQueue&) = delete;

    void Submit(FileWrite write);
    // Returns when nothing is queued or being written, its Done included.
    void WaitUntilIdle();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<FileWrite> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Writes one file as the queue does, on the caller's thread: the reason it could not be written, or
// an empty text.
std::string WriteWholeFile(const std::filesystem::path& target, const std::function<std::string()>& content);

} // namespace zemra
