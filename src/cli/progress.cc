/*
 * Draws one status line on standard error for long reads and transfers, overwriting it in place. A
 * ProgressLine is made when the work starts. Each Update or UpdateTransfer asks Due whether a
 * redraw is due, and only then formats a text sized to the last known width and draws it. A
 * SIGWINCH handler, shared by all lines, only raises g_resized; Due reads the width again at the
 * next redraw. Clear wipes the line before other output, and Restart also resets the clock for a
 * new phase.
 */
#include "cli/progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace duduved {
namespace {

using Clock = std::chrono::steady_clock;
// Short runs show nothing: the line appears once the work has taken this long.
constexpr auto kFirstDrawAfter = std::chrono::milliseconds(300);
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// Used when the size query on standard error fails or reports zero columns.
constexpr int kAssumedColumns = 80;
constexpr int kFullBar = 20;
constexpr int kShortestBar = 8;

// A volatile sig_atomic_t, so that the handler's write is seen by Due; it is shared by every
// ProgressLine.
volatile sig_atomic_t g_resized = 0;

void OnResize(int) { g_resized = 1; }

// Follows the terminal's size from now on; a resize only sets a flag (system calls interrupted
// by it go on, SA_RESTART).
void WatchResizes() {
  // The static local installs the handler once per process, however many lines are made. A failed
  // sigaction is ignored, and the width then stays as first read.
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGWINCH, &action, nullptr) == 0;
  }();
  (void)installed;
}

int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kAssumedColumns;
  return size.ws_col;
}

std::string Format(const char* format, double a, double b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Megabytes of 1e6 bytes per second: 5 000 000 bytes in 2 s gives 2.5; no time yet gives 0.
double Rate(int64_t done, double seconds) {
  return seconds > 0 ? static_cast<double>(done) / seconds / 1e6 : 0.0;
}

size_t Columns(const std::string& text) {
  size_t count = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are not counted.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace

std::string FitToColumns(const std::string& text, int columns) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The limit is checked at the lead byte of the next character, so the cut never splits a
    // sequence; a negative `columns` gives an empty text.
    if (count == static_cast<size_t>(std::max(columns, 0))) return text.substr(0, i);
    ++count;
  }
  return text;
}

std::string ProgressText(int64_t done, int64_t total, double seconds, int columns) {
  const std::string rate = Format("%.1f MB/s", Rate(done, seconds));
  const std::string text =
      total > 0
          ? Format("%5.1f %%  ", 100.0 * static_cast<double>(done) / static_cast<double>(total)) +
                rate
          : Format("%.1f MB  ", static_cast<double>(done) / 1e6) + rate;
  return FitToColumns(text, columns - 1);
}

std::string TransferProgressText(int64_t done, int64_t total, double seconds,
                                 const std::string& status, int columns) {
  const int room = columns - 1;
  const std::string counts = std::to_string(done) + " / " + std::to_string(total) + " bytes  " +
                             Format("%.1f MB/s", Rate(done, seconds));
  const std::string tail = counts + "  " + status;
  // The bar as wide as there is room for, up to its full width; a share in per cent when it
  // would be too short to read.
  const int bar_width = std::min(kFullBar, room - static_cast<int>(Columns(tail)) - 3);
  if (bar_width >= kShortestBar) {
    // Integer share of the bar: 50 of 200 bytes in a 20-wide bar gives 5 "#" and 15 "-". The clamp
    // keeps done beyond the total or below zero inside the bar.
    const int64_t filled =
        total > 0 ? std::clamp<int64_t>(done * bar_width / total, 0, bar_width) : 0;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(static_cast<size_t>(bar_width), '-');
    return "[" + bar + "] " + tail;
  }
  const double share =
      total > 0
          ? std::clamp(100.0 * static_cast<double>(done) / static_cast<double>(total), 0.0, 100.0)
          : 0.0;
  // Only this form needs cutting; the bar form is chosen only when its tail already fits.
  return FitToColumns(Format("%.0f %%  ", share) + tail, room);
}

ProgressLine::ProgressLine()
    : enabled_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()), last_draw_(start_) {
  if (!enabled_) return;
  WatchResizes();
  columns_ = TerminalColumns();
}

bool ProgressLine::Due(double* seconds) {
  if (!enabled_) return false;
  const auto now = Clock::now();
  // The first draw waits 300 ms from the start and later ones 100 ms from the last. After Clear,
  // shown_ is false, so the next draw needs only the first wait.
  if (now - start_ < kFirstDrawAfter || (shown_ && now - last_draw_ < kRedrawInterval)) {
    return false;
  }
  last_draw_ = now;
  *seconds = std::chrono::duration<double>(now - start_).count();
  // The flag is cleared before the width is read, so a resize arriving meanwhile sets it again for
  // the next redraw.
  if (g_resized != 0) {
    g_resized = 0;
    columns_ = TerminalColumns();
  }
  return true;
}

void ProgressLine::Draw(const std::string& line) {
  // Back to the start of the line, the new text, and the rest of the old one wiped.
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Update(int64_t done, int64_t total) {
  double seconds = 0;
  if (Due(&seconds)) Draw(ProgressText(done, total, seconds, columns_));
}

void ProgressLine::UpdateTransfer(int64_t done, int64_t total, const std::string& status) {
  double seconds = 0;
  if (Due(&seconds)) Draw(TransferProgressText(done, total, seconds, status, columns_));
}

void ProgressLine::Restart() {
  Clear();
  // The rate now counts only the new phase, and the first-draw wait applies again.
  start_ = last_draw_ = Clock::now();
}

void ProgressLine::Clear() {
  // A line never drawn leaves nothing to wipe, so a short or non-terminal run writes nothing here.
  if (!shown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace duduved
