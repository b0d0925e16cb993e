// The settings loader: any file text parses; the text a save would write parses back into a store
// that writes the same text again; what a save writes is lines ending in CR LF without a NUL; an
// integer setting written back in decimal reads as the same number; and a value the program
// writes under one of its keys into that store reads back after a save and a load, cut to 255
// bytes and trimmed; the store refuses one that holds a byte that ends a line.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame/settings.h"
#include "fuzz_support.h"

namespace duduved::fuzz {
namespace {

void CheckIntegerReading(std::string_view text) {
  int32_t value = 0;
  if (!ParseSettingInt(text, &value)) return;
  int32_t again = 0;
  FUZZ_CHECK(ParseSettingInt(std::to_string(value), &again));
  FUZZ_CHECK(again == value);
}

// Writes the input's tail under one of the program's keys, saves, loads and reads it back.
void CheckWrittenValue(const TSettingsStore& store, std::string_view input) {
  static const char* const kSections[] = {"STANDARD", "FOLDERS", "SERVER-SETTING-FTP", "folders"};
  static const char* const kKeys[] = {
      "ProgramDebug", "CodePage", "log_folder", "data/lindwave_folder", "server", "folder",
      "username",     "password", "port"};
  const char* section = kSections[input.size() % 4];
  const char* key = kKeys[input.size() % 9];
  const std::string_view value = input.substr(input.size() > 300 ? input.size() - 300 : 0);
  const std::string_view kept = value.substr(0, kMaxSettingText);
  TSettingsStore written = store;
  // The store refuses a value that holds a byte ending a line, wherever it stands.
  if (value.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    bool refused = false;
    try {
      written.Write(section, key, value);
    } catch (const std::invalid_argument&) {
      refused = true;
    }
    FUZZ_CHECK(refused);
    return;
  }
  written.Write(section, key, value);
  TSettingsStore loaded("");
  loaded.Parse(written.Text());
  FUZZ_CHECK(loaded.Read(section, key, "<missing>") == TrimBlanks(kept));
}

}  // namespace
}  // namespace duduved::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace duduved;
  using namespace duduved::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  TSettingsStore store("");
  store.Parse(input);
  const std::string text = store.Text();
  FUZZ_CHECK(text.find('\0') == std::string::npos);
  // A byte-order mark the file began with is kept in front of the first line, or alone.
  std::string_view lines = text;
  if (lines.starts_with("\xEF\xBB\xBF")) lines.remove_prefix(3);
  for (const std::string& line : CrLfLines(lines)) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    const size_t equals = line.find('=');
    if (equals != std::string::npos) CheckIntegerReading(std::string_view(line).substr(equals + 1));
  }

  TSettingsStore reparsed("");
  reparsed.Parse(text);
  FUZZ_CHECK(reparsed.Text() == text);
  CheckIntegerReading(input.substr(0, 32));
  CheckWrittenValue(store, input);
  return 0;
}
