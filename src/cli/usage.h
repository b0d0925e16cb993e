// The exit statuses of duduved-cli and its usage-error report, shared by all its commands.
#pragma once

#include <cstdio>
#include <string>

namespace duduved {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the run did not begin, or an error ended it
inline constexpr int kExitUsage = 2;

inline int UsageError(const std::string& message) {
  std::fprintf(stderr, "duduved-cli: %s\nTry 'duduved-cli --help'.\n", message.c_str());
  return kExitUsage;
}

}  // namespace duduved
