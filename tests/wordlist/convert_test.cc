/*
 * Tests ConvertWordList, which reads a word list and writes two outputs: a corrected file of
 * cleaned words, each ending in CR LF, and a record file of fixed-size records. It also reports
 * statistics, and passes each new longest word to a callback. ConvertTest gives every test its own
 * temporary folder and a fresh process environment. Convert writes the input as the list file and
 * runs the conversion, and Corrected and Records read the outputs back. Table cases cover the
 * cleaning rules, refusals and file errors. ConvertByTheRules is a line-by-line model that random
 * lists must match in output bytes, statistics and the RecordBuffer left afterwards.
 */
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/fileutil.h"
#include "platform/codepage.h"
#include "platform/file_identity.h"
#include "platform/inout_error.h"
#include "support/test_env.h"
#include "wordlist/convert.h"

namespace duduved {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

// One record as the file holds it, from its visible parts and the bytes behind the word.
std::string Record(const std::string& word, const std::string& rest, uint32_t number) {
  // Layout of a record: a length byte, then the word and whatever bytes lie behind it, cut or
  // zero-padded to 40 bytes, then the number as 4 little-endian bytes. So the word area holds at
  // most 39 bytes, and Record("hus", "", 1) is 0x03, "hus", 36 zeros, then 01 00 00 00.
  std::string r(1, static_cast<char>(word.size()));
  r += word + rest;
  r.resize(40, '\0');
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
  return r;
}

// The number of files this process has open.
size_t OpenFileCount() {
  // The iterator may itself hold a descriptor while counting, but it does so on every call, so
  // only comparisons between calls mean anything.
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

// Every file of a folder (links as the text they hold) with its bytes.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  // The sorted map makes two snapshots compare equal whatever order the directory yields. A link
  // is recorded by its target rather than followed, so a replaced link shows up even when the file
  // it points to is unchanged.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                                     : ReadFile(entry.path().string());
  }
  return files;
}

// Each test runs as in a fresh process, in a folder of its own, with boxes recorded.
class ConvertTest : public ::testing::Test {
 protected:
  // The callback collects every reported longest word in the order the conversion reports them.
  ConversionResult Convert(const std::string& input) {
    WriteFile(list_, input);
    return ConvertWordList(list_, corrected_, records_,
                           [this](const std::string& w) { longest_words_.push_back(w); });
  }
  std::string Corrected() const { return ReadFile(corrected_); }
  std::string Records() const { return ReadFile(records_); }

  TempDir dir_;
  TestEnv env_;  // a fresh process: counters 0, code page 1252
  // Members initialise in declaration order, so dir_ already exists when these paths are built
  // from it.
  const std::string list_ = dir_ / "ord.dic";
  const std::string corrected_ = dir_ / "ord.txt";
  const std::string records_ = dir_ / "ord.rdb";
  std::vector<std::string> longest_words_;
};

