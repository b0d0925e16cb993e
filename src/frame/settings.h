// The settings store: the one in-memory copy of the INI settings file (SKELVARO.INI). Reads and
// writes go to memory, to the section named by CurrentSection; SaveSettings brings this run's
// writes into the file. Section names and keys are compared without regard to case.
//
// Several runs may share one file, so a save does not write back what this run read at start: it
// takes a lock beside the file, reads the file as it is now, applies only the keys this run has
// written since its last save, and replaces the file whole. A run that wrote nothing writes
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame/short_string.h"
#include "platform/filesystem.h"

namespace duduved {

// A settings file that cannot be read ("Cannot open file " + path) or written
// ("Cannot create file " + path).
class ESettingsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Keys, values and results are cut to this many bytes; section names to kMaxSectionName.
inline constexpr size_t kMaxSettingText = kShortStringSize;
inline constexpr size_t kMaxSectionName = 63;

// The sections of one settings file, in file order, each with its lines in order. A line is
// "key=value" or a bare line without "=" that was read from the file and is kept as it was.
// Where a section name or a key occurs more than once, the last occurrence is the one read and
// written; all occurrences are kept and saved.
class TSettingsStore {
 public:
  // An empty store that saves to `file_name`.
  explicit TSettingsStore(std::string file_name);

  // Loads the store from `file_name`: empty when the name is empty or no such file exists.
  // Throws ESettingsFileError "Cannot open file " + name when the file exists but cannot be read.
  // Temporary copies left beside the file by a killed save are removed.
  static std::unique_ptr<TSettingsStore> Load(const std::string& file_name);

  // Replaces the content with the parsed text of a settings file, and forgets the writes: a
  // UTF-8 byte-order mark at the start is skipped (and kept by Text()); lines end at CR LF, CR or
  // LF; a NUL ends the text; each line is trimmed of bytes up to 0x20; empty lines, ";" comments
  // and lines before the first "[section]" are dropped; blanks around the first "=" go.
  void Parse(std::string_view text);

  // The value of `key` in `section`; `default_value` when either is missing.
  std::string Read(std::string_view section, std::string_view key,
                   std::string_view default_value) const;
  // Sets `key` in `section` (both created as needed, a new key at the end of its section). The
  // key takes the caller's letter case; nothing is trimmed. Throws std::invalid_argument, and
  // changes nothing, for texts that would read back as other lines: a section or value holding
  // CR, LF or NUL, or a key holding "=", CR, LF or NUL or beginning with "[" or ";".
  void Write(std::string_view section, std::string_view key, std::string_view value);

  // The file as Save writes it: the byte-order mark when the file began with one, then each
  // section as "[name]", its lines, and one empty line; every line ends with CR LF.
  std::string Text() const;
  // Brings the writes made since the last save into the file, under a lock beside it (the
  // file's name + ".lock"): the file as it is now, with each written key replaced where it stands
  // or added at the end of its section (a new section at the end). The file is replaced whole,
  // never rewritten in place, and only when the writes change what it holds (comments and blanks
  // alone do not count). Afterwards the store holds what the file holds, other runs' saves
  // included. A store without writes reads and touches nothing and keeps what it holds.
  // A new file, and one that group or others may read and that holds a password, gets the
  // permission bits 0600; others keep theirs. Throws ESettingsFileError, with the store, its
  // writes and the file unchanged: "Cannot create file " + name when the file cannot be replaced,
  // "Cannot open file " + name when it cannot be read.
  void Save();

  const std::string& FileName() const { return file_name_; }

 private:
  // Marks a record whose text a write made (see Section and line_ends_).
  static constexpr uint64_t kWritten = uint64_t{1} << 63;

  // The name is text_[name_at, name_end), or, when name_at has kWritten, a section made by a
  // write with the name added_names_[name_at without kWritten]. Its lines read from the text are
  // those of line_ends_[first, first + count); the lines that writes added follow them.
  struct Section {
    uint64_t name_at = 0;
    uint64_t name_end = 0;
    size_t first = 0;
    size_t count = 0;
    std::vector<std::string> appended;
  };

