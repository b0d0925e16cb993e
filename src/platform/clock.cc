/*
 * Gives the local time from a replaceable clock function held in a function-local static; SetClock
 * swaps it, and an empty function falls back to the system time.
 */
#include "platform/clock.h"

namespace duduved {
namespace {

std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm result{};
  localtime_r(&now, &result);
  return result;
}

ClockFn& Clock() {
  static ClockFn clock;
  return clock;
}

}  // namespace

std::tm LocalTimeNow() { return Clock() ? Clock()() : SystemLocalTime(); }

ClockFn SetClock(ClockFn clock) {
  ClockFn old = Clock();
  Clock() = std::move(clock);
  return old;
}

}  // namespace duduved
