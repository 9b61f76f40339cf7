#include "fileio/TemporaryFiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <time.h>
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

// Creations under way, and whether the cleanup has begun; see TemporaryFileCreation.
std::atomic<int> creating{0};
std::atomic<bool> cleaning{false};
static_assert(std::atomic<bool>::is_always_lock_free);

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

void RemoveFile(const NativeChar* path) noexcept {
#ifdef _WIN32
    DeleteFileW(path);
#else
    unlink(path);
#endif
}

void PauseBriefly() noexcept {
#ifdef _WIN32
    Sleep(1);
#else
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
#endif
}

// Milliseconds of a monotonic clock; safe inside a signal handler.
std::uint64_t NowMilliseconds() noexcept {
#ifdef _WIN32
    return GetTickCount64();
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
#endif
}

// How long an interrupt waits at most for creations under way. Counted on a clock, not in pauses:
// a pause of one millisecond lasts about 15 on Windows.
constexpr std::uint64_t LongestCreationWait = 1000;

// Removes the registered files once no other thread is creating one. A creation takes a few system
// calls; the wait is still bounded, so an interrupt is never swallowed by a file system that hangs.
void CleanUp() noexcept {
    cleaning.store(true);
    const std::uint64_t start = NowMilliseconds();
    while (creating.load() != 0 && NowMilliseconds() - start < LongestCreationWait)
        PauseBriefly();
    TemporaryFileRegistry::RemoveAll();
}

#ifdef _WIN32

BOOL WINAPI OnConsoleEvent(DWORD) {
    CleanUp();
    return FALSE; // the default handler then ends the process
}

#else

// The signal raised again is blocked until the handler returns, and the interrupted code may then
// still run for a moment: it finds errno as it left it.
void OnSignal(int signalNumber) {
    const int interruptedErrno = errno;
    CleanUp();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    errno = interruptedErrno;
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

TemporaryFileCreation::TemporaryFileCreation() {
#ifndef _WIN32
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupts, &savedMask_);
#endif
    // Announced before the check: the cleanup either sees this creation and waits, or has begun
    // before it and is seen here.
    creating.fetch_add(1);
    allowed_ = !cleaning.load();
}

TemporaryFileCreation::~TemporaryFileCreation() {
    creating.fetch_sub(1);
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
#endif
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
