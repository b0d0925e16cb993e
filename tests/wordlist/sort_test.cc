#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/fileutil.h"
#include "platform/codepage.h"
#include "platform/file_identity.h"
#include "platform/inout_error.h"
#include "support/test_env.h"
#include "wordlist/sort.h"

namespace duduved {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The expected output for a list of cleaned words: byte-value order, CR LF after each.
std::string SortedLines(std::vector<std::string> words) {
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  std::string lines;
  for (const std::string& w : words) lines += w + "\r\n";
  return lines;
}

class SortTest : public ::testing::Test {
 protected:
  void TearDown() override { SetWordListCodePage(CodePage::kCp1252); }

  // Sorts `input` and returns the output file's bytes.
  std::string Sort(const std::string& input) {
    WriteFile(list_, input);
    phases_.clear();
    SortWordList(list_, output_, [this](const std::string& p) { phases_.push_back(p); });
    return ReadFile(output_);
  }

  TempDir dir_;
  testing::TestEnv env_;
  const std::string list_ = dir_ / "ord.dic";
  const std::string output_ = dir_ / "ord.txt";
  std::vector<std::string> phases_;
};

TEST_F(SortTest, ByteValueOrder) {
  const struct {
    const char* name;
    std::string input, output;
  } cases[] = {
      {"duplicates side by side, Norwegian letters last", "Banan\neple/ABC\nbanan\n\xC6re\n",
       "banan\r\nbanan\r\neple\r\n\xE6re\r\n"},
      {"digits before letters", "2a\na\n10\n", "10\r\n2a\r\na\r\n"},
      {"a leading part first", "abd\nabc\nab\n", "ab\r\nabc\r\nabd\r\n"},
      {"å æ ø after z, dash before digits", "\xF8\n\xE6\n\xE5\nz\n1\n-\n",
       "-\r\n1\r\nz\r\n\xE5\r\n\xE6\r\n\xF8\r\n"},
      {"empty lines and empty entries vanish", "\n/A\n\r\n", ""},
      {"empty list", "", ""},
      {"Ctrl-Z ends the input",
       "b\na\n\x1a"
       "0\n",
       "a\r\nb\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.output, Sort(c.input)) << c.name;
  EXPECT_EQ((std::vector<std::string>{"Leser inn fil ...", "Sorterer ...", "Skriver til fil ...",
                                      "Ferdig."}),
            phases_);
}

TEST_F(SortTest, WordsAreCutTo255Bytes) {
  const std::string word(300, 'x');
  EXPECT_EQ(std::string(255, 'x') + "\r\n" + std::string(255, 'x') + "\r\n",
            Sort(word + "\n" + std::string(255, 'x') + "y\n"));
}

TEST_F(SortTest, Utf8WordListsAreLowerCasedByCodePoint) {
  SetWordListCodePage(CodePage::kUtf8);
  EXPECT_EQ("ål\r\nære\r\nøl\r\n", Sort("ØL\nÆRE/x\nÅl\n"));  // UTF-8 byte order
}

// A list large enough to be read and cleaned in two halves still ends at a Ctrl-Z at the start of
// a line, wherever that falls.
TEST_F(SortTest, ALargeListEndsAtACtrlZToo) {
  std::string before;
  std::vector<std::string> words;
  for (int i = 0; words.size() < 150000; ++i) {
    words.push_back("w" + std::to_string(i));
    before += words.back() + "\r\n";
  }
  ASSERT_GT(before.size(), size_t{1} << 20);
  EXPECT_EQ(SortedLines(words), Sort(before + "\x1a"
                                              "zzz\nyyy\n"));
}

TEST_F(SortTest, RunningTwiceGivesTheSameOutput) {
  const std::string input = "c\nb\na\nb\n";
  const std::string first = Sort(input);
  EXPECT_EQ(first, Sort(input));
  EXPECT_EQ("a\r\nb\r\nb\r\nc\r\n", first);
}

// The radix sort against a plain comparison sort, over words that share long prefixes, end
// inside each other's prefixes, repeat, and use every byte value but the line-end bytes. The list
// is large enough to be read and sorted by two workers.
TEST_F(SortTest, AgreesWithAComparisonSortOnManyWords) {
  std::mt19937 random(20261212);
  const std::vector<std::string> stems = {"", "a", "ab", "abc", "\xE5", "sammen", "x", "\x80"};
  std::vector<std::string> words;
  std::string input;
  for (int i = 0; i < 200000; ++i) {
    std::string word = stems[random() % stems.size()];
    const int extra = static_cast<int>(random() % 12);
    for (int k = 0; k < extra; ++k) {
      unsigned char c;
      do c = static_cast<unsigned char>(random() % 256);
      while (c == '\n' || c == '\r' || c == '/' || (c >= 'A' && c <= 'Z') || c >= 0xC0 ||
             c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9F || (k == 0 && c == 0x1A));
      word.push_back(static_cast<char>(c));
    }
    if (word.empty()) continue;
    words.push_back(word);
    input += word + "\n";
  }
  ASSERT_GT(input.size(), size_t{1} << 20);
  EXPECT_EQ(SortedLines(words), Sort(input));
}

// Lower-casing can make a UTF-8 word longer than the line it came from (Ⱥ, two bytes, becomes
// ⱥ, three): such words must still come out whole, in small lists and in large ones.
TEST_F(SortTest, Utf8WordsThatGrowWhenLowerCased) {
  SetWordListCodePage(CodePage::kUtf8);
  EXPECT_EQ("a\r\nⱥ\r\nⱥb\r\n", Sort("ȺB\nȺ\na\n"));
  EXPECT_EQ("ⱥⱥⱥ\r\n", Sort("ȺȺȺ"));

  std::vector<std::string> words;
  std::string input;
  for (int i = 0; i < 150000; ++i) {
    const std::string word = (i % 3 == 0 ? "Ⱥ" : "w") + std::to_string(i % 977) + "Ⱥ";
    input += word + "\n";
    std::string lower = word;
    LowerInPlace(lower, CodePage::kUtf8);
    words.push_back(lower);
  }
  ASSERT_GT(input.size(), size_t{1} << 20);
  EXPECT_EQ(SortedLines(words), Sort(input));
}

TEST_F(SortTest, MissingWordListEndsInTheReadingPhaseAndLeavesTheOutput) {
  WriteFile(output_, "old");
  try {
    SortWordList(dir_ / "missing.dic", output_,
                 [this](const std::string& p) { phases_.push_back(p); });
    ADD_FAILURE() << "no in/out error";
  } catch (const EInOutError& error) {
    EXPECT_EQ(2, error.Code());
    EXPECT_EQ("File not found", std::string(error.what()));
  }
  EXPECT_EQ((std::vector<std::string>{"Leser inn fil ..."}), phases_);
  EXPECT_EQ("old", ReadFile(output_));
}

// An output that cannot be made ends the run before the list is read; a failing write ends it
// in the writing phase. Either way the old output stays whole and no temporary file is left.
TEST_F(SortTest, OutputErrorsLeaveTheOldOutput) {
  std::string input;
  for (int i = 0; i < 150000; ++i) input += "w" + std::to_string(150000 - i) + "\n";
  WriteFile(list_, input);
  const struct {
    const char* name;
    std::string output;
    int64_t failing_write;  // 0: none; else it fails with ENOSPC
    int code;
    std::string last_phase;
    bool read;  // the list was read
  } cases[] = {
      {"missing folder", dir_ / "no/such/ord.txt", 0, 2, kPhaseReading, false},
      {"a folder as the output", dir_.Path(), 0, 5, kPhaseReading, false},
      {"full device", "/dev/full", 0, 101, kPhaseWriting, true},
      {"the second write fails", output_, 2, 101, kPhaseWriting, true},
      {"a late write fails", output_, 5, 101, kPhaseWriting, true},
  };
  for (const bool named : {false, true}) {
    env_.unnamed_creation_error = named ? EOPNOTSUPP : 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (named ? ", named temporary" : ""));
      WriteFile(output_, "old");
      phases_.clear();
      bool read = false;
      env_.FailWrite(c.failing_write, ENOSPC);
      try {
        SortWordList(
            list_, c.output, [this](const std::string& p) { phases_.push_back(p); },
            [&](int64_t, int64_t) { read = true; });
        ADD_FAILURE() << "no in/out error";
      } catch (const EInOutError& error) {
        EXPECT_EQ(c.code, error.Code());
      }
      env_.FailWrite(0, 0);
      EXPECT_EQ(c.last_phase, phases_.back());
      EXPECT_EQ(c.read, read);
      EXPECT_EQ("old", ReadFile(output_));
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      EXPECT_EQ((std::vector<std::string>{"ord.dic", "ord.txt"}), names);
    }
  }
}

TEST_F(SortTest, NamesOfOneFileAreRefused) {
  const std::string liste = dir_ / "liste.txt";
  WriteFile(liste, "b\na\n");
  WriteFile(list_, "b\na\n");
  std::filesystem::create_hard_link(list_, dir_ / "hard.txt");
  std::filesystem::create_symlink("ord.dic", dir_ / "sym.txt");
  const struct {
    std::string list, output;
  } cases[] = {
      {liste, ReplaceExtension(liste, "txt")},  // the name derived from a list named .txt
      {list_, list_},
      {list_, dir_ / "hard.txt"},
      {list_, dir_ / "sym.txt"},
  };
  for (const auto& c : cases) {
    phases_.clear();
    try {
      SortWordList(c.list, c.output, [this](const std::string& p) { phases_.push_back(p); });
      ADD_FAILURE() << "not refused: " << c.output;
    } catch (const EInOutError& error) {
      EXPECT_EQ(kErrorSameFile, error.Code());
      EXPECT_EQ("Ordlisten og den sorterte filen er samme fil: " + c.list + " og " + c.output,
                std::string(error.what()));
    }
    EXPECT_TRUE(phases_.empty()) << c.output;
    EXPECT_EQ("b\na\n", ReadFile(c.list));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "sym.txt"));
  }
}

}  // namespace
}  // namespace duduved
