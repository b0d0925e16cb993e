/*
 * Tests for folder lookup and creation under the application data root, run against a fake home:
 * GetFolder derives or reads a folder in the FOLDERS section, makes it, stores it with a trailing
 * slash and saves the settings file, always returning to the section that was current. Each test
 * first opens a settings file from given text through Open, after SetUp has pointed the clock and
 * the log into the fake home. Creation of the whole folder tree and of single levels is checked
 * through the log, whose lines are compared with their fixed time stamp removed, and through
 * ErrorCount.
 */
#include "frame/folders.h"

#include <sys/stat.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "frame/settings.h"
#include "frame/textfil.h"
#include "frame_test_env.h"
#include "platform/file.h"

namespace duduved {
namespace {

using frametest::FakeHome;
using frametest::Lines;
using frametest::ReadFile;
using frametest::WriteFile;

// The stamp the test clock puts at the start of every log line; its NUL is not counted when
// stripping it.
constexpr char kStamp[] = "12.12.2026 15:04:05 ";

class FoldersTest : public ::testing::Test {
 protected:
  // Points the clock and the log into the fake home before any test code runs, so log lines carry
  // the fixed stamp.
  void SetUp() override {
    env_.clock = frametest::TestTime;
    LogFileName = home_ / "test.log";
    settings_file_ = home_ / "SKELVARO.INI";
  }

  // Writes the settings text and then opens it, so each test starts from known file contents.
  void Open(const std::string& text) {
    WriteFile(settings_file_, text);
    OpenSettings(settings_file_);
  }
  // The log's lines without their time stamps.
  std::vector<std::string> LogMessages() {
    std::vector<std::string> messages;
    // No log file yet means no messages, not a failure.
    if (!FileExists(LogFileName)) return messages;
    for (const std::string& line : Lines(ReadFile(LogFileName))) {
      // rfind at position 0 is a prefix test: each line must start with the stamp.
      EXPECT_EQ(0u, line.rfind(kStamp, 0)) << line;
      messages.push_back(line.substr(sizeof kStamp - 1));
    }
    return messages;
  }
  // Reads the stored "<name>_folder" key in FOLDERS and resets the section afterwards, so the
  // check does not leave FOLDERS selected.
  std::string StoredFolder(const std::string& name) {
    SelectSection("FOLDERS");
    std::string value = ReadSetting(name + "_folder");
    ResetSection();
    return value;
  }

