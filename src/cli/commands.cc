/*
 * Holds duduved-cli's command table and the lookup by name. The table is built once as a
 * function-local static, so each pointer FindCommand returns stays valid for the rest of the run.
 */
#include "cli/commands.h"

#include "cli/ftp_commands.h"
#include "cli/local_commands.h"

namespace duduved {
std::span<const Command> Commands() {
  // Only "install" sets the install flag. It and "folder" take no options.
  static const Command commands[] = {
      {"convert", ConvertCommandOptions(), PrepareConvert},
      {"sort", SortCommandOptions(), PrepareSort},
      {"install", {}, PrepareInstall, true},
      {"folder", {}, PrepareFolder},
      {"send", TransferCommandOptions(), PrepareSend},
      {"fetch", TransferCommandOptions(), PrepareFetch},
      {"ftp-settings", FtpSettingsCommandOptions(), PrepareFtpSettings},
  };
  return commands;
}

const Command* FindCommand(std::string_view name) {
  for (const Command& command : Commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace duduved
