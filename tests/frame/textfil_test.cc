/*
 * Checks the text-file and log layer against a temporary folder, a clock the test can move and
 * recorded message boxes. LogTest points the global LogFileName into the temporary folder, so each
 * LogLine, ClearLog and Trace writes there. Each call also updates the global ErrorCount and
 * WarningCount. TextFileTest covers the open, rewrite, close and append calls, their result codes
 * and the boxes they show. The file-utility cases check ReplaceExtension and FileSizeBytes.
 */
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/fileutil.h"
#include "frame/startup.h"
#include "frame/textfil.h"
#include "frame/xmldata.h"
#include "platform/inout_error.h"
#include "support/test_env.h"

namespace duduved {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

// Takes a one-based month and a full year and stores them the way std::tm wants: month minus one,
// year minus 1900. For example, At(12, 12, 2026, ...) sets tm_mon to 11 and tm_year to 126.
std::tm At(int day, int month, int year, int hour, int minute, int second) {
  std::tm t{};
  t.tm_mday = day;
  t.tm_mon = month - 1;
  t.tm_year = year - 1900;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// A log in a temporary folder, a fixed clock and recorded boxes.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogFileName = dir_ / "duduved.log";
    // The lambda reads now_ at each call, so a test can move the clock between log lines.
    env_.clock = [this] { return now_; };
  }

  std::string Log() const { return ReadFile(LogFileName); }

  TempDir dir_;
  TestEnv env_;
  std::tm now_ = At(12, 12, 2026, 15, 4, 5);
};

TEST_F(LogTest, FirstLineCreatesTheLogAndTheNextAppends) {
  EXPECT_EQ(0, LogLine("Oppretter mappen /x/"));
  now_ = At(3, 1, 2027, 9, 0, 0);
  EXPECT_EQ(0, LogLine("neste"));
  // Each line is "dd.mm.yyyy hh:mm:ss message" followed by CRLF, with zero-padded fields.
  EXPECT_EQ("12.12.2026 15:04:05 Oppretter mappen /x/\r\n03.01.2027 09:00:00 neste\r\n", Log());
  EXPECT_TRUE(env_.message_boxes.empty());
}

// At exactly 00:00:00 the time is left out and only the date and a blank come before the message.
TEST_F(LogTest, MidnightShowsTheDateAlone) {
  now_ = At(1, 2, 2027, 0, 0, 0);
  LogLine("x");
  EXPECT_EQ("01.02.2027 x\r\n", Log());
}

// Only an upper-case prefix at the very start, followed by a colon, counts. A lower-case prefix, a
// leading blank or a missing colon counts as neither an error nor a warning.
TEST_F(LogTest, CountsErrorAndWarningLinesByTheirPrefix) {
  const struct {
    const char* message;
    int errors, warnings;
  } cases[] = {
      {"FEIL: [mkdirsafe:5] kan ikke opprette mappen /x/", 1, 0},
      {"ERROR: x", 1, 0},
      {"ADVARSEL: x", 0, 1},
      {"WARNING: x", 0, 1},
      {"feil: x", 0, 0},
      {" FEIL: x", 0, 0},
      {"advarsel: x", 0, 0},
      {"FEIL x", 0, 0},
  };
  for (const auto& c : cases) {
    // The counters are globals, so each case starts them from zero.
    ErrorCount = WarningCount = 0;
    LogLine(c.message);
    EXPECT_EQ(c.errors, ErrorCount) << c.message;
    EXPECT_EQ(c.warnings, WarningCount) << c.message;
  }
}

TEST_F(LogTest, UnwritableLogCostsTwoBoxesPerLineAndStillCounts) {
  LogFileName = dir_ / "no-such-folder/duduved.log";
  // LogLine returns 103 here and shows two boxes per line: one for the failed create, with code 2,
  // and one for the close. The line is still counted as an error.
  EXPECT_EQ(103, LogLine("FEIL: x"));
  EXPECT_EQ((std::vector<std::string>{"Feil under oppretting av ny fil: " + LogFileName + "  (2)",
                                      "Feil under lukking av fil"}),
            env_.MessageTexts());
  EXPECT_EQ(1, ErrorCount);
}

TEST_F(LogTest, ClearLogLeavesOneLineAndResetsTheErrorCount) {
  LogLine("FEIL: a");
  LogLine("ADVARSEL: b");
  ClearLog();
  // ClearLog leaves only its own line, resets ErrorCount to zero and keeps WarningCount.
  EXPECT_EQ("12.12.2026 15:04:05 LOGGFIL TØMT (TextFile.ClearLog).\r\n", Log());
  EXPECT_EQ(0, ErrorCount);
  EXPECT_EQ(1, WarningCount);
}

TEST_F(LogTest, ClearLogThatCannotCreateTheLogRaisesAfterItsBox) {
  LogFileName = dir_ / "no-such-folder/duduved.log";
  // The failed create shows its box first, and ClearLog then throws EInOutError rather than
  // returning a code.
  EXPECT_THROW(ClearLog(), EInOutError);
  ASSERT_EQ(1u, env_.message_boxes.size());
  EXPECT_EQ("FEIL", env_.message_boxes[0].title);
}

