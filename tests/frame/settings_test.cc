/*
 * Tests the settings store. It parses INI text with lookups that ignore letter case, parses
 * integers, and offers the global calls that open, select a section, read, write and save a file
 * in a temporary folder. The tests pin down the exact saved text, when a save replaces the file,
 * where texts are cut, which errors are raised, and which writes are refused because they would
 * read back as other lines. `ReadFrom` checks parsing alone, without a file. `SettingsTest::Open`
 * writes a file and opens it, and `Saved` saves and returns the file's text.
 */
#include "frame/settings.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame_test_env.h"

namespace duduved {
namespace {

using frametest::ReadFile;
using frametest::TempDir;
using frametest::WriteFile;

// A store with an empty file name, filled only by `Parse`. The "<default>" fallback tells a
// missing key apart from an empty value.
std::string ReadFrom(const std::string& file_text, const std::string& section,
                     const std::string& key) {
  TSettingsStore store("");
  store.Parse(file_text);
  return store.Read(section, key, "<default>");
}

// Blanks, tabs and control bytes around names and values are trimmed, and CR, LF or CR LF end a
// line. Values run from the first '='. The last key and the last section of a name win. A NUL ends
// the text: the later k=2 is not seen, or the last-key rule would give 2. Lines before any
// section, lines starting with ';' and lines without '=' hold no key.
TEST(SettingsStoreTest, LoadingAndLookups) {
  using namespace std::string_literals;
  const struct {
    std::string file;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"[ standard ]\r\n programdebug = 1 \r\n", "STANDARD", "ProgramDebug", "1"},
      {"[STANDARD]\nA=1\n", "standard", "a", "1"},
      {"[STANDARD]\rA=1\rB=2", "STANDARD", "B", "2"},
      {"[Mappe æøå]\r\nnøkkel=1\r\n", "MAPPE ÆØÅ", "NØKKEL", "1"},
      {"[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
      {"[S]\r\nk=1\r\nK=2\r\n", "S", "k", "2"},
      {"[S]\r\nk=1\r\n[s]\r\nk=2\r\n", "S", "k", "2"},
      // The last section of a name is the one read, even when only an earlier one has the key.
      {"[S]\r\nk=1\r\n[s]\r\nother=2\r\n", "S", "k", "<default>"},
      {"k=1\r\n[S]\r\n", "S", "k", "<default>"},
      {"[S]\r\n;k=1\r\n", "S", ";k", "<default>"},
      {"[S]\r\nk\r\n", "S", "k", "<default>"},
      {"[S]\r\nk=\r\n", "S", "k", ""},
      {"[S]\r\nk=1\0\r\nk=2\r\n"s, "S", "k", "1"},
      {"[S]\r\n\tk\t=\t1\x01\r\n", "S", "k", "1"},
      {"", "S", "k", "<default>"},
      {"[S]\r\nk=1\r\n", "T", "k", "<default>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ReadFrom(c.file, c.section, c.key))
        << "file: " << c.file << " section: " << c.section << " key: " << c.key;
  }
}

// Leading blanks are allowed, trailing text is not, and a sign works only with decimals. The
// prefixes 0x, 0X, $, x and X mark hex, which wraps into 32 bits (0xFFFFFFFF gives -1) but fails
// past 32 significant bits. Leading zeros are allowed. Decimals must fit in int32, and a sign
// beside a hex prefix fails.
TEST(SettingsStoreTest, IntegerReading) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"1", true, 1},
      {"-1", true, -1},
      {"+7", true, 7},
      {"0", true, 0},
      {"012", true, 12},
      {"  21", true, 21},
      {"0x15", true, 21},
      {"0X1f", true, 31},
      {"$ff", true, 255},
      {"x10", true, 16},
      {"X10", true, 16},
      {" 0x10", true, 16},
      {"0xFFFFFFFF", true, -1},
      {"0x80000000", true, INT32_MIN},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"0x100000000", false, 0},
      {"0x00000000001", true, 1},
      {"", false, 0},
      {"0x", false, 0},
      {"$", false, 0},
      {"-", false, 0},
      {"-0x10", false, 0},
      {"+$10", false, 0},
      {"21abc", false, 0},
      {"21 ", false, 0},
      {"0xg", false, 0},
      {"true", false, 0},
      {"ja", false, 0},
      {"1.5", false, 0},
  };
  for (const auto& c : cases) {
    // A value that no row expects, though the value is checked only on success.
    int32_t value = 12345;
    EXPECT_EQ(c.ok, ParseSettingInt(c.text, &value)) << "text: '" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(c.value, value) << "text: '" << c.text << "'";
    }
  }
}

