#include "transfer/ftp_settings.h"

#include <utility>

#include "frame/fileutil.h"
#include "frame/settings.h"
#include "frame/short_string.h"
#include "platform/env.h"

namespace duduved {

TFtpSettings FtpSettings;

namespace {

FtpSettingsOverride& Override() {
  static FtpSettingsOverride override_values;
  return override_values;
}

void ApplyOverride() {
  const FtpSettingsOverride& o = Override();
  if (o.host) FtpSettings.host = CutShort(*o.host);
  if (o.folder) FtpSettings.folder = CutShort(*o.folder);
  if (o.user_name) FtpSettings.user_name = CutShort(*o.user_name);
  if (o.password) FtpSettings.password = CutShort(*o.password);
  if (o.port) FtpSettings.port = *o.port;
  if (o.passive) FtpSettings.passive = *o.passive;
}

}  // namespace

std::string ServerSettingsSection(const std::string& settings_name) {
  return kServerSettingsPrefix + settings_name;
}

void WriteFtpDefaults() {
  SelectSection(ServerSettingsSection(kFtpSettingsName));
  WriteSetting("name", kDefaultFtpName);
  WriteSetting("server", kDefaultFtpHost);
  WriteSetting("folder", "");
  WriteSetting("username", kDefaultFtpUser);
  WriteSetting("password", PasswordSettingValue(ScramblePassword(kDefaultFtpPassword)));
  WriteSettingInt("port", kDefaultFtpPort);
  ResetSection();
}

void LoadFtpSettings() {
  SelectSection(ServerSettingsSection(kFtpSettingsName));
  // What the store gives is a short string already.
  FtpSettings.host = ReadSetting("server");
  FtpSettings.folder = ReadSetting("folder");
  FtpSettings.user_name = ReadSetting("username");
  FtpSettings.password = UnscramblePassword(StoredPasswordOfSetting(ReadSetting("password")));
  FtpSettings.port = ReadSettingInt("port");
  FtpSettings.passive = ReadSettingInt("passive") == 1;
  ResetSection();
}

bool HasStoredFtpServer() {
  SelectSection(ServerSettingsSection(kFtpSettingsName));
  const bool has_server = !ReadSetting("server").empty();
  ResetSection();
  return has_server;
}

void EnsureFtpSettings() {
  // Stored settings win over the built-in ones; the host is never empty without them.
  if (HasStoredFtpServer()) LoadFtpSettings();
  ApplyOverride();
  if (FtpSettings.host.empty()) {
    WriteFtpDefaults();
    ShowServerSettings(kFtpSettingsCaption, kFtpSettingsName);
    LoadFtpSettings();
  }
  if (FtpSettings.user_name.empty()) FtpSettings.user_name = kDefaultFtpUser;
  if (FtpSettings.password.empty()) FtpSettings.password = kDefaultFtpPassword;
}

void SetFtpSettingsOverride(const FtpSettingsOverride& override_values) {
  Override() = override_values;
}

void ShowServerSettings(const std::string& caption, const std::string& settings_name) {
  CurrentEnv().ServerSettingsDialog(caption, settings_name);
}

void ResetFtpSettings() {
  FtpSettings = TFtpSettings{};
  Override() = {};
}

}  // namespace duduved
