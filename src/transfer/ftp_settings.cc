/*
 * Fills the process-wide FtpSettings in layers: built-in values at program start, then the stored
 * "FTP" set when it names a server, then the run's override. EnsureFtpSettings does this before
 * each transfer. When the host ends up empty, it writes defaults, shows the environment's dialog
 * and loads what was saved.
 */
#include "transfer/ftp_settings.h"

#include <utility>

#include "frame/settings.h"
#include "frame/short_string.h"
#include "platform/env.h"

namespace duduved {

TFtpSettings FtpSettings;

namespace {

// Only present fields replace values; a present but empty text does replace, so an empty host here
// leads EnsureFtpSettings to the dialog.
void ApplyOverride(const FtpSettingsOverride& o) {
  if (o.host) FtpSettings.host = CutShort(*o.host);
  if (o.folder) FtpSettings.folder = CutShort(*o.folder);
  if (o.user_name) FtpSettings.user_name = CutShort(*o.user_name);
  if (o.password) FtpSettings.password = CutShort(*o.password);
  if (o.port) FtpSettings.port = *o.port;
  if (o.passive) FtpSettings.passive = *o.passive;
  if (o.tls) FtpSettings.tls = *o.tls;
  if (o.ca_file) FtpSettings.ca_file = *o.ca_file;
}

}  // namespace

void WriteFtpDefaults() {
  StoredServerSettings defaults;
  defaults.name = kDefaultFtpName;
  defaults.server = kDefaultFtpHost;
  defaults.folder = "";
  defaults.user_name = kDefaultFtpUser;
  defaults.password = kDefaultFtpPassword;
  defaults.port = std::to_string(kDefaultFtpPort);
  // No passive, tls or cafile value is given, so those stored keys keep their values.
  WriteServerSettings(kFtpSettingsName, defaults);
}

void LoadFtpSettings() {
  // What the store gives is a short string already; the display name is not used.
  StoredServerSettings stored = ReadServerSettings(kFtpSettingsName);
  // Each field can be dereferenced because ReadServerSettings fills them all.
  FtpSettings.host = std::move(*stored.server);
  FtpSettings.folder = std::move(*stored.folder);
  FtpSettings.user_name = std::move(*stored.user_name);
  FtpSettings.password = std::move(*stored.password);
  // A port that is not a number reads as 0, which stands for 21.
  if (!ParseSettingInt(*stored.port, &FtpSettings.port)) FtpSettings.port = 0;
  FtpSettings.passive = *stored.passive;
  FtpSettings.tls = *stored.tls;
  FtpSettings.ca_file = std::move(*stored.ca_file);
}

bool HasStoredFtpServer() { return !ReadServerSettings(kFtpSettingsName).server->empty(); }

void EnsureFtpSettings(const FtpSettingsOverride& override_values) {
  // Stored settings win over the built-in ones; the host is never empty without them.
  if (HasStoredFtpServer()) LoadFtpSettings();
  ApplyOverride(override_values);
  // After the dialog the host is whatever the store then holds, and it may still be empty.
  if (FtpSettings.host.empty()) {
    WriteFtpDefaults();
    ShowServerSettings(kFtpSettingsCaption, kFtpSettingsName);
    LoadFtpSettings();
  }
  // Runs after the dialog too, so a set saved without user name or password still gets the
  // defaults.
  if (FtpSettings.user_name.empty()) FtpSettings.user_name = kDefaultFtpUser;
  if (FtpSettings.password.empty()) FtpSettings.password = kDefaultFtpPassword;
}

void ShowServerSettings(const std::string& caption, const std::string& settings_name) {
  CurrentEnv().ServerSettingsDialog(caption, settings_name);
}

void ResetFtpSettings() { FtpSettings = TFtpSettings{}; }

}  // namespace duduved
