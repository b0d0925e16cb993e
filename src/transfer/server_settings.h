// Named server settings sets in the settings store: the one place that knows their section, their
// keys, and the scrambled form in which a password is kept.
#pragma once

#include <optional>
#include <string>

namespace duduved {

// A named server settings set lives in the section of this prefix and its name.
inline constexpr char kServerSettingsPrefix[] = "SERVER-SETTING-";

// The section name of a named server settings set (cut to 63 bytes by the store).
std::string ServerSettingsSection(const std::string& settings_name);

// The keys of one set as texts, the way the store holds them; an empty field is a key that is
// neither read nor written.
struct StoredServerSettings {
  std::optional<std::string> name;
  std::optional<std::string> server;
  std::optional<std::string> folder;
  std::optional<std::string> user_name;
  std::optional<std::string> password;  // in plain; stored scrambled
  std::optional<std::string> port;      // as typed: nothing checks it on the way in
  std::optional<bool> passive;          // stored as 1 or 0; only 1 reads as true
  // Key "tls", stored as 1 or 0: TLS required. Absent, empty or 0 reads as false and any other
  // value as true, so that a mistyped value never drops the encryption.
  std::optional<bool> tls;
  std::optional<std::string> ca_file;  // key "cafile": PEM certificates trusted beside the system's
};

// Every field of the set `settings_name`, an absent key giving an empty text (and false).
StoredServerSettings ReadServerSettings(const std::string& settings_name);

// Writes the fields that are there into the set `settings_name`, in the order name, server,
// folder, username, password, port, passive, tls, cafile; every other key stays as it was. A
// password the stored form cannot keep whole (PasswordFitsStoredForm) is cut: callers refuse it
// first.
void WriteServerSettings(const std::string& settings_name, const StoredServerSettings& values);

}  // namespace duduved
