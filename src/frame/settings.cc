#include "frame/settings.h"

#include <cstdint>
#include <cstring>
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

// Goes through the lines of a settings file's text (without its byte-order mark, up to a NUL) as
// Parse keeps them: on_section(name) for a "[name]" line, its name trimmed, and, after the first
// of those, on_line(line, equals) for every other line that is neither empty nor a comment,
// trimmed, with the position of its first "=" (npos for none).
template <typename OnSection, typename OnLine>
void ScanSettingsText(std::string_view text, const OnSection& on_section, const OnLine& on_line) {
  bool in_section = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++start;

    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      on_section(Trim(line.substr(1, line.size() - 2)));
      in_section = true;
      continue;
    }
    if (in_section) on_line(line, line.find('='));
  }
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
  store->ParseOwned(CurrentText(file_name, file_name));
  return store;
}

void TSettingsStore::Parse(std::string_view text) { ParseOwned(std::string(text)); }

void TSettingsStore::ParseOwned(std::string text) {
  sections_.clear();
  line_ends_.clear();
  replaced_.clear();
  added_names_.clear();
  writes_.clear();
  text_ = std::move(text);
  std::string_view rest = text_;
  byte_order_mark_ = rest.starts_with(kByteOrderMark);
  if (byte_order_mark_) rest.remove_prefix(kByteOrderMark.size());
  rest = rest.substr(0, rest.find('\0'));

  // Counted first, so that the records are made once at their size, not grown by copying.
  size_t section_count = 0;
  size_t line_count = 0;
  ScanSettingsText(
      rest, [&](std::string_view) { ++section_count; },
      [&](std::string_view, size_t) { ++line_count; });
  sections_.reserve(section_count);
  line_ends_.reserve(line_count);

  // Each kept name and line is written back as it is stored, at `w`. What is stored is never
  // longer than the line it comes from, so `w` never passes the start of the line being read,
  // and every byte is read before anything is written over it.
  char* const data = text_.data();
  uint64_t w = 0;
  const auto keep = [&](std::string_view part) {
    std::memmove(data + w, part.data(), part.size());
    w += part.size();
  };
  ScanSettingsText(
      rest,
      [&](std::string_view name) {
        const uint64_t at = w;
        keep(name);
        sections_.push_back({at, w, line_ends_.size(), 0, {}});
      },
      [&](std::string_view line, size_t equals) {
        if (equals == std::string_view::npos) {
          keep(line);
        } else {
          keep(Trim(line.substr(0, equals)));
          data[w++] = '=';
          keep(Trim(line.substr(equals + 1)));
        }
        line_ends_.push_back(w);
        ++sections_.back().count;
      });
  text_.resize(w);
}

std::string_view TSettingsStore::NameOf(const Section& section) const {
  if (section.name_at & kWritten) return added_names_[section.name_at & ~kWritten];
  return std::string_view(text_).substr(section.name_at, section.name_end - section.name_at);
}

std::string_view TSettingsStore::LineAt(const Section& section, size_t index) const {
  if (index >= section.count) return section.appended[index - section.count];
  const size_t line = section.first + index;
  if (line_ends_[line] & kWritten) return replaced_.find(line)->second;
  const uint64_t begin = index == 0 ? section.name_end : line_ends_[line - 1] & ~kWritten;
  return std::string_view(text_).substr(begin, line_ends_[line] - begin);
}

void TSettingsStore::SetLine(Section& section, size_t index, std::string line) {
  if (index >= section.count) {
    section.appended[index - section.count] = std::move(line);
    return;
  }
  // The end stays: the next line begins there.
  line_ends_[section.first + index] |= kWritten;
  replaced_[section.first + index] = std::move(line);
}

const TSettingsStore::Section* TSettingsStore::FindSection(std::string_view name) const {
  for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
    if (SameTextIgnoringCase(NameOf(*it), name)) return &*it;
  }
  return nullptr;
}

