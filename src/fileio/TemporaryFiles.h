#pragma once

#include <filesystem>

#ifndef _WIN32
#include <signal.h>
#endif

namespace zemra {

// Temporary files that must not outlive the process when it is interrupted. The registry is a fixed
// set of slots that a signal handler can walk without allocating or locking.
class TemporaryFileRegistry {
public:
    // Registers a live temporary file; returns its slot, or -1 when every slot is taken (the file is
    // then only removed by its owner).
    static int Add(const std::filesystem::path& path);
    // Forgets a slot from Add (after the file was renamed or removed); -1 is ignored.
    static void Remove(int slot);
    // Removes every registered file; safe inside a signal handler.
    static void RemoveAll() noexcept;
};

// Held while a temporary file is registered and created. An interrupt handled on another thread in
// the meantime waits for it before removing the registered files, so a file created in parallel
// cannot slip past the cleanup; once the cleanup has begun, Allowed() is false and no file may be
// created. On POSIX systems it also keeps SIGINT and SIGTERM off the creating thread, so the cleanup
// never waits for the thread it runs on.
class TemporaryFileCreation {
public:
    TemporaryFileCreation();
    ~TemporaryFileCreation();
    TemporaryFileCreation(const TemporaryFileCreation&) = delete;
    TemporaryFileCreation& operator=(const TemporaryFileCreation&) = delete;

    bool Allowed() const { return allowed_; }

private:
    bool allowed_ = false;
#ifndef _WIN32
    sigset_t savedMask_; // the thread's signal mask, restored at the end
#endif
};

// Makes SIGINT and SIGTERM (on Windows: Ctrl+C, Ctrl+Break and closing the console) first remove the
// registered temporary files, then end the process as they would have. Signals set to be ignored
// stay ignored. For command-line programs; call once at start.
void InstallTemporaryFileCleanup();

} // namespace zemra
