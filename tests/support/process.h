// Runs a program as a whole process for the tests: arguments, working folder, an environment of
// the test's choosing, text on standard input, and what it wrote and how it ended.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_env.h"

namespace duduved::testing {

struct RunResult {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  std::string out, err;
};

// An environment whose home, application-data and XDG folders lie inside `root`.
inline std::vector<std::string> TestEnvironment(const std::string& root) {
  return {"HOME=" + root,
          "APPDATA=" + root + "/appdata",
          "XDG_DATA_HOME=" + root + "/xdg-data",
          "XDG_CONFIG_HOME=" + root + "/xdg-config",
          "XDG_CACHE_HOME=" + root + "/xdg-cache",
          "PATH=/usr/bin:/bin",
          "USER=tester",
          "LANG=C.UTF-8"};
}

// Starts `program` with `args` in `cwd` with exactly `env`, its standard input, output and error
// opened from the three files named; returns its process id (-1 when it could not start). The
// caller waits for it.
inline pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, std::vector<std::string> env,
                          const std::string& stdin_file, const std::string& stdout_file,
                          const std::string& stderr_file) {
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
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, stdin_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs `program` with `args` in `cwd` with exactly `env`, feeding `input` on standard input.
inline RunResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, std::vector<std::string> env,
                            const std::string& input = "") {
  TempDir io;
  WriteFile(io / "stdin", input);
  RunResult result;
  const pid_t pid =
      StartProcess(program, args, cwd, std::move(env), io / "stdin", io / "stdout", io / "stderr");
  if (pid > 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = ReadFile(io / "stdout");
    result.err = ReadFile(io / "stderr");
  }
  return result;
}

}  // namespace duduved::testing
