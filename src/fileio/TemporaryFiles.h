#pragma once

#include <filesystem>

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

// Makes SIGINT and SIGTERM (on Windows: Ctrl+C, Ctrl+Break and closing the console) first remove the
// registered temporary files, then end the process as they would have. Signals set to be ignored
// stay ignored. For command-line programs; call once at start.
void InstallTemporaryFileCleanup();

} // namespace zemra
