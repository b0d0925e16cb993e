// duduved-cli's file transfer: "send" and "fetch" run the transfer operations with a view on the
// terminal; "ftp-settings" stores or shows the FTP server settings.
#pragma once

#include <string>
#include <vector>

namespace duduved {

// Each takes the arguments after the command name and returns the exit status: 0 done, 1 failed
// (the reason on standard error), 2 bad usage.
int RunSend(const std::vector<std::string>& args);
int RunFetch(const std::vector<std::string>& args);
int RunFtpSettings(const std::vector<std::string>& args);

// What duduved-cli does where the desktop program opens the server settings dialog: it tells on
// standard error that the default FTP server settings are used and where they are stored.
void TellAboutFtpDefaults(const std::string& caption, const std::string& settings_name);

}  // namespace duduved
