// The exit statuses of duduved-cli and its usage-error report, shared by all its commands.
#pragma once

#include <cstdio>
#include <string>

namespace duduved {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the run did not begin, or an error ended it
inline constexpr int kExitUsage = 2;

// Reports bad usage and where help is found: the command's own help when one is named.
inline int UsageError(const std::string& message, const std::string& command = "") {
  const std::string help = command.empty() ? "--help" : command + " --help";
  std::fprintf(stderr, "duduved-cli: %s\nTry 'duduved-cli %s'.\n", message.c_str(), help.c_str());
  return kExitUsage;
}

}  // namespace duduved
