#include <algorithm>
#include <cerrno>
#include <cstddef>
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
#include "wordlist/clean.h"
#include "wordlist/sort.h"
#include "wordlist/text_line.h"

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

// Every way of sharing the work that the tests compare: the defaults, one thread, and two to four
// threads from the first byte on, whatever the machine.
const SortOptions kSharings[] = {{}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};

std::string Describe(const SortOptions& options) {
  return std::to_string(options.workers) + " workers from " +
         std::to_string(options.parallel_from) + " bytes";
}

class SortTest : public ::testing::Test {
 protected:
  void TearDown() override { SetWordListCodePage(CodePage::kCp1252); }

  // Sorts `input` and returns the output file's bytes.
  std::string Sort(const std::string& input, const SortOptions& options = {}) {
    WriteFile(list_, input);
    phases_.clear();
    SortWordList(
        list_, output_, [this](const std::string& p) { phases_.push_back(p); }, {}, options);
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
  for (const SortOptions& options : kSharings) {
    for (const auto& c : cases) {
      EXPECT_EQ(c.output, Sort(c.input, options)) << c.name << ", " << Describe(options);
    }
    EXPECT_EQ((std::vector<std::string>{"Leser inn fil ...", "Sorterer ...", "Skriver til fil ...",
                                        "Ferdig."}),
              phases_);
  }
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

// A list read and cleaned in parts still ends at a Ctrl-Z at the start of a line: the parts
// after it hold no words.
TEST_F(SortTest, ALargeListEndsAtACtrlZToo) {
  std::string before;
  std::string after;
  std::vector<std::string> words;
  for (int i = 0; words.size() < 150000; ++i) {
    words.push_back("w" + std::to_string(i));
    before += words.back() + "\r\n";
    after += "z" + std::to_string(i) + "\n";
  }
  for (const SortOptions& options : kSharings) {
    EXPECT_EQ(SortedLines(words), Sort(before + "\x1a" + after, options)) << Describe(options);
  }
}

TEST_F(SortTest, RunningTwiceGivesTheSameOutput) {
  const std::string input = "c\nb\na\nb\n";
  const std::string first = Sort(input);
  EXPECT_EQ(first, Sort(input));
  EXPECT_EQ("a\r\nb\r\nb\r\nc\r\n", first);
}

// The radix sort against a plain comparison sort, over words that share long prefixes, end
// inside each other's prefixes, repeat, and use every byte value but the line-end bytes.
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
  const std::string expected = SortedLines(words);
  for (const SortOptions& options : kSharings) {
    EXPECT_EQ(expected, Sort(input, options)) << Describe(options);
  }
}

// Lower-casing can make a UTF-8 word longer than the line it came from (Ⱥ, two bytes, becomes
// ⱥ, three): such words must still come out whole, in small lists and in large ones, however
// the list is shared among threads.
TEST_F(SortTest, Utf8WordsThatGrowWhenLowerCased) {
  SetWordListCodePage(CodePage::kUtf8);
  for (const SortOptions& options : kSharings) {
    EXPECT_EQ("a\r\nⱥ\r\nⱥb\r\n", Sort("ȺB\nȺ\na\n", options)) << Describe(options);
    EXPECT_EQ("ⱥⱥⱥ\r\n", Sort("ȺȺȺ", options)) << Describe(options);
    EXPECT_EQ("ⱥ\r\nⱥⱥ\r\n", Sort("ȺȺ\r\nȺ\r\n", options)) << Describe(options);
  }

  std::vector<std::string> words;
  std::string input;
  for (int i = 0; i < 150000; ++i) {
    const std::string word = (i % 3 == 0 ? "Ⱥ" : "w") + std::to_string(i % 977) + "Ⱥ";
    input += word + "\n";
    std::string lower = word;
    LowerInPlace(lower, CodePage::kUtf8);
    words.push_back(lower);
  }
  const std::string expected = SortedLines(words);
  for (const SortOptions& options : kSharings) {
    EXPECT_EQ(expected, Sort(input, options)) << Describe(options);
  }
}

// Random word lists made to meet the line and cleaning rules: "/", CR, LF, Ctrl-Z (`ctrl_z` is
// its chance per piece), capitals of Windows-1252, UTF-8 that grows or shrinks when lower-cased,
// malformed UTF-8, any byte at all, and now and then a line of more than 255 bytes.
std::string RandomWordList(std::mt19937& random, size_t pieces, double ctrl_z) {
  static const std::vector<std::string> kPieces = {
      "a",
      "e",
      "B",
      "E",
      "Z",
      "0",
      "1",
      "9",
      " ",
      "-",
      "/",
      "//",
      "\r",
      "\n",
      "\n",
      "\n",
      "\r\n",
      "\r\n",
      "\xC6",
      "\xD8",
      "\xC5",
      "\xE6",
      "\x8A",
      "\x9F",
      "\xD7",
      "\xDF",
      "\xFF",
      "Æ",
      "Ø",
      "å",
      "Ⱥ",
      "ẞ",
      "İ",
      "\xF0\x90\x90\x80",
      "\xF0\x9F\x98\x80",  // valid UTF-8
      "\xC3",
      "\x80",
      "\xBA",
      "\xE2\x82",
      "\xED\xA0\x80",
      "\xC0\xAF",
      "\xF8\x88\x80\x80\x80"  // malformed
  };
  static const std::vector<std::string> kLongLinePieces = {"x", "Y", "Ⱥ", "\xC6", "\xC8"};
  std::uniform_real_distribution<double> chance(0, 1);
  std::string bytes;
  for (size_t i = 0; i < pieces; ++i) {
    const double r = chance(random);
    if (r < ctrl_z) {
      bytes += kEndOfInput;
    } else if (r < ctrl_z + 0.003) {
      const size_t end = bytes.size() + 250 + random() % 100;
      while (bytes.size() < end) bytes += kLongLinePieces[random() % kLongLinePieces.size()];
    } else if (r < ctrl_z + 0.02) {
      bytes += static_cast<char>(random() % 256);
    } else {
      bytes += kPieces[random() % kPieces.size()];
    }
  }
  return bytes;
}

// The sorted copy by its definition: the lines as ReadTextLine gives them, each cleaned as the
// conversion cleans it, the empty ones dropped, the rest cut to 255 bytes, in byte-value order,
// each followed by CR LF.
std::string SortByDefinition(const std::string& word_list, CodePage code_page, size_t buffer_size) {
  TextFile file(buffer_size);
  EXPECT_EQ(0, file.Open(word_list, File::Mode::kRead));
  TextLineReader reader(file);
  std::vector<std::string> words;
  std::string line;
  std::string word;
  while (reader.ReadTextLine(line)) {
    CleanWord(line, code_page, word);
    if (!word.empty()) words.push_back(word.substr(0, 255));
  }
  return SortedLines(words);
}

TEST_F(SortTest, AgreesWithTheLineReaderAndTheCleaningOnRandomLists) {
  std::mt19937 random(20261213);
  const size_t sizes[] = {0, 1, 3, 20, 200, 2000, 30000};
  const double ctrl_z_chances[] = {0, 0.0003, 0.01};
  for (const CodePage code_page : {CodePage::kCp1252, CodePage::kUtf8}) {
    SetWordListCodePage(code_page);
    for (const size_t pieces : sizes) {
      for (const double ctrl_z : ctrl_z_chances) {
        const std::string input = RandomWordList(random, pieces, ctrl_z);
        WriteFile(list_, input);
        const std::string expected =
            SortByDefinition(list_, code_page, 7 + random() % (size_t{1} << 12));
        for (const SortOptions& options : kSharings) {
          const std::string output = Sort(input, options);
          const auto difference =
              std::mismatch(expected.begin(), expected.end(), output.begin(), output.end());
          EXPECT_TRUE(expected == output)
              << "code page " << static_cast<int>(code_page) << ", " << pieces << " pieces, "
              << "Ctrl-Z chance " << ctrl_z << ", " << Describe(options)
              << ": first difference at byte " << (difference.first - expected.begin()) << " of "
              << expected.size() << " (output " << output.size() << " bytes)";
        }
      }
    }
  }
}

// Only the first 255 bytes of a long UTF-8 word are lower-cased, yet they must be those of the
// whole word lower-cased: the letters before the cut may grow (Ⱥ 2 bytes to ⱥ 3) or shrink (ẞ 3
// to 2, İ 2 to 1, the Kelvin sign 3 to 1), and the cut may fall inside a sequence, a malformed
// one too. Each line starts with an ASCII run of 240 to 263 bytes, so that the cut meets every
// position of the letters behind it.
TEST_F(SortTest, LongUtf8LinesKeepTheFirstBytesOfTheirWholeLowerCasing) {
  SetWordListCodePage(CodePage::kUtf8);
  const std::vector<std::string> pieces = {"a",
                                           "Q",
                                           "Æ",
                                           "Ⱥ",
                                           "ẞ",
                                           "İ",
                                           "\xE2\x84\xAA",
                                           "\xF0\x9F\x98\x80",
                                           "\xC3",
                                           "\x80",
                                           "\xE2\x82",
                                           "\xED\xA0\x80",
                                           "\xF8\x88\x80\x80\x80",
                                           "/"};
  std::mt19937 random(20261215);
  std::string input;
  for (int i = 0; i < 3000; ++i) {
    std::string line(240 + i % 24, i % 2 == 0 ? 'a' : 'B');
    // Mostly one kind of letter, so that long runs of growing or shrinking letters come about.
    const std::string& main_piece = pieces[random() % (pieces.size() - 1)];
    const size_t length = 256 + random() % 1500;
    while (line.size() < length) {
      line += random() % 4 == 0 ? pieces[random() % pieces.size()] : main_piece;
    }
    input += line + (i % 3 == 0 ? "\r\n" : "\n");
  }
  WriteFile(list_, input);
  const std::string expected = SortByDefinition(list_, CodePage::kUtf8, size_t{1} << 16);
  for (const SortOptions& options : kSharings) {
    EXPECT_TRUE(expected == Sort(input, options)) << Describe(options);
  }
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