TEST_F(ConvertTest, CleaningAndDroppingRules) {
  const struct {
    const char* name;
    std::string input;
    std::string corrected;
    TConversionStats stats;  // NonEmptyLines, WrittenWords, LongestLine, LongestWord, RecordCount
  } cases[] = {
      {"empty list", "", "", {0, 0, 0, 0, 0}},
      {"case folds to one word", "Hus/ABC\nhus\nHUS/x\n", "hus\r\n", {3, 1, 7, 3, 1}},
      {"digit word sets the previous word", "abc\n1abc\nabc\n", "abc\r\nabc\r\n", {3, 2, 4, 4, 2}},
      {"0 is no excluded digit", "0abc\n9abc\n", "0abc\r\n", {2, 1, 4, 4, 1}},
      {"an empty line keeps the previous word", "abc\n\nabc\n", "abc\r\n", {2, 1, 3, 3, 1}},
      {"trailing blank makes another word", "abc \nabc\n", "abc \r\nabc\r\n", {2, 2, 4, 4, 2}},
      {"later repeats are written again", "a\nb\na\n", "a\r\nb\r\na\r\n", {3, 3, 1, 1, 3}},
      {"CR LF, LF and a missing last end agree",
       "Ab\r\ncd\r\nef",
       "ab\r\ncd\r\nef\r\n",
       {3, 3, 2, 2, 3}},
      {"Ctrl-Z at line start ends the input",
       "ab\n\x1a"
       "cd\nef\n",
       "ab\r\n",
       {1, 1, 2, 2, 1}},
      {"an empty entry is not written and empties the previous word",
       "abc\n/XY\nabc\n",
       "abc\r\nabc\r\n",
       {3, 2, 3, 3, 2}},
      {"Norwegian capitals", "\xC6RE\n\xE6re/A\n", "\xE6re\r\n", {2, 1, 5, 3, 1}},
  };
  // Without the reset, the previous word and counters of one case would carry into the next, and
  // every case expects statistics counted from zero. For example, in "case folds to one word" the
  // three lines all fold to "hus", so only the first is written: the longest line is 7 for
  // "Hus/ABC", and the longest word is 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWordListState();
    const ConversionResult result = Convert(c.input);
    ASSERT_TRUE(result.began);
    EXPECT_EQ(c.corrected, Corrected());
    EXPECT_EQ(c.stats.NonEmptyLines, result.stats.NonEmptyLines);
    EXPECT_EQ(c.stats.WrittenWords, result.stats.WrittenWords);
    EXPECT_EQ(c.stats.LongestLine, result.stats.LongestLine);
    EXPECT_EQ(c.stats.LongestWord, result.stats.LongestWord);
    EXPECT_EQ(c.stats.RecordCount, result.stats.RecordCount);
    // The global ConversionStats must agree with the statistics returned in the result.
    EXPECT_EQ(c.stats.WrittenWords, ConversionStats.WrittenWords);
    // Each written word adds exactly one record, so the file size is RecordCount times
    // kRecordSize.
    EXPECT_EQ(static_cast<size_t>(c.stats.RecordCount) * kRecordSize, Records().size());
  }
  EXPECT_TRUE(env_.message_boxes.empty());
}

// In a fresh process the record buffer holds no earlier bytes, so only zeros follow the word.
TEST_F(ConvertTest, RecordBytesOfAFreshProcess) {
  Convert("hus\n");
  EXPECT_EQ(Record("hus", "", 1), Records());
  EXPECT_EQ(std::string("\x03hus") + std::string(36, '\0') + std::string("\x01\0\0\0", 4),
            Records());
}

TEST_F(ConvertTest, BytesOfLongerWordsStayBehindShorterOnesAcrossRuns) {
  Convert("huset\nhus\n");
  // The buffer is not cleared between words, so "hus" written after "huset" keeps "et" behind it.
  EXPECT_EQ(Record("huset", "", 1) + Record("hus", "et", 2), Records());

  // A second run starts with fresh counters and previous word, but the same record buffer.
  const ConversionResult second = Convert("hus\na\n");
  EXPECT_EQ(2, second.stats.WrittenWords);
  // "hus" rewrites the same bytes and keeps "et". Then "a" covers only the 'h', which leaves
  // "uset" behind it.
  EXPECT_EQ(Record("hus", "et", 1) + Record("a", "uset", 2), Records());
}

TEST_F(ConvertTest, LongWordsAreWholeInTheCorrectedFileAndCutInTheRecord) {
  const std::string word(50, 'w');
  const ConversionResult result = Convert("ab\n" + word + "/FLAG\nabc\n");
  // The corrected file keeps all 50 bytes of the long word.
  EXPECT_EQ("ab\r\n" + word + "\r\nabc\r\n", Corrected());
  EXPECT_EQ(50, result.stats.LongestWord);
  // The longest line is 55: the 50-byte word plus the 5 bytes of "/FLAG".
  EXPECT_EQ(55, result.stats.LongestLine);
  const std::string records = Records();
  ASSERT_EQ(3 * kRecordSize, records.size());
  // The record keeps only the first 39 bytes, and its length byte says 39, not 50.
  EXPECT_EQ(Record(std::string(39, 'w'), "", 2), records.substr(kRecordSize, kRecordSize));
  // "abc" covers 3 of the 39 'w's left in the buffer, so 36 remain behind it.
  EXPECT_EQ(Record("abc", std::string(36, 'w'), 3), records.substr(2 * kRecordSize));
  // "abc" is not reported, because 3 is not longer than the 50 already seen.
  EXPECT_EQ((std::vector<std::string>{"ab", word}), longest_words_);
}

