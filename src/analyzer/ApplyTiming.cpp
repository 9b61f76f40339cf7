/*
 * Limits how often run_ is called: Request either calls it at once or starts the timer, whose
 * handler TimerFired calls it later, and both then record the end time that the next Request
 * measures from.
 */
#include "analyzer/ApplyTiming.h"

#include <chrono>

namespace zemra {

std::uint32_t SteadyApplyClock::TickCount() const {
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

ApplyDebounce::ApplyDebounce(std::int32_t intervalMs, std::unique_ptr<ApplyClock> clock,
                             std::unique_ptr<DeferralTimer> timer, std::function<void()> run)
    : interval_(intervalMs), clock_(std::move(clock)), timer_(std::move(timer)), run_(std::move(run)) {
    timer_->SetHandler([this] { TimerFired(); });
}

void ApplyDebounce::Request() {
    const std::uint32_t now = clock_->TickCount();
    // The unsigned difference holds across the wrap: from 0xFFFFFFF0 to 0x10 it is 32. A timer
    // already due keeps the run, so it happens once.
    if (now - lastApplyTime_ <= static_cast<std::uint32_t>(interval_) || timer_->IsDue()) {
        if (!timer_->IsRunning()) {
            timer_->Start(interval_);
        }
        return;
    }
    timer_->Stop();
    run_();
    MarkApplied();
}

void ApplyDebounce::TimerFired() {
    timer_->Stop();
    run_();
    MarkApplied();
}

} // namespace zemra
