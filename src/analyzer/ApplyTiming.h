#pragma once

#include <cstdint>
#include <functional>

namespace zemra {

// The system's millisecond tick count: 32 bits, wrapping.
class ApplyClock {
public:
    virtual ~ApplyClock() = default;
    virtual std::uint32_t TickCount() const = 0;
};

// The deferral timer of the apply debounce. It runs the handler when its interval has passed and
// keeps running until it is stopped.
class DeferralTimer {
public:
    virtual ~DeferralTimer() = default;
    virtual void SetHandler(std::function<void()> handler) = 0;
    // Sets the interval and starts the timer.
    virtual void Start(std::int32_t intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    // Running and past its interval, with its notification not handled yet.
    virtual bool IsDue() const = 0;
};

// A steady clock truncated to 32 bits.
class SteadyApplyClock final : public ApplyClock {
public:
    std::uint32_t TickCount() const override;
};

// A timer for a program without an event loop: it never fires, so every request that comes too
// early is dropped rather than deferred.
class NoDeferralTimer final : public DeferralTimer {
public:
    void SetHandler(std::function<void()>) override {}
    void Start(std::int32_t) override {}
    void Stop() override {}
    bool IsRunning() const override { return false; }
    bool IsDue() const override { return false; }
};

} // namespace zemra