TEST_F(ConvertTest, LongestWordIsReportedAlsoForWordsThatAreNotWritten) {
  // "123456" begins with a digit and is not written, yet it still counts as the longest word.
  Convert("ab\n123456\nab\n");
  EXPECT_EQ((std::vector<std::string>{"ab", "123456"}), longest_words_);
}

TEST_F(ConvertTest, Utf8WordListsLowerCaseByCodePoint) {
  // Under UTF-8, lower-casing works per code point, so the multi-byte capitals fold onto the
  // lower-case word and both lines become one entry.
  SetWordListCodePage(CodePage::kUtf8);
  const ConversionResult result = Convert("ÆRE\nære\nØL/X\n");
  EXPECT_EQ("ære\r\nøl\r\n", Corrected());
  EXPECT_EQ(2, result.stats.WrittenWords);
}

TEST_F(ConvertTest, MissingWordListDoesNotBegin) {
  Convert("abc\n");  // a finished run whose counters must survive
  WriteFile(corrected_, "old corrected");
  WriteFile(records_, "old records");
  const std::string missing = dir_ / "missing.dic";

  const ConversionResult result = ConvertWordList(missing, corrected_, records_);
  EXPECT_FALSE(result.began);
  // The failure is shown in a message box with the system error number in parentheses; nothing is
  // thrown.
  EXPECT_EQ((std::vector<std::string>{"Feil under åpning av " + missing + "  (2)"}),
            env_.MessageTexts());
  // A run that never began leaves the counters of the earlier run untouched.
  EXPECT_EQ(1, ConversionStats.WrittenWords);
  EXPECT_EQ("old corrected", Corrected());
  EXPECT_EQ("old records", Records());
}

TEST_F(ConvertTest, CorrectedFileThatCannotBeCreatedDoesNotBegin) {
  WriteFile(list_, "abc\n");
  WriteFile(records_, "old records");
  const std::string corrected = dir_ / "no/such/folder/ord.txt";
  const ConversionResult result = ConvertWordList(list_, corrected, records_);
  EXPECT_FALSE(result.began);
  EXPECT_EQ((std::vector<std::string>{"Feil under oppretting av ny fil: " + corrected + "  (2)"}),
            env_.MessageTexts());
  EXPECT_EQ("old records", Records());
  // No line was read before the refusal, so the counters stay at the fresh process's zero.
  EXPECT_EQ(0, ConversionStats.NonEmptyLines);
}

TEST_F(ConvertTest, OtherFileErrorsEndTheRunAsInOutErrors) {
  const struct {
    const char* name;
    std::string corrected, records;
    int code;
    std::string message;
  } cases[] = {
      {"record file in a missing folder", dir_ / "ord.txt", dir_ / "no/ord.rdb", 2,
       "File not found"},
      {"full disk under the corrected file", "/dev/full", dir_ / "ord.rdb", 101, "Disk full"},
      {"full disk under the record file", dir_ / "ord.txt", "/dev/full", 101, "Disk full"},
  };
  WriteFile(list_, "abc\nabd\n");
  // The baseline is taken once, so every case must return to the same descriptor count even though
  // each leaves through an exception.
  const size_t open_files = OpenFileCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ConvertWordList(list_, c.corrected, c.records);
      ADD_FAILURE() << "no in/out error";
    } catch (const EInOutError& error) {
      EXPECT_EQ(c.code, error.Code());
      EXPECT_EQ(c.message, error.what());
    }
    EXPECT_EQ(open_files, OpenFileCount()) << "every file the run opened is closed";
  }
  EXPECT_TRUE(env_.message_boxes.empty());
}

