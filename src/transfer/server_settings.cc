/*
 * Maps a named set to its store section and moves each field between StoredServerSettings and that
 * section's keys, selecting the section before each read or write and resetting it after.
 */
#include "transfer/server_settings.h"

#include "frame/fileutil.h"
#include "frame/settings.h"

namespace duduved {

std::string ServerSettingsSection(const std::string& settings_name) {
  return kServerSettingsPrefix + settings_name;
}

StoredServerSettings ReadServerSettings(const std::string& settings_name) {
  // The selection is store-wide state that lasts until ResetSection, so every read below goes to
  // this set.
  SelectSection(ServerSettingsSection(settings_name));
  StoredServerSettings values;
  values.name = ReadSetting("name");
  values.server = ReadSetting("server");
  values.folder = ReadSetting("folder");
  values.user_name = ReadSetting("username");
  // Unwrapped first and then unscrambled, the reverse of the order used when writing.
  values.password = UnscramblePassword(StoredPasswordOfSetting(ReadSetting("password")));
  values.port = ReadSetting("port");
  values.passive = ReadSettingInt("passive") == 1;
  const std::string tls = ReadSetting("tls");
  // An absent value or "0" gives false; "1" or any other text gives true.
  values.tls = !tls.empty() && tls != "0";
  values.ca_file = ReadSetting("cafile");
  ResetSection();
  return values;
}

void WriteServerSettings(const std::string& settings_name, const StoredServerSettings& values) {
  SelectSection(ServerSettingsSection(settings_name));
  if (values.name) WriteSetting("name", *values.name);
  if (values.server) WriteSetting("server", *values.server);
  if (values.folder) WriteSetting("folder", *values.folder);
  if (values.user_name) WriteSetting("username", *values.user_name);
  if (values.password) {
    WriteSetting("password", PasswordSettingValue(ScramblePassword(*values.password)));
  }
  if (values.port) WriteSetting("port", *values.port);
  // Written only when present, so an absent passive or tls leaves the stored key as it was.
  if (values.passive) WriteSettingInt("passive", *values.passive ? 1 : 0);
  if (values.tls) WriteSettingInt("tls", *values.tls ? 1 : 0);
  if (values.ca_file) WriteSetting("cafile", *values.ca_file);
  ResetSection();
}

}  // namespace duduved