TSettingsStore::Section* TSettingsStore::FindSection(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

size_t TSettingsStore::FindKey(const Section& section, std::string_view key) const {
  for (size_t i = LineCount(section); i-- > 0;) {
    std::string_view line_key;
    if (LineKey(LineAt(section, i), &line_key) && SameTextIgnoringCase(line_key, key)) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string TSettingsStore::Read(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
  key = Cut(key, kMaxSettingText);
  const Section* found = FindSection(Cut(section, kMaxSectionName));
  const size_t index = found ? FindKey(*found, key) : std::string_view::npos;
  if (index == std::string_view::npos) return std::string(Cut(default_value, kMaxSettingText));
  const std::string_view line = LineAt(*found, index);
  return std::string(Cut(line.substr(line.find('=') + 1), kMaxSettingText));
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

bool TSettingsStore::Put(std::string_view section, std::string_view key, std::string_view value) {
  bool changed = false;
  Section* found = FindSection(section);
  if (found == nullptr) {
    added_names_.emplace_back(section);
    sections_.push_back({kWritten | (added_names_.size() - 1), 0, line_ends_.size(), 0, {}});
    found = &sections_.back();
    changed = true;
  }
  std::string line = std::string(key) + "=" + std::string(value);
  const size_t index = FindKey(*found, key);
  if (index == std::string_view::npos) {
    found->appended.push_back(std::move(line));
    return true;
  }
  if (LineAt(*found, index) == line) return changed;
  SetLine(*found, index, std::move(line));
  return true;
}

int TSettingsStore::WriteText(const ByteSink& write) const {
  // Small pieces are gathered into blocks; a line longer than a block goes as it is.
  constexpr size_t kBlockSize = size_t{64} << 10;
  std::string block(byte_order_mark_ ? kByteOrderMark : std::string_view());
  const auto put = [&](std::string_view bytes) {
    if (block.size() + bytes.size() > kBlockSize) {
      if (!block.empty()) {
        if (const int error = write(block)) return error;
        block.clear();
      }
      if (bytes.size() > kBlockSize) return write(bytes);
    }
    block += bytes;
    return 0;
  };
  for (const Section& section : sections_) {
    for (const std::string_view piece :
         {std::string_view("["), NameOf(section), std::string_view("]\r\n")}) {
      if (const int error = put(piece)) return error;
    }
    for (size_t i = 0; i < LineCount(section); ++i) {
      if (const int error = put(LineAt(section, i))) return error;
      if (const int error = put("\r\n")) return error;
    }
    if (const int error = put("\r\n")) return error;
  }
  return block.empty() ? 0 : write(block);
}

std::string TSettingsStore::Text() const {
  std::string text;
  WriteText([&](std::string_view bytes) {
    text += bytes;
    return 0;
  });
  return text;
}

TSettingsStore TSettingsStore::Merged(std::string on_disk, bool* changed) const {
  TSettingsStore merged(file_name_);
  merged.ParseOwned(std::move(on_disk));
  *changed = false;
  for (const Written& written : writes_) {
    if (merged.Put(written.section, written.key, written.value)) *changed = true;
  }
  return merged;
}

bool TSettingsStore::HoldsPassword() const {
  for (const Section& section : sections_) {
    const size_t index = FindKey(section, "password");
    if (index == std::string_view::npos) continue;
    const std::string_view line = LineAt(section, index);
    if (line.size() > line.find('=') + 1) return true;
  }
  return false;
}

void TSettingsStore::Save() {
  if (writes_.empty()) return;
  // A link stays; the file it leads to is replaced, and the lock and the copy lie beside that.
  const std::string target = LinkTarget(file_name_);
  // Every folder lookup saves, mostly a value the file holds already: that is told without the
  // lock and costs a read, not a rewrite. The writes change the file exactly when one of them
  // adds a section or a line or gives a line another text.
  bool changed = false;
  {
    TSettingsStore merged = Merged(CurrentText(target, file_name_), &changed);
    if (!changed) {
      TakeContent(merged);
      return;
    }
  }  // gone before the file is read again, so that no two copies of it are held
  // Refused before the lock, so that it leaves nothing beside the file.
  if (IsReadOnlyFile(target)) throw ESettingsFileError("Cannot create file " + file_name_);
  FileLock lock;
  if (lock.Acquire(LockNameFor(target)) != 0) {
    throw ESettingsFileError("Cannot create file " + file_name_);
  }
  // One that cannot be deleted stays for the next save to try again.
  for (const std::string& stale : StaleTemporaryCopies(target)) DeleteFile(stale);
  // Another run may have saved since the first look.
  TSettingsStore merged = Merged(CurrentText(target, file_name_), &changed);
  if (changed) {
    // A new file, and a password that group or others (0044) could read, get 0600.
    unsigned mode = 0600;
    unsigned old_mode;
    if (FilePermissions(target, &old_mode) &&
        ((old_mode & 0044u) == 0 || !merged.HoldsPassword())) {
      mode = old_mode;
    }
    // Written in pieces: the text of a large file is not held a third time.
    const auto content = [&](const ByteSink& write) { return merged.WriteText(write); };
    if (ReplaceFileWhole(target, content, mode) != 0) {
      throw ESettingsFileError("Cannot create file " + file_name_);
    }
  }
  TakeContent(merged);
}

void TSettingsStore::TakeContent(TSettingsStore& merged) {
  byte_order_mark_ = merged.byte_order_mark_;
  text_ = std::move(merged.text_);
  line_ends_ = std::move(merged.line_ends_);
  replaced_ = std::move(merged.replaced_);
  added_names_ = std::move(merged.added_names_);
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
