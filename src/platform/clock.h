// The local clock, replaceable so tests can fix the time of log lines.
#pragma once

#include <ctime>
#include <functional>

namespace duduved {

using ClockFn = std::function<std::tm()>;

// The local time now, from the installed clock.
std::tm LocalTimeNow();

// Installs a clock (an empty function restores the system clock); returns the one it replaces.
ClockFn SetClock(ClockFn clock);

}  // namespace duduved
