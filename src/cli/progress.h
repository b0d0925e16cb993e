// A progress line on standard error while long work runs: share done and rate (or a transfer's
// bar, bytes, rate and status), redrawn in place at most ten times a second, and only when
// standard error is a terminal. The line never takes more columns than the terminal has (the
// width is read again when the terminal tells of a new size), and nothing of it stays once it is
// cleared.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace duduved {

class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` of `total` bytes (a total of 0 or less: not known); redraws when due.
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
  void Draw(const std::string& line);

  bool enabled_;
  bool shown_ = false;
  int columns_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

// The texts of the lines, for a terminal of `columns` columns: never more than columns - 1
// characters (the last column is left free, so that no terminal wraps the line).
std::string ProgressText(int64_t done, int64_t total, double seconds, int columns);
std::string TransferProgressText(int64_t done, int64_t total, double seconds,
                                 const std::string& status, int columns);

// `text` cut to at most `columns` characters (UTF-8 sequences are kept whole, each counted as
// one column).
std::string FitToColumns(const std::string& text, int columns);

}  // namespace duduved
