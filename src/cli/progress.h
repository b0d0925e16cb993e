// A progress line on standard error while long work runs: share done and rate (or a transfer's
// bar, bytes, rate and status), redrawn at most ten times a second, and only when standard error
// is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace duduved {

class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine() { Clear(); }

  // `done` of `total` bytes; redraws when due.
  void Update(int64_t done, int64_t total);
  // A transfer's line: a bar of the share done, the bytes done and expected, the rate and a
  // status text; redraws when due.
  void UpdateTransfer(int64_t done, int64_t total, const std::string& status);
  // Removes the line so that other output starts on a clean line.
  void Clear();
  // Starts the rate anew, for the next phase of a run.
  void Restart();
  bool Enabled() const { return enabled_; }

 private:
  // Whether a redraw is due now; the seconds since the start go to `seconds`.
  bool Due(double* seconds);

  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace duduved
