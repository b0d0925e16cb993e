// The settings loader: any file text parses; the text a save would write parses back into a store
// that writes the same text again; what a save writes is lines ending in CR LF without a NUL; and
// an integer setting written back in decimal reads as the same number.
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
  return 0;
}
