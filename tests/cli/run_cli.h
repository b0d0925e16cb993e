// Runs duduved-cli as a whole process in a temporary folder that stands in for the home.
#pragma once

#include <string>
#include <vector>

#include "support/process.h"
#include "support/test_env.h"

namespace duduved::testing {

// Runs duduved-cli in `dir` with HOME and the data folders inside it, `input` on its standard
// input.
inline RunResult RunCli(const TempDir& dir, const std::vector<std::string>& args,
                        const std::string& input = "") {
  return RunProcess(std::string(DUDUVED_BINARY_DIR) + "/src/cli/duduved-cli", args, dir.Path(),
                    TestEnvironment(dir.Path()), input);
}

// Whether `part` stands anywhere in `text` (messages are checked by their telling fragment).
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace duduved::testing
