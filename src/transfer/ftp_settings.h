// The transfer module's FTP settings: built-in values, the named server settings "FTP" in the
// settings store, and the routine that makes sure a transfer has a host, a user and a password.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "transfer/server_settings.h"

namespace duduved {

inline constexpr char kDefaultFtpHost[] = "localhost";
inline constexpr char kDefaultFtpName[] = "Skelvaro FTP-server";
inline constexpr char kDefaultFtpUser[] = "anonymous";
inline constexpr char kDefaultFtpPassword[] = "visitorpw";
inline constexpr int32_t kDefaultFtpPort = 21;

inline constexpr char kFtpSettingsName[] = "FTP";
inline constexpr char kFtpSettingsCaption[] = "Oppsett FTP-server";

struct TFtpSettings {
  std::string host = kDefaultFtpHost;
  std::string folder;
  std::string user_name = kDefaultFtpUser;
  std::string password = kDefaultFtpPassword;  // in plain
  int32_t port = kDefaultFtpPort;              // 0 stands for 21
  bool passive = false;                        // passive data connections ("PASV")
  bool tls = false;                            // TLS required on every connection
  std::string ca_file;                         // PEM certificates trusted beside the system's
};

// Values that replace the stored or built-in FTP settings for the transfers of one run (the
// options of duduved-cli); an empty field leaves the setting as it is.
struct FtpSettingsOverride {
  std::optional<std::string> host;
  std::optional<std::string> folder;
  std::optional<std::string> user_name;
  std::optional<std::string> password;
  std::optional<int32_t> port;
  std::optional<bool> passive;
  std::optional<bool> tls;
  std::optional<std::string> ca_file;
};

// Process-wide, from program start to end; user-interface thread only.
extern TFtpSettings FtpSettings;

// Writes the default FTP server settings into "SERVER-SETTING-FTP", replacing what was there.
void WriteFtpDefaults();
// Fills FtpSettings from "SERVER-SETTING-FTP" (the display name is not read). The key "passive"
// with the value 1 selects passive data connections; absent or any other value, active ones. The
// key "tls" requires TLS (see StoredServerSettings), "cafile" names extra trusted certificates.
void LoadFtpSettings();
// Before a transfer: loads "SERVER-SETTING-FTP" when it has a non-empty "server" (otherwise the
// built-in values stay) and lays the run's override over it. With an empty host it then writes
// the defaults, lets the user edit them in the server settings dialog and loads what the dialog
// stored. Finally an empty user name becomes "anonymous" and an empty password "visitorpw".
void EnsureFtpSettings(const FtpSettingsOverride& override_values = {});
// Whether "SERVER-SETTING-FTP" names a server.
bool HasStoredFtpServer();

// Shows the server settings dialog modally for one settings set and returns when it has closed:
// the dialog of the installed environment (platform/env.h); the system's has none.
void ShowServerSettings(const std::string& caption, const std::string& settings_name);

// Back to the values at program start (tests).
void ResetFtpSettings();

}  // namespace duduved
