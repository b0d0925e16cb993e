#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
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

bool ProgressLine::Due(double* seconds) {
  if (!enabled_) return false;
  const auto now = Clock::now();
  if (now - start_ < kFirstDrawAfter || (shown_ && now - last_draw_ < kRedrawInterval)) {
    return false;
  }
  last_draw_ = now;
  *seconds = std::chrono::duration<double>(now - start_).count();
  return true;
}

void ProgressLine::Update(int64_t done, int64_t total) {
  double seconds = 0;
  if (!Due(&seconds)) return;
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds / 1e6 : 0.0;
  const double share =
      total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 0;
  std::fprintf(stderr, "\r%5.1f %%  %8.1f MB/s\033[K", share, rate);
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::UpdateTransfer(int64_t done, int64_t total, const std::string& status) {
  double seconds = 0;
  if (!Due(&seconds)) return;
  constexpr int kBarWidth = 20;
  const int64_t filled =
      total > 0 ? std::clamp<int64_t>(done * kBarWidth / total, 0, kBarWidth) : 0;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '-');
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds / 1e6 : 0.0;
  std::fprintf(stderr, "\r[%s] %lld / %lld bytes  %.1f MB/s  %s\033[K", bar.c_str(),
               static_cast<long long>(done), static_cast<long long>(total), rate, status.c_str());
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