  // A key written since the last save; a later write of the same key replaces its value.
  struct Written {
    std::string section;
    std::string key;
    std::string value;
  };

  // Parse on a text the store may take and rewrite.
  void ParseOwned(std::string text);
  std::string_view NameOf(const Section& section) const;
  size_t LineCount(const Section& section) const { return section.count + section.appended.size(); }
  std::string_view LineAt(const Section& section, size_t index) const;
  void SetLine(Section& section, size_t index, std::string line);
  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  // The index of the section's last line whose key is `key`; std::string_view::npos when none.
  size_t FindKey(const Section& section, std::string_view key) const;
  // Write without the checks and without remembering it; true when the store's text changed.
  bool Put(std::string_view section, std::string_view key, std::string_view value);
  // The file's text `on_disk` with this store's writes applied, as a store of its own;
  // `*changed` tells whether the writes changed what the text holds.
  TSettingsStore Merged(std::string on_disk, bool* changed) const;
  // True when a section holds the key "password" with a value.
  bool HoldsPassword() const;
  // Takes what `merged` holds (its old content goes with `merged`) and forgets the writes.
  void TakeContent(TSettingsStore& merged);
  // Hands Text() to `write` in pieces; returns 0 or the first error `write` returns.
  int WriteText(const ByteSink& write) const;

  std::string file_name_;
  bool byte_order_mark_ = false;
  // The text the store was parsed from, each kept name and line rewritten in place as it is
  // stored (trimmed, "key=value"), one after the other, so that a line costs no allocation and
  // a record of 8 bytes: where it ends. It begins where the line before it in its section ends,
  // the first where the section's name ends. With kWritten, a write has given the line the text
  // replaced_[its index].
  std::string text_;
  std::vector<uint64_t> line_ends_;
  std::unordered_map<size_t, std::string> replaced_;
  std::vector<std::string> added_names_;
  std::vector<Section> sections_;
  std::vector<Written> writes_;
};

// True when the settings file `name` is not to be saved: it has the read-only attribute, or it
// exists in a folder that cannot take a new file beside it (a save could only rewrite it in
// place). A missing file is not read-only here; callers decide what that means.
bool SettingsFileReadOnly(const std::string& name);

// The process-wide store; empty until start-up opens it and after shut-down discards it.
extern std::unique_ptr<TSettingsStore> SettingsStore;

// The section that reads and writes go to: "STANDARD" unless selected otherwise.
extern std::string CurrentSection;

// CurrentSection := name, cut to 63 bytes.
void SelectSection(std::string_view name);
// CurrentSection := "STANDARD".
void ResetSection();

// The operations below work on SettingsStore and CurrentSection; called while no store is open
// they throw std::logic_error.
std::string ReadSetting(std::string_view key, std::string_view default_value = {});
void WriteSetting(std::string_view key, std::string_view value);
// True when the value reads as a non-zero integer (1, -1, 0x10); "true", "ja", empty: false.
bool ReadSettingBool(std::string_view key);
// The value read as an integer (ParseSettingInt); `default_value` when missing or not a number.
int32_t ReadSettingInt(std::string_view key, int32_t default_value = 0);
// Writes the number in decimal, with "-" in front of a negative one.
void WriteSettingInt(std::string_view key, int32_t value);
// Brings this run's writes into the file (TSettingsStore::Save).
void SaveSettings();

// Reads a setting's text as a 32-bit integer; false when it is not one. "0x" or "0X" with more
// after it: the rest as hexadecimal digits. Otherwise, after leading blanks, either "$", "x",
// "X", "0x" or "0X" and hexadecimal digits, or an optional sign and decimal digits, running to
// the end of the text. Decimal must lie in the signed 32-bit range; hexadecimal must fit in 32
// bits, and 80000000 or more reads as negative.
bool ParseSettingInt(std::string_view text, int32_t* value);

// Start-up and shut-down: open the store from a file (TSettingsStore::Load) and discard it
// without saving.
void OpenSettings(const std::string& file_name);
void DiscardSettings();
bool SettingsOpen();

// Discards the store and resets CurrentSection (tests).
void ResetSettingsState();

}  // namespace duduved