class SettingsTest : public ::testing::Test {
 protected:
  // Opens the store from a file holding `text` (no file when `text` is null).
  void Open(const char* text) {
    // A null text writes nothing, so a test's first `Open(nullptr)` opens a missing file.
    if (text) WriteFile(file_, text);
    OpenSettings(file_);
  }
  std::string Saved() {
    SaveSettings();
    return ReadFile(file_);
  }

  TempDir dir_;
  testing::TestEnv env_;
  std::string file_ = dir_ / "SKELVARO.INI";
};

// Bools are read as integers: any nonzero number is true, while "true", "ja", 0 and a missing key
// are false. Reads without `SelectSection` find keys in STANDARD. `ReadSettingInt` falls back to
// 0, or to the given default, when the text does not parse.
TEST_F(SettingsTest, BoolAndIntegerReads) {
  Open(
      "[STANDARD]\r\nProgramDebug=true\r\nOn=0x1\r\nMinus=-1\r\nTwo=2\r\nHex=0x10\r\nZero=0\r\n"
      "Ja=ja\r\n[SERVER-SETTING-x]\r\nport=0x15\r\nbad=21abc\r\n");
  for (const char* key : {"On", "Minus", "Two", "Hex"}) EXPECT_TRUE(ReadSettingBool(key)) << key;
  for (const char* key : {"ProgramDebug", "Zero", "Ja", "Missing"}) {
    EXPECT_FALSE(ReadSettingBool(key)) << key;
  }
  SelectSection("SERVER-SETTING-x");
  EXPECT_EQ(21, ReadSettingInt("port"));
  EXPECT_EQ(0, ReadSettingInt("bad"));
  EXPECT_EQ(99, ReadSettingInt("bad", 99));
  EXPECT_EQ(99, ReadSettingInt("missing", 99));
}

// A save drops comments and lines before the first section, but keeps bare lines. A written key
// takes the writer's letter case and a trimmed form. New keys go to the end of their section and
// new sections to the end of the file. A section keeps the file's spelling ("folders" writes under
// [FOLDERS]), and every section ends with an empty line.
TEST_F(SettingsTest, SaveFormatByteForByte) {
  Open(
      "; comment\r\nbefore=section\r\n\r\n[STANDARD]\r\n  ProgramDebug =  1  \r\nbare line\r\n"
      "\r\n; dropped\r\n[FOLDERS]\r\ntmp_folder=/a/\r\n");
  WriteSetting("programdebug", "0");
  WriteSettingInt("Count", -42);
  SelectSection("NEW");
  WriteSetting("key", " spaced ");
  SelectSection("folders");
  WriteSetting("log_folder", "/b/");
  ResetSection();
  EXPECT_EQ(
      "[STANDARD]\r\nprogramdebug=0\r\nbare line\r\nCount=-42\r\n\r\n"
      "[FOLDERS]\r\ntmp_folder=/a/\r\nlog_folder=/b/\r\n\r\n"
      "[NEW]\r\nkey= spaced \r\n\r\n",
      Saved());
  // The store in memory keeps the blanks the caller wrote; a reload trims them.
  SelectSection("NEW");
  // The store in memory keeps the surrounding blanks; only parsing the saved file trims them.
  EXPECT_EQ(" spaced ", ReadSetting("key"));
  ResetSettingsState();
  OpenSettings(file_);
  SelectSection("NEW");
  EXPECT_EQ("spaced", ReadSetting("key"));
}

