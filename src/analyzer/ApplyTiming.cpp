#include "ApplyTiming.h"

#include <chrono>

namespace zemra {

std::uint32_t SteadyApplyClock::TickCount() const {
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

} // namespace zemra
