#include "TemporaryFiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zemra {

namespace {

using NativeChar = std::filesystem::path::value_type;

// A name longer than this is still replaced safely, it is only not removed on a signal.
constexpr std::size_t LongestPath = 4096;
constexpr int SlotCount = 16;

enum SlotState : int { Free, Filling, Live };

struct Slot {
    std::atomic<int> state{Free};
    std::array<NativeChar, LongestPath> path{};
};

std::array<Slot, SlotCount> slots;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

void RemoveFile(const NativeChar* path) noexcept {
#ifdef _WIN32
    DeleteFileW(path);
#else
    unlink(path);
#endif
}

#ifdef _WIN32

BOOL WINAPI OnConsoleEvent(DWORD) {
    TemporaryFileRegistry::RemoveAll();
    return FALSE; // the default handler then ends the process
}

#else

void OnSignal(int signalNumber) {
    TemporaryFileRegistry::RemoveAll();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

#endif

} // namespace

int TemporaryFileRegistry::Add(const std::filesystem::path& path) {
    const auto& native = path.native();
    if (native.size() >= LongestPath)
        return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Filling)) {
            std::copy(native.begin(), native.end(), slots[i].path.begin());
            slots[i].path[native.size()] = 0;
            slots[i].state.store(Live);
            return i;
        }
    }
    return -1;
}

void TemporaryFileRegistry::Remove(int slot) {
    if (slot >= 0 && slot < SlotCount)
        slots[slot].state.store(Free);
}

void TemporaryFileRegistry::RemoveAll() noexcept {
    for (Slot& slot : slots) {
        if (slot.state.load() == Live)
            RemoveFile(slot.path.data());
    }
}

void InstallTemporaryFileCleanup() {
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    for (int signalNumber : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        sigaction(signalNumber, nullptr, &action);
        if (action.sa_handler == SIG_IGN)
            continue;
        action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
#endif
}

} // namespace zemra