// No output is the word list or the other output, whatever names stand for one file; the run is
// refused before any file is touched.
TEST_F(ConvertTest, NamesOfOneFileAreRefused) {
  Convert("hus\n");  // a finished run whose counters must survive
  for (const char* name : {"liste.txt", "a.lst", "b.lst", "c.lst", "d.lst", "e.lst"}) {
    // Each list ends with its own name, so every file's contents differ and any overwrite shows in
    // the folder snapshot.
    WriteFile(dir_ / name, std::string("Hus\r\nbil/AB\r\n") + name);
  }
  WriteFile(dir_ / "c.out", "old output");
  // A hard link and a symbolic link give the same file a second name, so the refusal has to
  // compare file identity, not names.
  std::filesystem::create_hard_link(dir_ / "d.lst", dir_ / "hard.txt");
  std::filesystem::create_symlink("e.lst", dir_ / "sym.rdb");
  const std::string liste = dir_ / "liste.txt";
  const struct {
    const char* name;
    std::string list, corrected, records, message;
  } cases[] = {
      {"names derived from a list named .txt", liste, ReplaceExtension(liste, "txt"),
       ReplaceExtension(liste, "rdb"),
       "Ordlisten og korrigert fil er samme fil: " + liste + " og " + liste},
      {"the corrected file named as the list", dir_ / "a.lst", dir_ / "a.lst", dir_ / "a.rdb",
       "Ordlisten og korrigert fil er samme fil: " + dir_ / "a.lst" + " og " + dir_ / "a.lst"},
      {"the record file named as the list", dir_ / "b.lst", dir_ / "b.txt", dir_ / "b.lst",
       "Ordlisten og recordfilen er samme fil: " + dir_ / "b.lst" + " og " + dir_ / "b.lst"},
      {"both outputs one file", dir_ / "c.lst", dir_ / "c.out", dir_ / "c.out",
       "Korrigert fil og recordfilen er samme fil: " + dir_ / "c.out" + " og " + dir_ / "c.out"},
      {"both outputs one new file", dir_ / "c.lst", dir_ / "n.out", dir_ / "./n.out",
       "Korrigert fil og recordfilen er samme fil: " + dir_ / "n.out" + " og " + dir_ / "./n.out"},
      {"a hard link to the list", dir_ / "d.lst", dir_ / "hard.txt", dir_ / "d.rdb",
       "Ordlisten og korrigert fil er samme fil: " + dir_ / "d.lst" + " og " + dir_ / "hard.txt"},
      {"a symbolic link to the list", dir_ / "e.lst", dir_ / "e.txt", dir_ / "sym.rdb",
       "Ordlisten og recordfilen er samme fil: " + dir_ / "e.lst" + " og " + dir_ / "sym.rdb"},
  };
  // The snapshot is taken after all files exist, so each refused case must leave the folder byte
  // for byte as it was.
  const auto before = FolderContents(dir_.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ConvertWordList(c.list, c.corrected, c.records);
      ADD_FAILURE() << "not refused";
    } catch (const EInOutError& error) {
      EXPECT_EQ(kErrorSameFile, error.Code());
      EXPECT_EQ(c.message, error.what());
    }
    EXPECT_EQ(before, FolderContents(dir_.Path()));
    // This stays at the 1 counted by the "hus" run at the start of the test.
    EXPECT_EQ(1, ConversionStats.NonEmptyLines);
  }
  EXPECT_TRUE(env_.message_boxes.empty());
}

// The old outputs stay as they are while the run goes on; the new ones take their place at its
// end.
TEST_F(ConvertTest, OutputsAreReplacedAtTheEndOfTheRun) {
  WriteFile(corrected_, "old corrected");
  WriteFile(records_, "old records");
  std::vector<std::string> seen;
  WriteFile(list_, "a\nbb\nccc\n");
  ConvertWordList(list_, corrected_, records_,
                  [&](const std::string&) { seen.push_back(Corrected() + "|" + Records()); });
  EXPECT_EQ(std::vector<std::string>(3, "old corrected|old records"), seen);
  EXPECT_EQ("a\r\nbb\r\nccc\r\n", Corrected());
  EXPECT_EQ(3 * kRecordSize, Records().size());
}

