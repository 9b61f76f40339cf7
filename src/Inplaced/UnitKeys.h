#pragma once

#include <cstdint>
#include <functional>

namespace zemra {

// Milliseconds on a steady clock. The unit-key pause is measured with it; tests replace it.
using TMillisecondClock = std::function<std::int64_t()>;
extern TMillisecondClock UnitKeyClock;

// A user who types "4.7pF" or "1kOhm" means the letters after the multiplier as the value's unit, but
// the multiplier has already closed the editor and given the focus back. Letters typed straight after
// it are swallowed application-wide so they reach no other control. Swallowing ends at the first key
// that is not a letter (that key goes through), at a mouse press, or when more than UnitKeyPauseMs
// pass between two keys. Modifier keys alone neither end nor extend it. A new editor ends it too: the
// keys typed next are its own.
inline constexpr std::int64_t UnitKeyPauseMs = 500;
void SwallowUnitKeys();
void StopSwallowingUnitKeys();
bool SwallowingUnitKeys();

} // namespace zemra
