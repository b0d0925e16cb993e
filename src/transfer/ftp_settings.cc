#include "transfer/ftp_settings.h"

#include <utility>

#include "frame/fileutil.h"
#include "frame/settings.h"

namespace duduved {

TFtpSettings FtpSettings;

namespace {

constexpr size_t kShortStringSize = 255;

ServerSettingsHook& Hook() {
  static ServerSettingsHook hook;
  return hook;
}

std::string Short(std::string text) {
  if (text.size() > kShortStringSize) text.resize(kShortStringSize);
  return text;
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
  FtpSettings.host = Short(ReadSetting("server"));
  FtpSettings.folder = ReadSetting("folder");
  FtpSettings.user_name = Short(ReadSetting("username"));
  FtpSettings.password =
      Short(UnscramblePassword(StoredPasswordOfSetting(ReadSetting("password"))));
  FtpSettings.port = ReadSettingInt("port");
  ResetSection();
}

void EnsureFtpSettings() {
  if (FtpSettings.host.empty()) {
    WriteFtpDefaults();
    ShowServerSettings(kFtpSettingsCaption, kFtpSettingsName);
    LoadFtpSettings();
  }
  if (FtpSettings.user_name.empty()) FtpSettings.user_name = kDefaultFtpUser;
  if (FtpSettings.password.empty()) FtpSettings.password = kDefaultFtpPassword;
}

ServerSettingsHook SetServerSettingsHook(ServerSettingsHook hook) {
  ServerSettingsHook old = std::move(Hook());
  Hook() = std::move(hook);
  return old;
}

void ShowServerSettings(const std::string& caption, const std::string& settings_name) {
  if (Hook()) Hook()(caption, settings_name);
}

void ResetFtpSettings() {
  FtpSettings = TFtpSettings{};
  Hook() = nullptr;
}

}  // namespace duduved