// The write goes into the last [Folders] and replaces its key under the new letter case, while the
// first section is left as it was.
TEST_F(SettingsTest, DuplicateSectionsAreBothKeptAndTheLastIsUsed) {
  Open("[FOLDERS]\r\ntmp_folder=/first/\r\n[Folders]\r\ntmp_folder=/second/\r\n");
  SelectSection("FOLDERS");
  EXPECT_EQ("/second/", ReadSetting("tmp_folder"));
  WriteSetting("TMP_folder", "/third/");
  WriteSetting("log_folder", "/log/");
  EXPECT_EQ(
      "[FOLDERS]\r\ntmp_folder=/first/\r\n\r\n[Folders]\r\nTMP_folder=/third/\r\n"
      "log_folder=/log/\r\n\r\n",
      Saved());
}

// A missing file reads as empty, and a missing key with no default gives "". Writes go to STANDARD
// by default.
TEST_F(SettingsTest, MissingFileGivesAnEmptyStoreAndTheFirstSaveCreatesIt) {
  Open(nullptr);
  EXPECT_EQ("x", ReadSetting("anything", "x"));
  EXPECT_EQ("", ReadSetting("anything"));
  SaveSettings();  // nothing written yet: no file
  EXPECT_FALSE(std::filesystem::exists(file_));
  WriteSetting("a", "b");
  EXPECT_EQ("[STANDARD]\r\na=b\r\n\r\n", Saved());
}

// With nothing to write, the save leaves the file as it was (same inode). A change gives a new
// file in its place (new inode).
TEST_F(SettingsTest, SaveLeavesAFileThatAlreadyHoldsTheSameText) {
  const auto inode = [this] {
    struct stat st {};
    ::stat(file_.c_str(), &st);
    return st.st_ino;
  };
  Open("[STANDARD]\r\na=b\r\n\r\n");
  const auto first = inode();
  SaveSettings();
  EXPECT_EQ(first, inode());  // not replaced
  WriteSetting("a", "c");
  EXPECT_EQ("[STANDARD]\r\na=c\r\n\r\n", Saved());
  EXPECT_NE(first, inode());
}

// A save replaces the file exactly when the writes change its text: a value the file holds
// already, under the key's own letter case and in the last section of its name, leaves the file
// as it is, comments and blanks included.
TEST_F(SettingsTest, SaveReplacesTheFileExactlyWhenTheWritesChangeItsText) {
  const auto inode = [this] {
    struct stat st {};
    ::stat(file_.c_str(), &st);
    return st.st_ino;
  };
  struct Write {
    const char* section;
    const char* key;
    const char* value;
  };
  const struct {
    const char* name;
    const char* file;
    std::vector<Write> writes;
    const char* saved;  // null: the file stays as it was
  } cases[] = {
      {"the same value", "[S]\r\n a = b \r\n; note\r\n", {{"s", "a", "b"}}, nullptr},
      {"the last write of a key counts",
       "[S]\r\na=b\r\n",
       {{"S", "a", "c"}, {"S", "a", "b"}},
       nullptr},
      {"the last occurrence of a key", "[S]\r\na=b\r\na=c\r\n", {{"S", "a", "c"}}, nullptr},
      {"another value", "[S]\r\na=b\r\na=c\r\n", {{"S", "a", "b"}}, "[S]\r\na=b\r\na=b\r\n\r\n"},
      {"the key in other letters", "[S]\r\nA=b\r\n", {{"S", "a", "b"}}, "[S]\r\na=b\r\n\r\n"},
      {"an empty value added", "[S]\r\na=b\r\n", {{"S", "c", ""}}, "[S]\r\na=b\r\nc=\r\n\r\n"},
      {"a new section",
       "[S]\r\na=b\r\n",
       {{"T", "a", "b"}},
       "[S]\r\na=b\r\n\r\n[T]\r\na=b\r\n\r\n"},
      {"only an earlier section holds it",
       "[S]\r\na=b\r\n[s]\r\n",
       {{"S", "a", "b"}},
       "[S]\r\na=b\r\n\r\n[s]\r\na=b\r\n\r\n"},
      {"one write of several changes",
       "[S]\r\na=1\r\nb=2\r\n",
       {{"S", "a", "1"}, {"S", "b", "3"}},
       "[S]\r\na=1\r\nb=3\r\n\r\n"},
  };
  for (const auto& c : cases) {
    Open(c.file);
    const auto before = inode();
    for (const Write& w : c.writes) {
      SelectSection(w.section);
      WriteSetting(w.key, w.value);
    }
    ResetSection();
    EXPECT_EQ(c.saved ? c.saved : c.file, Saved()) << c.name;
    // The inode must stay the same exactly when no new text is expected.
    EXPECT_EQ(c.saved == nullptr, before == inode()) << c.name;
  }
}

