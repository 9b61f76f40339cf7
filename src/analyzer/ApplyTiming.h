#pragma once

#include <cstdint>
#include <functional>
#include <memory>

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

// The apply debounce: a request applies at once when the last apply ended more than the interval
// ago, else once when the deferral timer fires, with whatever the run then sends.
class ApplyDebounce {
public:
    ApplyDebounce(std::int32_t intervalMs, std::unique_ptr<ApplyClock> clock,
                  std::unique_ptr<DeferralTimer> timer, std::function<void()> run);
    ApplyDebounce(const ApplyDebounce&) = delete;
    ApplyDebounce& operator=(const ApplyDebounce&) = delete;

    void Request();
    // The deferral timer's handler.
    void TimerFired();
    // An apply has ended now.
    void MarkApplied() { lastApplyTime_ = clock_->TickCount(); }

    std::uint32_t LastApplyTime() const { return lastApplyTime_; }
    std::int32_t Interval() const { return interval_; }
    bool TimerRunning() const { return timer_->IsRunning(); }

private:
    std::int32_t interval_;
    std::unique_ptr<ApplyClock> clock_;
    std::unique_ptr<DeferralTimer> timer_;
    std::function<void()> run_;
    std::uint32_t lastApplyTime_ = 0;
};

} // namespace zemra