  FakeHome home_;
  testing::TestEnv env_;
  std::string settings_file_;
};

TEST_F(FoldersTest, DefaultFolderIsCreatedStoredAndSaved) {
  Open("");
  const std::string expected = home_.Root() + "tmp/";
  EXPECT_EQ(expected, GetFolder("tmp"));
  EXPECT_TRUE(FolderExists(expected));
  // The default folder is root + "tmp/", saved at once with CRLF lines, and the section is
  // STANDARD again afterwards.
  EXPECT_EQ("[FOLDERS]\r\ntmp_folder=" + expected + "\r\n\r\n", ReadFile(settings_file_));
  EXPECT_EQ("STANDARD", CurrentSection);
  // A nested name keeps its "/" in the key.
  EXPECT_EQ(home_.Root() + "export/html/varer/", GetFolder("export/html/varer"));
  EXPECT_EQ(home_.Root() + "export/html/varer/", StoredFolder("export/html/varer"));
}

TEST_F(FoldersTest, StoredPathGetsItsSlashAndIsRewritten) {
  const std::string stored = home_ / "mine/tmp";
  Open("[FOLDERS]\r\ntmp_folder=" + stored + "\r\n");
  // A stored path without a slash comes back with one, and the file is rewritten with the slash
  // added.
  EXPECT_EQ(stored + "/", GetFolder("tmp"));
  EXPECT_TRUE(FolderExists(stored));
  EXPECT_EQ("[FOLDERS]\r\ntmp_folder=" + stored + "/\r\n\r\n", ReadFile(settings_file_));
}

TEST_F(FoldersTest, FolderThatCannotBeMadeIsReturnedAndLogFallsBack) {
  // A path below a plain file cannot be made, whoever runs the test.
  WriteFile(home_ / "plain", "");
  const std::string impossible = home_ / "plain/sub";
  Open("[FOLDERS]\r\ntmp_folder=" + impossible + "\r\nlog_folder=" + impossible + "/log\r\n");
  // tmp is still returned as stored (with its slash) though it cannot be made, while log falls
  // back to root + "log/", which is created, stored and left with no log lines.
  EXPECT_EQ(impossible + "/", GetFolder("tmp"));
  EXPECT_EQ(home_.Root() + "log/", LogFolder());
  EXPECT_TRUE(FolderExists(home_.Root() + "log/"));
  EXPECT_EQ(home_.Root() + "log/", StoredFolder("log"));
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(FoldersTest, SectionIsRestoredEvenWhenTheSaveFails) {
  OpenSettings(home_ / "missing-folder/SKELVARO.INI");
  SelectSection("SERVER-SETTING-x");
  // The save into a missing folder throws, yet the selected section is put back; SetFolder here
  // returns without throwing and also keeps the section.
  EXPECT_THROW(GetFolder("tmp"), ESettingsFileError);
  EXPECT_EQ("SERVER-SETTING-x", CurrentSection);
  SetFolder("tmp", "/x");
  EXPECT_EQ("SERVER-SETTING-x", CurrentSection);
}

TEST_F(FoldersTest, ReadOnlySettingsFileIsNotWritten) {
  Open("[STANDARD]\r\n");
  ASSERT_EQ(0, ::chmod(settings_file_.c_str(), 0444));
  EXPECT_EQ(home_.Root() + "tmp/", GetFolder("tmp"));
  // GetFolder still returns and keeps the folder in memory, but the read-only file keeps its
  // bytes.
  EXPECT_EQ("[STANDARD]\r\n", ReadFile(settings_file_));
  EXPECT_EQ(home_.Root() + "tmp/", StoredFolder("tmp"));
}

TEST_F(FoldersTest, CreateFolderTreeOnAnEmptyHome) {
  Open("[FOLDERS]\r\ntmp_folder=/somewhere/else/\r\n");
  // Tree creation ignores the stored tmp_folder and makes root + name for each standard folder,
  // logging the root line first.
  CreateFolderTree();
  const std::string root = home_.Root();
  std::vector<std::string> expected = {"Oppretter mappen " + root + " med undermapper"};
  for (const char* name : kStandardFolders) {
    expected.push_back("Oppretter mappen " + root + name);
    EXPECT_TRUE(FolderExists(root + name)) << name;
    EXPECT_EQ(root + name + "/", StoredFolder(name)) << name;
  }
  EXPECT_EQ(expected, LogMessages());
  EXPECT_EQ(0, ErrorCount);
  // Not saved by the tree creation itself.
  EXPECT_EQ("[FOLDERS]\r\ntmp_folder=/somewhere/else/\r\n", ReadFile(settings_file_));
}

TEST_F(FoldersTest, CreateFolderTreeWhereItExistsLogs183ForEachFolder) {
  Open("");
  CreateFolderTree();
  std::remove(LogFileName.c_str());
  // Old log and count are cleared so that only the second tree run is measured; the log setting is
  // moved away to show that the tree puts it back.
  ErrorCount = 0;
  SetFolder("log", "/elsewhere/");
  CreateFolderTree();
  const std::vector<std::string> messages = LogMessages();
  // One root line plus one failure line, code 183, for each standard folder, every one counted in
  // ErrorCount.
  ASSERT_EQ(22u, messages.size());
  EXPECT_EQ("Oppretter mappen " + home_.Root() + " med undermapper", messages[0]);
  for (size_t i = 0; i < kStandardFolders.size(); ++i) {
    EXPECT_EQ(
        "FEIL: [mkdirsafe:183] kan ikke opprette mappen " + home_.Root() + kStandardFolders[i],
        messages[i + 1]);
  }
  EXPECT_EQ(21, ErrorCount);
  EXPECT_EQ(home_.Root() + "log/", StoredFolder("log"));
}

TEST_F(FoldersTest, MkdirsafeCreatesOneLevelOnly) {
  Open("");
  mkdirsafe(home_ / "a/b");
  // With "a" missing, "a/b" fails with code 2 and creates nothing; mkdirsafe makes only the last
  // level.
  EXPECT_FALSE(FolderExists(home_ / "a"));
  mkdirsafe(home_ / "a");
  EXPECT_EQ((std::vector<std::string>{
                "FEIL: [mkdirsafe:2] kan ikke opprette mappen " + home_ / "a/b",
                "Oppretter mappen " + home_ / "a",
            }),
            LogMessages());
}

TEST_F(FoldersTest, RootFollowsTheApplicationDataVariables) {
  ::unsetenv("APPDATA");
  // With APPDATA unset the root is taken from XDG_DATA_HOME in the fake home; an empty APPDATA is
  // not used either, and with XDG_DATA_HOME unset the root falls back to .local/share under the
  // home.
  EXPECT_EQ(home_ / "xdg-data/Skelvaro/", ApplicationDataRoot());
  ::setenv("APPDATA", "", 1);
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(home_ / ".local/share/Skelvaro/", ApplicationDataRoot());
}

}  // namespace
}  // namespace duduved