// Writes that give lines read from the file new texts, longer or shorter, more than once, and
// add lines and sections: every line around them keeps its own text, before a save and after.
TEST_F(SettingsTest, LinesAroundWrittenOnesKeepTheirTexts) {
  // The file mixes a byte order mark, CR, LF and CR LF line ends, and a last line with no line
  // end.
  Open(
      "\xEF\xBB\xBF; head\r\n[ A ]\r\n k1 = v1 \r\nbare line\r\n\tk2=v2\n[B]\rk3=\r\n;c\r\n"
      "k4 = x y \r\n[C]\r\nk5=5");
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } writes[] = {
      {"A", "k1", "a much longer value"},
      {"A", "k1", "s"},
      {"A", "k2", ""},
      {"A", "k9", "new"},
      {"A", "k9", "newer"},
      {"B", "k3", "three"},
      {"C", "k5", "five"},
      {"D", "k6", "6"},
      {"D", "k6", "six"},
  };
  // `SettingsStore->Write` takes its section as an argument and ignores the current one.
  for (const auto& w : writes) SettingsStore->Write(w.section, w.key, w.value);
  // Every key line is trimmed, and every line gets a CR LF end, even k4, which no write touched.
  // Comments are dropped, while the mark and the bare line stay.
  const std::string expected =
      "\xEF\xBB\xBF[A]\r\nk1=s\r\nbare line\r\nk2=\r\nk9=newer\r\n\r\n"
      "[B]\r\nk3=three\r\nk4=x y\r\n\r\n[C]\r\nk5=five\r\n\r\n[D]\r\nk6=six\r\n\r\n";
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } reads[] = {
      {"A", "k1", "s"},   {"A", "k2", ""},     {"A", "k9", "newer"}, {"B", "k3", "three"},
      {"B", "k4", "x y"}, {"C", "k5", "five"}, {"D", "k6", "six"},   {"A", "bare line", "<none>"},
  };
  // The second pass checks that saving the saved text again changes nothing, both in memory and in
  // the file.
  for (const bool saved : {false, true}) {
    // `Text()` gives what a save would write, before any save.
    EXPECT_EQ(expected, SettingsStore->Text()) << (saved ? "saved" : "in memory");
    for (const auto& r : reads) {
      EXPECT_EQ(r.value, SettingsStore->Read(r.section, r.key, "<none>"))
          << r.section << " " << r.key << (saved ? ", saved" : ", in memory");
    }
    EXPECT_EQ(expected, Saved());
  }
}

