#pragma once

#include "analyzer/ApplyTiming.h"

#include <QTimer>

namespace zemra {

// A user-interface timer: its handler runs on the thread's event loop. It is a precise timer, so it
// never fires before its interval has passed (a coarse one may fire up to 5 % early).
class QtDeferralTimer final : public DeferralTimer {
public:
    QtDeferralTimer();
    void SetHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void Start(std::int32_t intervalMs) override { timer_.start(intervalMs); }
    void Stop() override { timer_.stop(); }
    bool IsRunning() const override { return timer_.isActive(); }
    bool IsDue() const override { return timer_.isActive() && timer_.remainingTime() == 0; }

private:
    QTimer timer_;
    std::function<void()> handler_;
};

} // namespace zemra
