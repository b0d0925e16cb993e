// Password scrambling and the value a stored form is kept under in the settings file.
// - A password of up to 253 bytes comes back whole from its stored form; a longer one as its
//   first 253 bytes. The stored form is at most 255 bytes.
// - The settings value of a stored form is at most 255 bytes, holds no NUL, CR or LF, neither
//   begins nor ends with a byte the loader trims, gives the same password back, and survives a
//   save and a load of the settings store unchanged.
// - The FTP settings load the password back from a settings file saved with its value.
// - Any settings value, also one typed by hand, reads as a stored form without harm, and one that
//   decodes keeps decoding to the same form after being written back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "frame/fileutil.h"
#include "frame/settings.h"
#include "fuzz_support.h"
#include "transfer/ftp_settings.h"

namespace duduved::fuzz {
namespace {

constexpr size_t kWholePassword = 253;

bool Trimmed(unsigned char byte) { return byte <= 0x20; }

void CheckSettingValue(const std::string& value) {
  FUZZ_CHECK(value.size() <= 255);
  FUZZ_CHECK(value.find_first_of(std::string("\0\r\n", 3)) == std::string::npos);
  FUZZ_CHECK(value.empty() || (!Trimmed(value.front()) && !Trimmed(value.back())));
}

// The value written into a store, saved and loaded again.
std::string ThroughSettingsFile(const std::string& value) {
  TSettingsStore store("");
  store.Write("SERVER-SETTING-FTP", "password", value);
  TSettingsStore loaded("");
  loaded.Parse(store.Text());
  return loaded.Read("SERVER-SETTING-FTP", "password", "<missing>");
}

// The password as LoadFtpSettings reads it from a settings file that a save wrote with `value`.
std::string LoadedFtpPassword(const std::string& value) {
  TSettingsStore saved("");
  saved.Write(ServerSettingsSection(kFtpSettingsName), "server", "host");
  saved.Write(ServerSettingsSection(kFtpSettingsName), "password", value);
  SettingsStore = std::make_unique<TSettingsStore>("");
  SettingsStore->Parse(saved.Text());
  LoadFtpSettings();
  std::string password = FtpSettings.password;
  ResetFtpSettings();
  ResetSettingsState();
  return password;
}

}  // namespace
}  // namespace duduved::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace duduved;
  using namespace duduved::fuzz;
  const std::string input(reinterpret_cast<const char*>(data), size);

  const std::string stored = ScramblePassword(input);
  FUZZ_CHECK(stored.size() <= 255);
  const std::string password = UnscramblePassword(stored);
  FUZZ_CHECK(password == input.substr(0, std::min(input.size(), kWholePassword)));

  const std::string value = PasswordSettingValue(stored);
  CheckSettingValue(value);
  FUZZ_CHECK(UnscramblePassword(StoredPasswordOfSetting(value)) == password);
  FUZZ_CHECK(ThroughSettingsFile(value) == value);
  FUZZ_CHECK(LoadedFtpPassword(value) == password);

  // The input as a value found in the settings file.
  const std::string form = StoredPasswordOfSetting(input);
  UnscramblePassword(form);
  if (form != input) {
    FUZZ_CHECK(StoredPasswordOfSetting(PasswordSettingValue(form)) == form);
  }
  return 0;
}