// Sections are cut to 63 bytes, and keys, values and defaults to 255 bytes. Because a key is cut
// before lookup, the 300-byte key and its first 255 bytes name the same entry.
TEST_F(SettingsTest, CutsTextsToTheirLengths) {
  Open(nullptr);
  SelectSection(std::string(70, 's'));
  EXPECT_EQ(std::string(63, 's'), CurrentSection);
  const std::string long_key(300, 'k');
  WriteSetting(long_key, std::string(300, 'v'));
  EXPECT_EQ(std::string(255, 'v'), ReadSetting(std::string(255, 'k')));
  EXPECT_EQ(std::string(255, 'v'), ReadSetting(long_key));
  EXPECT_EQ(std::string(255, 'd'), ReadSetting("missing", std::string(256, 'd')));
}

TEST_F(SettingsTest, FailedSaveRaisesCannotCreateFileAndKeepsTheOldFile) {
  Open("[STANDARD]\r\nkept=1\r\n");
  WriteSetting("new", "2");
  // With the file made read-only, the save must fail with this message and leave the old text.
  ASSERT_EQ(0, ::chmod(file_.c_str(), 0444));
  try {
    SaveSettings();
    FAIL() << "no error";
  } catch (const ESettingsFileError& error) {
    EXPECT_EQ("Cannot create file " + file_, error.what());
  }
  EXPECT_EQ("[STANDARD]\r\nkept=1\r\n", ReadFile(file_));

  DiscardSettings();
  // A folder that does not exist also fails the save.
  OpenSettings(dir_ / "no-such-folder/SKELVARO.INI");
  WriteSetting("new", "2");
  EXPECT_THROW(SaveSettings(), ESettingsFileError);
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    ++entries;
  }
  // The one entry is the original SKELVARO.INI.
  EXPECT_EQ(1, entries);
}