// A run that a file error ends leaves both old outputs whole and no temporary file, with either
// kind of temporary file, and tells the error as before.
TEST_F(ConvertTest, AFailedRunLeavesTheOldOutputsAndNoTemporaryFile) {
  std::string input;
  // With 100000 lines the outputs need many writes, so a write after the first few can be made to
  // fail.
  for (int i = 0; i < 100000; ++i) input += "w" + std::to_string(i) + "\n";
  WriteFile(list_, input);
  const struct {
    const char* name;
    std::string records;
    int64_t failing_write;  // 0: none
    int fault;              // the errno of the failing write
    int code;
    std::string message;
  } cases[] = {
      {"the first write fails", records_, 1, ENOSPC, 101, "Disk full"},
      {"a write in the middle fails", records_, 4, ENOSPC, 101, "Disk full"},
      {"the system refuses a write", records_, 2, EBUSY, 32, "I/O error 32"},
      {"record file in a missing folder", dir_ / "no/ord.rdb", 0, 0, 2, "File not found"},
  };
  for (const bool named : {false, true}) {
    // EOPNOTSUPP makes creating an unnamed temporary file fail, so the conversion has to use a
    // named one; with 0 the unnamed kind is used.
    env_.unnamed_creation_error = named ? EOPNOTSUPP : 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (named ? ", named temporary" : ""));
      WriteFile(corrected_, "old corrected");
      WriteFile(records_, "old records");
      env_.FailWrite(c.failing_write, c.fault);
      try {
        ConvertWordList(list_, corrected_, c.records);
        ADD_FAILURE() << "no in/out error";
      } catch (const EInOutError& error) {
        EXPECT_EQ(c.code, error.Code());
        EXPECT_EQ(c.message, error.what());
      }
      // The injected fault is cleared before the snapshot and before the next case rewrites the
      // old outputs.
      env_.FailWrite(0, 0);
      // Exactly the three original files must remain: the old outputs whole and no temporary file
      // left behind.
      EXPECT_EQ((std::map<std::string, std::string>{
                    {"ord.dic", input}, {"ord.txt", "old corrected"}, {"ord.rdb", "old records"}}),
                FolderContents(dir_.Path()));
    }
  }
  EXPECT_TRUE(env_.message_boxes.empty());
}

TEST_F(ConvertTest, ManyLinesAcrossBufferRefills) {
  std::string input;
  std::string expected;
  // Every word contains i, so no two neighbouring lines repeat and every line is written. Odd
  // lines carry flags and CR LF, and even lines end in a bare LF.
  for (int i = 0; i < 300000; ++i) {
    const std::string word = "w" + std::to_string(i % 1000) + "x" + std::to_string(i);
    input += word + (i % 2 ? "/AB\r\n" : "\n");
    expected += word + "\r\n";
  }
  const ConversionResult result = Convert(input);
  EXPECT_EQ(300000, result.stats.RecordCount);
  EXPECT_EQ(expected, Corrected());
}

// The conversion of a Windows-1252 list by its rules, one line at a time, as the model that the
// conversion's fast paths must match.
struct ModelRun {
  std::string corrected;
  std::string records;
  TConversionStats stats;
  // This is compared with RecordBuffer, which the conversion leaves changed after its run.
  RecordBytes record;  // the record buffer afterwards
};

