#include "frame/settings.h"

#include <cstdint>
#include <utility>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/filesystem.h"

namespace duduved {

std::unique_ptr<TSettingsStore> SettingsStore;
std::string CurrentSection = "STANDARD";

namespace {

constexpr char kStandardSection[] = "STANDARD";

std::string_view Cut(std::string_view text, size_t limit) { return text.substr(0, limit); }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// The key of a "key=value" line; no key for a bare line.
bool LineKey(std::string_view line, std::string_view* key) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  *key = line.substr(0, equals);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(std::string_view digits, int32_t* value) {
  if (digits.empty()) return false;
  uint64_t number = 0;
  for (char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    number = number * 16 + static_cast<uint64_t>(digit);
    if (number > 0xFFFFFFFFu) return false;
  }
  *value = static_cast<int32_t>(static_cast<uint32_t>(number));
  return true;
}

bool ParseDecimal(std::string_view text, int32_t* value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
    if (number > int64_t{1} << 31) return false;
  }
  if (negative) number = -number;
  if (number > INT32_MAX || number < INT32_MIN) return false;
  *value = static_cast<int32_t>(number);
  return true;
}

TSettingsStore& OpenStore() {
  if (!SettingsStore) throw std::logic_error("the settings store is not open");
  return *SettingsStore;
}

}  // namespace

TSettingsStore::TSettingsStore(std::string file_name) : file_name_(std::move(file_name)) {}

std::unique_ptr<TSettingsStore> TSettingsStore::Load(const std::string& file_name) {
  auto store = std::make_unique<TSettingsStore>(file_name);
  if (file_name.empty() || !FileExists(file_name)) return store;
  std::string text;
  if (ReadWholeFile(file_name, &text) != 0) {
    throw ESettingsFileError("Cannot open file " + file_name);
  }
  store->Parse(text);
  return store;
}

void TSettingsStore::Parse(std::string_view text) {
  sections_.clear();
  text = text.substr(0, text.find('\0'));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++start;

    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      sections_.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}});
      continue;
    }
    if (sections_.empty()) continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      sections_.back().lines.emplace_back(line);
    } else {
      sections_.back().lines.push_back(std::string(Trim(line.substr(0, equals))) + "=" +
                                       std::string(Trim(line.substr(equals + 1))));
    }
  }
}

const TSettingsStore::Section* TSettingsStore::FindSection(std::string_view name) const {
  for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
    if (SameTextIgnoringCase(it->name, name)) return &*it;
  }
  return nullptr;
}

TSettingsStore::Section* TSettingsStore::FindSection(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

int TSettingsStore::FindKey(const Section& section, std::string_view key) {
  for (int i = static_cast<int>(section.lines.size()) - 1; i >= 0; --i) {
    std::string_view line_key;
    if (LineKey(section.lines[i], &line_key) && SameTextIgnoringCase(line_key, key)) return i;
  }
  return -1;
}

std::string TSettingsStore::Read(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
  key = Cut(key, kMaxSettingText);
  const Section* found = FindSection(Cut(section, kMaxSectionName));
  const int index = found ? FindKey(*found, key) : -1;
  if (index < 0) return std::string(Cut(default_value, kMaxSettingText));
  const std::string& line = found->lines[index];
  return std::string(Cut(std::string_view(line).substr(line.find('=') + 1), kMaxSettingText));
}

void TSettingsStore::Write(std::string_view section, std::string_view key, std::string_view value) {
  section = Cut(section, kMaxSectionName);
  key = Cut(key, kMaxSettingText);
  Section* found = FindSection(section);
  if (found == nullptr) {
    sections_.push_back({std::string(section), {}});
    found = &sections_.back();
  }
  std::string line = std::string(key) + "=" + std::string(Cut(value, kMaxSettingText));
  const int index = FindKey(*found, key);
  if (index < 0) {
    found->lines.push_back(std::move(line));
  } else {
    found->lines[index] = std::move(line);
  }
}

std::string TSettingsStore::Text() const {
  std::string text;
  for (const Section& section : sections_) {
    text += "[" + section.name + "]\r\n";
    for (const std::string& line : section.lines) text += line + "\r\n";
    text += "\r\n";
  }
  return text;
}

void TSettingsStore::Save() const {
  const std::string text = Text();
  // Every folder lookup saves: a file that already holds these bytes is left as it is, so the
  // steady state costs a read and not a rewrite that is synced to disk.
  std::string on_disk;
  if (ReadWholeFile(file_name_, &on_disk) == 0 && on_disk == text) return;
  if (ReplaceFileContents(file_name_, text) != 0) {
    throw ESettingsFileError("Cannot create file " + file_name_);
  }
}

void SelectSection(std::string_view name) {
  CurrentSection = std::string(Cut(name, kMaxSectionName));
}

void ResetSection() { CurrentSection = kStandardSection; }

std::string ReadSetting(std::string_view key, std::string_view default_value) {
  return OpenStore().Read(CurrentSection, key, default_value);
}

void WriteSetting(std::string_view key, std::string_view value) {
  OpenStore().Write(CurrentSection, key, value);
}

bool ReadSettingBool(std::string_view key) { return ReadSettingInt(key, 0) != 0; }

int32_t ReadSettingInt(std::string_view key, int32_t default_value) {
  int32_t value;
  return ParseSettingInt(ReadSetting(key), &value) ? value : default_value;
}

void WriteSettingInt(std::string_view key, int32_t value) {
  WriteSetting(key, std::to_string(value));
}

void SaveSettings() { OpenStore().Save(); }

bool ParseSettingInt(std::string_view text, int32_t* value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHex(text.substr(2), value);
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
    return ParseHex(text.substr(1), value);
  }
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHex(text.substr(2), value);
  }
  return ParseDecimal(text, value);
}

void OpenSettings(const std::string& file_name) { SettingsStore = TSettingsStore::Load(file_name); }

void DiscardSettings() { SettingsStore.reset(); }

bool SettingsOpen() { return SettingsStore != nullptr; }

void ResetSettingsState() {
  DiscardSettings();
  ResetSection();
}

}  // namespace duduved
