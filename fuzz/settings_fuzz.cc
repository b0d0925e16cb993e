// The settings loader: any file text parses; the text a save would write parses back into a store
// that writes the same text again; what a save writes is lines ending in CR LF without a NUL; an
// integer setting written back in decimal reads as the same number; and a value the program
// writes under one of its keys into that store reads back after a save and a load, cut to 255
// bytes and trimmed, unless it holds a byte that ends a line.
#include <cstddef>
#include <cstdint>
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
  if (kept.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) return;

  TSettingsStore written = store;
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
  for (const std::string& line : CrLfLines(text)) {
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