TEST_F(LogTest, TraceHookLogsOnlyWhenInstalledAndInDebugMode) {
  // Before a hook is installed, and while DebugMode is off, Trace writes nothing. After the hook
  // is removed, calling XmlTrace directly writes nothing either, so only the call with id 42
  // reaches the log.
  Trace(1, "not installed");
  InstallTraceHook(&XmlTrace);
  Trace(2, "no debug");
  DebugMode = true;
  Trace(42, "<ordliste/>");
  InstallTraceHook(nullptr);
  XmlTrace(3, "removed");
  EXPECT_EQ("12.12.2026 15:04:05 XML: 42 <ordliste/>\r\n", Log());
}

class TextFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  TestEnv env_;
};

TEST_F(TextFileTest, OpenFailuresShowTheirBoxAndReturnTheCode) {
  TextFile file;
  const std::string missing = dir_ / "ord.dic";
  // A missing file gives code 2 for reading and for append. A rewrite into a missing folder also
  // gives 2. Closing the file that no open succeeded on gives 103, with its own box.
  EXPECT_EQ(2, OpenForReading(file, missing));
  EXPECT_EQ(2, OpenForAppend(file, missing));
  EXPECT_EQ(2, OpenForRewrite(file, dir_ / "x/ord.txt"));
  EXPECT_EQ(103, CloseTextFile(file));
  EXPECT_EQ(
      (std::vector<std::string>{"Feil under åpning av " + missing + "  (2)",
                                "Feil under åpning av " + missing + "  (2)",
                                "Feil under oppretting av ny fil: " + dir_ / "x/ord.txt" + "  (2)",
                                "Feil under lukking av fil"}),
      env_.MessageTexts());
  for (const auto& box : env_.message_boxes) EXPECT_EQ("FEIL", box.title);
}

// A file written anew takes the old one's place only when it is closed after a flush without
// error; a file dropped or failing on the way leaves the old one, and no other file.
TEST_F(TextFileTest, RewriteReplacesTheOldFileOnlyWhenClosedWell) {
  // Writes go to a file other than the target: the old content stays until a clean close. The
  // directory check at the end shows that no temporary file is left behind in any case.
  const std::string name = dir_ / "ord.txt";
  const struct {
    const char* name;
    bool close;
    int64_t failing_write;
    std::string content;
    std::vector<std::string> boxes;
  } cases[] = {
      {"closed", true, 0, "ny\r\n", {}},
      {"dropped without closing", false, 0, "old", {}},
      {"its last flush fails", true, 1, "old", {"Feil under lukking av fil"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(name, "old");
    env_.message_boxes.clear();
    {
      TextFile file;
      ASSERT_EQ(0, OpenForRewrite(file, name));
      EXPECT_EQ(0, WriteToTextFile(file, "ny"));
      EXPECT_EQ("old", ReadFile(name));
      // A nonzero first argument makes a write fail with ENOSPC, and 0 turns this off again. With
      // it armed, the flush at close fails and CloseTextFile returns 101.
      env_.FailWrite(c.failing_write, ENOSPC);
      if (c.close) {
        EXPECT_EQ(c.failing_write ? 101 : 0, CloseTextFile(file));
      }
      env_.FailWrite(0, 0);
    }
    EXPECT_EQ(c.content, ReadFile(name));
    EXPECT_EQ(c.boxes, env_.MessageTexts());
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_.Path()),
                               std::filesystem::directory_iterator()));
  }
}

TEST_F(TextFileTest, AppendLineToFileCreatesThenAppends) {
  const std::string name = dir_ / "a.txt";
  EXPECT_EQ(0, AppendLineToFile(name, "en"));
  EXPECT_EQ(0, AppendLineToFile(name, "to"));
  // AppendLineToFile creates the file on the first call and adds CRLF after each line.
  EXPECT_EQ("en\r\nto\r\n", ReadFile(name));
  EXPECT_TRUE(env_.message_boxes.empty());
}

// Unlike the log name, the extension is cut from the first dot of the base name, so
// "liste.dic.bak" becomes "liste.txt". Dots in the folder part are ignored. A trailing dot, no dot
// or an empty name all just get ".txt".
TEST(FileUtilTest, ReplaceExtension) {
  const struct {
    std::string name, result;
  } cases[] = {
      {"ord.dic", "ord.txt"},
      {"liste.dic.bak", "liste.txt"},
      {"ord.", "ord.txt"},
      {"ord", "ord.txt"},
      {"a.abcdefghijklm", "a.txt"},
      {"/my.files/ord.dic", "/my.files/ord.txt"},
      {"/my.files/ord", "/my.files/ord.txt"},
      {"/ord/nb.dic", "/ord/nb.txt"},
      {"", ".txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, ReplaceExtension(c.name, "txt")) << c.name;
}

TEST(FileUtilTest, FileSizeBytes) {
  TempDir dir;
  WriteFile(dir / "a", std::string(1023, 'x'));
  WriteFile(dir / "ro", std::string(1024, 'x'));
  ::chmod((dir / "ro").c_str(), 0444);
  EXPECT_EQ(1023, FileSizeBytes(dir / "a"));
  EXPECT_EQ(1024, FileSizeBytes(dir / "ro"));  // no write access needed
  // A missing file and a directory both give 0 instead of an error.
  EXPECT_EQ(0, FileSizeBytes(dir / "missing"));
  EXPECT_EQ(0, FileSizeBytes(dir.Path()));
}

}  // namespace
}  // namespace duduved