// Takes the buffer by value, so the model changes only its own copy and the real RecordBuffer is
// left for Convert.
ModelRun ConvertByTheRules(const std::string& input, RecordBytes record) {
  ModelRun run;
  std::string previous;
  size_t start = 0;
  // A Ctrl-Z counts only at the start of a line, and everything after it is ignored. A last line
  // without LF sets start past the end, which stops the loop.
  while (start < input.size() && input[start] != '\x1a') {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line;
    // Every CR is dropped, not only the one before the LF.
    for (size_t i = start; i < end; ++i) {
      if (input[i] != '\r') line += input[i];
    }
    start = end + 1;
    run.stats.LongestLine = std::max(run.stats.LongestLine, static_cast<int32_t>(line.size()));
    // An empty line stops here, before previous is set, so the word before it still counts as the
    // previous word.
    if (line.empty()) continue;
    ++run.stats.NonEmptyLines;
    std::string word;
    // Without a '/' the whole line is the word; a line such as "/XY" gives an empty word.
    for (const char c : line.substr(0, line.find('/'))) {
      word += static_cast<char>(kCp1252Lower[static_cast<unsigned char>(c)]);
    }
    run.stats.LongestWord = std::max(run.stats.LongestWord, static_cast<int32_t>(word.size()));
    // Only 1 to 9 exclude a word, so "0abc" is written. A word that is not written still becomes
    // the previous word at the end of the loop.
    if (!word.empty() && !(word[0] >= '1' && word[0] <= '9') && word != previous) {
      run.corrected += word + "\r\n";
      // Numbering is pre-incremented, so records are numbered from 1.
      StoreWordRecord(record, word, ++run.stats.WrittenWords);
      run.records.append(reinterpret_cast<const char*>(record.data()), kRecordSize);
    }
    previous = word;
  }
  run.stats.RecordCount = run.stats.WrittenWords;
  run.record = record;
  return run;
}

// Random lines of the bytes that matter to the cleaning: capitals inside and outside the two
// ranges the fast path lower-cases at once, CRs anywhere, "/", digits, repeats, lines of every
// length around the 32 bytes taken at once, and more than one input buffer's worth of them.
std::string RandomWordList(uint32_t seed, size_t lines) {
  static const std::string bytes =
      "aAzZmM0019 -/\r\r\x1a\x8a\x8c\x8e\x9f\x9a\xff\x80\xc0\xc6\xd7\xd8\xde\xdf\xe6\xf8";
  std::mt19937 random(seed);
  std::string list;
  std::string line;
  for (size_t i = 0; i < lines; ++i) {
    // One line in four keeps the previous contents, which produces repeats.
    if (random() % 4 != 0) {  // else a repeat of the line before
      line.clear();
      // One line in four gets up to 79 bytes, and the rest up to 39.
      const size_t length = random() % 4 == 0 ? random() % 80 : random() % 40;
      for (size_t k = 0; k < length; ++k) {
        // Now and then any byte but LF, so no byte value goes untried.
        char c = bytes[random() % bytes.size()];
        if (random() % 8 == 0) {
          c = static_cast<char>(random() % 256);
          if (c == '\n') c = 'n';
        }
        line += k == 0 && c == '\x1a' ? 'x' : c;  // a Ctrl-Z at a line's start would end it all
      }
    }
    list += line;
    // About one line in three ends in CR LF, so both line ends mix in one list.
    list += random() % 3 == 0 ? "\r\n" : "\n";
  }
  return list;
}

TEST_F(ConvertTest, RandomListsConvertAsTheRulesSay) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::string input = RandomWordList(seed, 60000);
    // Seed 2 drops the final LF, and seed 3 appends lines after a Ctrl-Z that must be ignored.
    if (seed == 2) input.pop_back();  // no line end after the last line
    if (seed == 3)
      input +=
          "\x1a"
          "ab\nbc\n";  // a Ctrl-Z ends the input
    // The model must run first, because Convert changes RecordBuffer. The buffer also carries over
    // from one seed to the next, which the model follows by starting from its current bytes.
    const ModelRun expected = ConvertByTheRules(input, RecordBuffer);
    const ConversionResult result = Convert(input);
    EXPECT_EQ(expected.stats.NonEmptyLines, result.stats.NonEmptyLines);
    EXPECT_EQ(expected.stats.WrittenWords, result.stats.WrittenWords);
    EXPECT_EQ(expected.stats.LongestLine, result.stats.LongestLine);
    EXPECT_EQ(expected.stats.LongestWord, result.stats.LongestWord);
    EXPECT_EQ(expected.stats.RecordCount, result.stats.RecordCount);
    // Comparing with == keeps a mismatch from printing megabytes of file contents.
    EXPECT_TRUE(expected.corrected == Corrected()) << "the corrected files differ";
    EXPECT_TRUE(expected.records == Records()) << "the record files differ";
    EXPECT_EQ(expected.record, RecordBuffer);
  }
}

}  // namespace
}  // namespace duduved
