#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>

namespace duduved {
namespace {

using Clock = std::chrono::steady_clock;
// Short runs show nothing: the line appears once the work has taken this long.
constexpr auto kFirstDrawAfter = std::chrono::milliseconds(300);
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine()
    : enabled_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()), last_draw_(start_) {}

void ProgressLine::Update(int64_t done, int64_t total) {
  if (!enabled_) return;
  const auto now = Clock::now();
  if (now - start_ < kFirstDrawAfter || (shown_ && now - last_draw_ < kRedrawInterval)) return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds / 1e6 : 0.0;
  const double share =
      total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 0;
  std::fprintf(stderr, "\r%5.1f %%  %8.1f MB/s\033[K", share, rate);
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Restart() {
  Clear();
  start_ = last_draw_ = Clock::now();
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace duduved
