/*
 * Checks frame start-up and shut-down against a fake home with a registry file view, a fixed clock
 * and recorded message boxes. Each case calls ResetFrameState and FrameStartup, reads globals such
 * as DebugMode, UserOverride, IPOverride and SettingsFileName, then calls FrameShutdown. The log
 * is read back with its fixed stamp stripped, so whole message lines can be compared. The cases
 * cover switch scanning, running only once per process, the CodePage setting, and a failed log
 * create, save or missing settings file at shutdown.
 */
#include "frame/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "frame/folders.h"
#include "frame/identity.h"
#include "frame/settings.h"
#include "frame/textfil.h"
#include "frame_test_env.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/file.h"

namespace duduved {
namespace {

using frametest::FakeHome;
using frametest::kTestStamp;
using frametest::Lines;
using frametest::ReadFile;
using frametest::WriteFile;

// The log name keeps the base name up to its last dot only, so "my.tool.bin" keeps "my.tool". Dots
// in folder names are ignored, and a name with no dot just gets ".log".
TEST(LogFileNameTest, ExtensionReplacedAfterTheLastDot) {
  const struct {
    const char* executable;
    const char* expected;
  } cases[] = {
      {"/usr/bin/duduved-cli", "duduved-cli.log"},
      {"/opt/Duduved.EXE", "Duduved.log"},
      {"/opt/my.tool.bin", "my.tool.log"},
      {"/opt/dir.d/prog", "prog.log"},
      {"prog", "prog.log"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, LogFileNameFor(c.executable)) << c.executable;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixed clock gives each log line the same kTestStamp prefix, which LogMessages strips.
    env_.clock = frametest::TestTime;
    env_.executable_path = "/opt/duduved/bin/Duduved.EXE";
    // The registry view supplies the logon name that start-up logs as the user.
    WriteFile(home_ / "registry.txt", "[Network\\Logon]\nUsername=kari\n");
    ::setenv("DUDUVED_REGISTRY_FILE", (home_ / "registry.txt").c_str(), 1);
  }

  std::string LogPath() const { return home_.Root() + "log/Duduved.log"; }
  // Each line that starts with kTestStamp loses it; sizeof counts the terminating NUL, hence the
  // minus one. Lines without the stamp are kept but marked, so a wrong format shows up in a failed
  // comparison. A log that was never created gives no messages.
  std::vector<std::string> LogMessages() const {
    std::vector<std::string> messages;
    if (!FileExists(LogPath())) return messages;
    for (const std::string& line : Lines(ReadFile(LogPath()))) {
      messages.push_back(line.rfind(kTestStamp, 0) == 0 ? line.substr(sizeof kTestStamp - 1)
                                                        : "<no stamp> " + line);
    }
    return messages;
  }

  FakeHome home_;
  testing::TestEnv env_;
};

// The cases show that "--user" takes the next argument even when it looks like a switch, that the
// last "--user" wins, and that "-ip" with nothing after it is ignored. The IP value is cut to 15
// characters and a long user name to the length of the expected string. The value of "--caption"
// is scanned as a switch in its own right. Switches match case-sensitively, and a bare word or a
// single-dash "-user" is not a switch.
TEST_F(StartupTest, SwitchScan) {
  const struct {
    std::vector<std::string> arguments;
    bool debug;
    const char* user;
    const char* ip;
  } cases[] = {
      {{}, false, "", ""},
      {{"--user", "--debug"}, true, "--debug", ""},
      {{"--user", "ola", "--user", "per"}, false, "per", ""},
      {{"-ip"}, false, "", ""},
      {{"-ip", "1234567890123456789"}, false, "", "123456789012345"},
      {{"--user", std::string(70, 'u')},
       false,
       "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu",
       ""},
      {{"--caption", "-ip", "10.0.0.1"}, false, "", "10.0.0.1"},
      {{"--DEBUG", "debug", "-user", "x"}, false, "", ""},
  };
  for (const auto& c : cases) {
    // Resetting between cases keeps one case's switches from leaking into the next through the
    // globals.
    ResetFrameState();
    FrameStartup(c.arguments);
    EXPECT_EQ(c.debug, DebugMode) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(c.user, UserOverride) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(c.ip, IPOverride) << ::testing::PrintToString(c.arguments);
    FrameShutdown();
  }
  // Switch scanning never shows a box, not even for a switch missing its value.
  EXPECT_TRUE(env_.message_boxes.empty());
}

TEST_F(StartupTest, RunsOncePerProcess) {
  FrameStartup({"--debug"});
  // The second start-up and the second shut-down must do nothing, so the log holds a single start
  // block and a single summary.
  FrameStartup({"--debug"});
  EXPECT_EQ(home_.Root() + "etc/SKELVARO.INI", SettingsFileName);
  EXPECT_EQ(home_.Root() + "etc/", SettingsFolder);
  EXPECT_EQ(LogPath(), LogFileName);
  FrameShutdown();
  FrameShutdown();
  EXPECT_EQ("", SettingsFileName);
  EXPECT_FALSE(SettingsOpen());
  const std::vector<std::string> messages = LogMessages();
  // There are 22 tree-creation lines (one for the root, 21 for the folders), then six start and
  // end lines. So the START line is at index 22, and the user and login lines come two and three
  // lines after it.
  ASSERT_EQ(22u + 6u, messages.size());
  EXPECT_EQ("START: /opt/duduved/bin/Duduved.EXE", messages[22]);
  EXPECT_EQ("BRUKER: KARI", messages[24]);
  EXPECT_EQ("LOGIN: kari  node: . IP:", messages[25]);
  EXPECT_EQ("AVSLUTTER PROGRAM. 0 feilmeldinger og 0 advarsler", messages.back());
}

// CodePage=65001 selects UTF-8 and 1252 selects Windows-1252. An unsupported number such as 850,
// or an empty value, leaves the code page set before start-up. Selecting another section first
// shows that start-up reads the value from [STANDARD] anyway.
TEST_F(StartupTest, CodePageSetting) {
  const struct {
    const char* value;
    CodePage before;
    CodePage expected;
  } cases[] = {
      {"65001", CodePage::kCp1252, CodePage::kUtf8},
      {"1252", CodePage::kUtf8, CodePage::kCp1252},
      {"850", CodePage::kUtf8, CodePage::kUtf8},
      {"", CodePage::kCp1252, CodePage::kCp1252},
  };
  for (const auto& c : cases) {
    ResetFrameState();
    WriteFile(home_ / "SKELVARO.INI", std::string("[STANDARD]\r\nCodePage=") + c.value + "\r\n");
    SetWordListCodePage(c.before);
    SelectSection("OTHER");
    FrameStartup({});
    EXPECT_EQ(c.expected, WordListCodePage()) << c.value;
    FrameShutdown();
  }
}

TEST_F(StartupTest, ClearLogThatCannotCreateTheLogIsReportedAndStartupGoesOn) {
  // The log folder is a path below a plain file: neither it nor the default can hold a log.
  WriteFile(home_ / "plain", "");
  ::setenv("APPDATA", (home_ / "plain").c_str(), 1);
  WriteFile(home_ / "SKELVARO.INI",
            "[STANDARD]\r\nClearLogFileOnStartup=1\r\n[FOLDERS]\r\ndata_folder=" + home_.Home() +
                "/data\r\n");
  FrameStartup({});
  // Start-up still opens the settings after the log cannot be made.
  EXPECT_TRUE(SettingsOpen());
  // The box of the failed create tells it; no second box for the same failure.
  EXPECT_FALSE(env_.message_boxes.empty());
  EXPECT_TRUE(env_.error_boxes.empty());
  FrameShutdown();
  // The data folder setting is still written out at shutdown.
  EXPECT_NE(std::string::npos, ReadFile(home_ / "SKELVARO.INI").find("data_folder="));
}

TEST_F(StartupTest, FailedSaveAtShutdownIsShownAndShutdownEnds) {
  FrameStartup({"--debug"});
  const std::string settings_file = SettingsFileName;
  // A folder where the save puts its temporary file makes the save fail, whoever runs the test.
  std::filesystem::create_directory(settings_file + "." + std::to_string(::getpid()) + ".tmp");
  WriteSetting("changed", "1");
  FrameShutdown();
  EXPECT_EQ((std::vector<std::string>{"Duduved: Cannot create file " + settings_file + "."}),
            env_.ErrorLines());
  // The failed save leaves the old settings file untouched.
  EXPECT_EQ(std::string::npos, ReadFile(settings_file).find("changed"));
  const std::vector<std::string> messages = LogMessages();
  ASSERT_LE(2u, messages.size());
  // The error is logged just before the summary, and the summary counts it as one error.
  EXPECT_EQ("FEIL: Cannot create file " + settings_file, messages[messages.size() - 2]);
  EXPECT_EQ("AVSLUTTER PROGRAM. 1 feilmeldinger og 0 advarsler", messages.back());
}

TEST_F(StartupTest, MissingSettingsFileAtShutdownCountsAsReadOnly) {
  FrameStartup({"--debug"});
  const std::string settings_file = SettingsFileName;
  // Removing the file after start-up makes shutdown treat it as read-only. It logs a warning and
  // does not create the file again.
  std::filesystem::remove(settings_file);
  FrameShutdown();
  EXPECT_FALSE(FileExists(settings_file));
  const std::vector<std::string> messages = LogMessages();
  ASSERT_LE(2u, messages.size());
  EXPECT_EQ("ADVARSEL: " + settings_file + " er skrivebeskyttet og vil ikke bli lagret.",
            messages[messages.size() - 2]);
  EXPECT_EQ("AVSLUTTER PROGRAM. 0 feilmeldinger og 1 advarsler", messages.back());
}

}  // namespace
}  // namespace duduved
