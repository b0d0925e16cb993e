// Runs duduved-cli as a whole process in a temporary folder that stands in for the home.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_env.h"

extern char** environ;

namespace duduved::testing {

struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs duduved-cli in `dir` with HOME and the data folders inside it, `input` on its standard
// input.
inline RunResult RunCli(const TempDir& dir, const std::vector<std::string>& args,
                        const std::string& input = "") {
  const std::string program = std::string(DUDUVED_BINARY_DIR) + "/src/cli/duduved-cli";
  const std::string out_file = dir / ".stdout";
  const std::string err_file = dir / ".stderr";
  const std::string in_file = dir / ".stdin";
  WriteFile(in_file, input);
  std::vector<std::string> env = {"HOME=" + dir.Path(),
                                  "APPDATA=" + dir / "appdata",
                                  "XDG_DATA_HOME=" + dir / "xdg",
                                  "PATH=/usr/bin:/bin",
                                  "USER=tester",
                                  "LANG=C.UTF-8"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
  posix_spawn_file_actions_addopen(&actions, 0, in_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid;
  RunResult result;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadFile(out_file);
  result.err = ReadFile(err_file);
  return result;
}

}  // namespace duduved::testing
