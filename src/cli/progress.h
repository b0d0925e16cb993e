// A progress line on standard error while long work runs: share done and rate, redrawn at most
// ten times a second, and only when standard error is a terminal.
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
  // Removes the line so that other output starts on a clean line.
  void Clear();
  // Starts the rate anew, for the next phase of a run.
  void Restart();
  bool Enabled() const { return enabled_; }

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace duduved
