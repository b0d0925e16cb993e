// duduved-cli's file transfer: "send" and "fetch" run the transfer operations with a view on the
// terminal and say what came of them; "ftp-settings" stores or shows the FTP server settings.
#pragma once

#include <span>
#include <string>

#include "cli/commands.h"

namespace duduved {

std::span<const KnownOption> TransferCommandOptions();  // send and fetch
std::span<const KnownOption> FtpSettingsCommandOptions();

// Each checks its arguments before start-up (reading the password from standard input when
// asked to); the run returns 0 done, or 1 failed with the reason on standard error.
std::string PrepareSend(const ParsedArguments& parsed, const CommandContext& context,
                        CommandRun* run);
std::string PrepareFetch(const ParsedArguments& parsed, const CommandContext& context,
                         CommandRun* run);
std::string PrepareFtpSettings(const ParsedArguments& parsed, const CommandContext& context,
                               CommandRun* run);

// What duduved-cli does where the desktop program opens the server settings dialog: it tells on
// standard error that the default FTP server settings are used and where they are stored.
void TellAboutFtpDefaults(const std::string& caption, const std::string& settings_name);

}  // namespace duduved