TEST_F(SettingsTest, SaveKeepsThePermissionBits) {
  Open("[STANDARD]\r\n");
  ASSERT_EQ(0, ::chmod(file_.c_str(), 0640));
  WriteSetting("a", "1");
  SaveSettings();
  struct stat st;
  ASSERT_EQ(0, ::stat(file_.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
}

// The link stays a link, and its target gets the new text.
TEST_F(SettingsTest, SaveThroughASymbolicLinkReplacesItsTarget) {
  WriteFile(dir_ / "real.ini", "[STANDARD]\r\n");
  std::filesystem::create_symlink(dir_ / "real.ini", file_);
  OpenSettings(file_);
  WriteSetting("a", "1");
  SaveSettings();
  EXPECT_TRUE(std::filesystem::is_symlink(file_));
  EXPECT_EQ("[STANDARD]\r\na=1\r\n\r\n", ReadFile(dir_ / "real.ini"));
}

// The failure surfaces as `ESettingsFileError`, and afterwards no store is open.
TEST_F(SettingsTest, UnreadableFileRaisesCannotOpenFile) {
  // Exists and opens, but every read fails, even for a user who may read anything.
  const std::string unreadable = "/proc/self/mem";
  try {
    OpenSettings(unreadable);
    FAIL() << "no error";
  } catch (const ESettingsFileError& error) {
    EXPECT_EQ("Cannot open file " + unreadable, error.what());
  }
  EXPECT_FALSE(SettingsOpen());
}

// Any CR, LF or NUL in a section, key or value is refused, as is '=' in a key or a key starting
// with ';' or with '[' after blanks. Each of these would read back as other lines or keys. Refused
// writes leave the store's text unchanged, so the save writes nothing.
TEST_F(SettingsTest, WritesThatWouldReadBackAsOtherLinesAreRefused) {
  using namespace std::string_literals;
  const std::string original = "[STANDARD]\r\na=1\r\n\r\n";
  Open(original.c_str());
  const struct {
    std::string section, key, value;
  } refused[] = {
      {"FOLDERS", "x\n[SERVER-SETTING-FTP]\nserver=evil.invalid\n[FOLDERS]\ny_folder", "/p/"},
      {"STANDARD", "a", "1\r\n[SERVER-SETTING-FTP]\r\nserver=evil.invalid"},
      {"STANDARD", "a", "1\r"},
      {"STANDARD", "a", "1\0b"s},
      {"STANDARD\n", "a", "1"},
      {"STANDARD\r", "a", "1"},
      {"STAN\0DARD"s, "a", "1"},
      {"STANDARD", "a=b", "1"},
      {"STANDARD", "a\r", "1"},
      {"STANDARD", "a\n", "1"},
      {"STANDARD", "a\0"s, "1"},
      {"STANDARD", "[x", "]"},
      {"STANDARD", " [x", "]"},
      {"STANDARD", ";a", "1"},
  };
  for (const auto& c : refused) {
    EXPECT_THROW(SettingsStore->Write(c.section, c.key, c.value), std::invalid_argument)
        << ::testing::PrintToString(c.section) << " " << ::testing::PrintToString(c.key) << " "
        << ::testing::PrintToString(c.value);
  }
  SelectSection("FOLDERS");
  // Writes through the current section are checked the same way.
  EXPECT_THROW(WriteSetting("x\n[S]\ny_folder", "/p/"), std::invalid_argument);
  ResetSection();
  EXPECT_EQ(original, SettingsStore->Text());
  SaveSettings();  // nothing was written
  EXPECT_EQ(original, ReadFile(file_));

  // Near misses are stored, and read back as a reload trims them.
  const struct {
    const char* section;
    const char* key;
    const char* value;
    const char* read_back;
  } kept[] = {
      {"S", "k", "a=b", "a=b"}, {"S", "k", "[x]", "[x]"}, {"S", "k]", "1", "1"},
      {"[S", "k", "1", "1"},    {"S]", "k", "1", "1"},    {"S", "k", "\t1 ;", "1 ;"},
      {"S", "k;", "1", "1"},    {"S", "k", "", ""},
  };
  for (const auto& c : kept) {
    // Each row starts from no file and a fresh state, so its read comes from its own save.
    ResetSettingsState();
    std::filesystem::remove(file_);
    OpenSettings(file_);
    SettingsStore->Write(c.section, c.key, c.value);
    SaveSettings();
    OpenSettings(file_);
    EXPECT_EQ(c.read_back, SettingsStore->Read(c.section, c.key, "<default>"))
        << c.section << " " << c.key << " " << c.value;
  }
}

// The mark is skipped only at the start of the file, so the first header is still found, and the
// save writes the mark back. In the second file the mark makes "[FOLDERS]" a bare line inside
// STANDARD, which is why d=4 lands after c=3.
TEST_F(SettingsTest, ByteOrderMarkIsSkippedAndKept) {
  const std::string bom = "\xEF\xBB\xBF";
  Open((bom + "[STANDARD]\r\na=1\r\n\r\n[FOLDERS]\r\ntmp_folder=/t/\r\n").c_str());
  EXPECT_EQ("1", ReadSetting("a"));
  WriteSetting("b", "2");
  EXPECT_EQ(bom + "[STANDARD]\r\na=1\r\nb=2\r\n\r\n[FOLDERS]\r\ntmp_folder=/t/\r\n\r\n", Saved());
  // Only at the start of the file is it a mark.
  Open("[STANDARD]\r\n\xEF\xBB\xBF[FOLDERS]\r\nc=3\r\n");
  WriteSetting("d", "4");
  EXPECT_EQ("[STANDARD]\r\n\xEF\xBB\xBF[FOLDERS]\r\nc=3\r\nd=4\r\n\r\n", Saved());
}

// No store is opened here, so reads, writes and saves raise `std::logic_error`.
TEST_F(SettingsTest, OperationsWithoutAnOpenStoreAreRefused) {
  EXPECT_THROW(ReadSetting("a"), std::logic_error);
  EXPECT_THROW(WriteSetting("a", "b"), std::logic_error);
  EXPECT_THROW(SaveSettings(), std::logic_error);
}

}  // namespace
}  // namespace duduved
