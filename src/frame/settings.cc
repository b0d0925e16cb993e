#include "frame/settings.h"

#include <cstdint>
#include <stdexcept>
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

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Refuses texts that would come back from the file as other lines than the one written.
void CheckWrite(std::string_view section, std::string_view key, std::string_view value) {
  if (HasLineBreakOrNul(section)) {
    throw std::invalid_argument("A settings section name may not hold CR, LF or NUL");
  }
  const std::string_view trimmed_key = Trim(key);
  if (HasLineBreakOrNul(key) || key.find('=') != std::string_view::npos ||
      (!trimmed_key.empty() && (trimmed_key.front() == '[' || trimmed_key.front() == ';'))) {
    throw std::invalid_argument(
        "A settings key may not hold \"=\", CR, LF or NUL, nor begin with \"[\" or \";\"");
  }
  if (HasLineBreakOrNul(value)) {
    throw std::invalid_argument("A settings value may not hold CR, LF or NUL: [" +
                                std::string(section) + "] " + std::string(key));
  }
}

// The text of the file `name` as it is now; empty when there is none.
std::string CurrentText(const std::string& name, const std::string& shown_name) {
  std::string text;
  if (FileExists(name) && ReadWholeFile(name, &text) != 0) {
    throw ESettingsFileError("Cannot open file " + shown_name);
  }
  return text;
}

std::string ParsedText(std::string_view text) {
  TSettingsStore parsed("");
  parsed.Parse(text);
  return parsed.Text();
}

std::string LockNameFor(const std::string& target) { return target + ".lock"; }

// Removes the temporary copies that killed saves left beside `target`. Only under the lock, so
// that no copy of a save in progress goes; when the lock cannot be had, a later save removes them.
void RemoveStaleCopies(const std::string& target) {
  if (StaleTemporaryCopies(target).empty()) return;
  FileLock lock;
  if (lock.Acquire(LockNameFor(target)) != 0) return;
  for (const std::string& stale : StaleTemporaryCopies(target)) DeleteFile(stale);
}

TSettingsStore& OpenStore() {
  if (!SettingsStore) throw std::logic_error("the settings store is not open");
  return *SettingsStore;
}

}  // namespace

TSettingsStore::TSettingsStore(std::string file_name) : file_name_(std::move(file_name)) {}

std::unique_ptr<TSettingsStore> TSettingsStore::Load(const std::string& file_name) {
  auto store = std::make_unique<TSettingsStore>(file_name);
  if (file_name.empty()) return store;
  RemoveStaleCopies(LinkTarget(file_name));
  store->Parse(CurrentText(file_name, file_name));
  return store;
}

void TSettingsStore::Parse(std::string_view text) {
  sections_.clear();
  writes_.clear();
  byte_order_mark_ = text.starts_with(kByteOrderMark);
  if (byte_order_mark_) text.remove_prefix(kByteOrderMark.size());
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
  CheckWrite(section, key, value);
  section = Cut(section, kMaxSectionName);
  key = Cut(key, kMaxSettingText);
  value = Cut(value, kMaxSettingText);
  Put(section, key, value);
  for (Written& written : writes_) {
    if (SameTextIgnoringCase(written.section, section) && SameTextIgnoringCase(written.key, key)) {
      // Kept in its place: replayed on the file, new keys then land in the order they had here.
      written.key = key;
      written.value = value;
      return;
    }
  }
  writes_.push_back({std::string(section), std::string(key), std::string(value)});
}

void TSettingsStore::Put(std::string_view section, std::string_view key, std::string_view value) {
  Section* found = FindSection(section);
  if (found == nullptr) {
    sections_.push_back({std::string(section), {}});
    found = &sections_.back();
  }
  std::string line = std::string(key) + "=" + std::string(value);
  const int index = FindKey(*found, key);
  if (index < 0) {
    found->lines.push_back(std::move(line));
  } else {
    found->lines[index] = std::move(line);
  }
}

std::string TSettingsStore::Text() const {
  std::string text = byte_order_mark_ ? std::string(kByteOrderMark) : std::string();
  for (const Section& section : sections_) {
    text += "[" + section.name + "]\r\n";
    for (const std::string& line : section.lines) text += line + "\r\n";
    text += "\r\n";
  }
  return text;
}

TSettingsStore TSettingsStore::Merged(std::string_view on_disk) const {
  TSettingsStore merged(file_name_);
  merged.Parse(on_disk);
  for (const Written& written : writes_) merged.Put(written.section, written.key, written.value);
  return merged;
}

bool TSettingsStore::HoldsPassword() const {
  for (const Section& section : sections_) {
    const int index = FindKey(section, "password");
    if (index >= 0 && section.lines[index].size() > section.lines[index].find('=') + 1) return true;
  }
  return false;
}

void TSettingsStore::Save() {
  if (writes_.empty()) return;
  // A link stays; the file it leads to is replaced, and the lock and the copy lie beside that.
  const std::string target = LinkTarget(file_name_);
  // Every folder lookup saves, mostly a value the file holds already: that is told without the
  // lock and costs a read, not a rewrite.
  std::string on_disk = CurrentText(target, file_name_);
  TSettingsStore merged = Merged(on_disk);
  if (merged.Text() != ParsedText(on_disk)) {
    // Refused before the lock, so that it leaves nothing beside the file.
    if (IsReadOnlyFile(target)) throw ESettingsFileError("Cannot create file " + file_name_);
    FileLock lock;
    if (lock.Acquire(LockNameFor(target)) != 0) {
      throw ESettingsFileError("Cannot create file " + file_name_);
    }
    // One that cannot be deleted stays for the next save to try again.
    for (const std::string& stale : StaleTemporaryCopies(target)) DeleteFile(stale);
    // Another run may have saved since the first look.
    on_disk = CurrentText(target, file_name_);
    merged = Merged(on_disk);
    const std::string text = merged.Text();
    if (text != ParsedText(on_disk)) {
      // A new file, and a password that group or others (0044) could read, get 0600.
      unsigned mode = 0600;
      unsigned old_mode;
      if (FilePermissions(target, &old_mode) &&
          ((old_mode & 0044u) == 0 || !merged.HoldsPassword())) {
        mode = old_mode;
      }
      if (ReplaceFileWhole(target, text, mode) != 0) {
        throw ESettingsFileError("Cannot create file " + file_name_);
      }
    }
  }
  byte_order_mark_ = merged.byte_order_mark_;
  sections_ = std::move(merged.sections_);
  writes_.clear();
}

bool SettingsFileReadOnly(const std::string& name) {
  if (IsReadOnlyFile(name)) return true;
  return FileExists(name) && !CanCreateFileBeside(LinkTarget(name));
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
