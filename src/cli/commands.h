// duduved-cli's commands: the options each takes and the check of its arguments, which happens
// before the program's start-up, so that bad usage changes nothing on the disk.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/options.h"

namespace duduved {

// What stood before the command.
struct CommandContext {
  std::optional<std::string> log_user;  // the value of a start-up switch --user
};

// The work of a command, run between start-up and shut-down; returns the exit status.
using CommandRun = std::function<int()>;

// Checks the parsed arguments; returns a usage error message, or sets *run.
using PrepareFn = std::string (*)(const ParsedArguments& parsed, const CommandContext& context,
                                  CommandRun* run);

struct Command {
  std::string_view name;
  std::span<const KnownOption> options;
  PrepareFn prepare;
  bool install = false;  // start-up runs as with the switch -install
};

// The command of that name, or nullptr.
const Command* FindCommand(std::string_view name);
std::span<const Command> Commands();

}  // namespace duduved
