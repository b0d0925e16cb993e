// FtpSettings and its three routines over a real settings store in a temporary home.
#include "transfer/ftp_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/fileutil.h"
#include "frame/settings.h"
#include "tests/frame/frame_test_env.h"

namespace duduved {
namespace {

// home_ and env_ are built before the constructor body runs, so the TestEnv has already reset the
// process state when the settings store is opened. At teardown env_ goes first, resetting again
// before the fake home is removed.
class FtpSettingsTest : public ::testing::Test {
 protected:
  FtpSettingsTest() { OpenSettings(home_ / "SKELVARO.INI"); }

  // The lines of the FTP section as the settings file would hold them.
  static std::vector<std::string> FtpSectionLines() {
    // A line starting with '[' opens a section. Only the non-empty lines after
    // [SERVER-SETTING-FTP] are kept, up to the next header.
    const std::vector<std::string> lines = frametest::Lines(SettingsStore->Text());
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : lines) {
      if (!line.empty() && line[0] == '[')
        inside = line == "[SERVER-SETTING-FTP]";
      else if (inside && !line.empty())
        section.push_back(line);
    }
    return section;
  }

  // Writes straight into the FTP section; the section name here is the one that
  // ServerSettingsSection gives for "FTP" in the dialog test.
  static void WriteFtp(const std::string& key, const std::string& value) {
    SettingsStore->Write("SERVER-SETTING-FTP", key, value);
  }

  frametest::FakeHome home_;
  testing::TestEnv env_;
};

TEST_F(FtpSettingsTest, BuiltInValues) {
  EXPECT_EQ("localhost", FtpSettings.host);
  EXPECT_EQ("", FtpSettings.folder);
  EXPECT_EQ("anonymous", FtpSettings.user_name);
  EXPECT_EQ("visitorpw", FtpSettings.password);
  EXPECT_EQ(21, FtpSettings.port);
}

// Existing keys are overwritten and come out in the defaults' fixed order, with the built-in
// password stored scrambled. The current section returns to STANDARD even though OTHER was
// selected before the call.
TEST_F(FtpSettingsTest, WriteFtpDefaultsReplacesTheSectionAndResetsTheSection) {
  WriteFtp("name", "Old");
  WriteFtp("server", "old.example");
  WriteFtp("port", "2121");
  SelectSection("OTHER");
  WriteFtpDefaults();
  EXPECT_EQ("STANDARD", CurrentSection);
  EXPECT_EQ((std::vector<std::string>{"name=Skelvaro FTP-server", "server=localhost", "port=21",
                                      "folder=", "username=anonymous",
                                      "password=" + ScramblePassword("visitorpw")}),
            FtpSectionLines());
}

// The name key is skipped. The port accepts hexadecimal: "0x15" is 1×16+5 = 21.
TEST_F(FtpSettingsTest, LoadFtpSettingsReadsEveryKeyButTheName) {
  WriteFtp("name", "Ignored");
  WriteFtp("server", "ftp.example.no");
  WriteFtp("folder", "pub/ord");
  WriteFtp("username", "ola");
  WriteFtp("password", ScramblePassword("hemmelig"));
  WriteFtp("port", "0x15");
  SelectSection("OTHER");
  LoadFtpSettings();
  EXPECT_EQ("STANDARD", CurrentSection);
  EXPECT_EQ("ftp.example.no", FtpSettings.host);
  EXPECT_EQ("pub/ord", FtpSettings.folder);
  EXPECT_EQ("ola", FtpSettings.user_name);
  EXPECT_EQ("hemmelig", FtpSettings.password);
  EXPECT_EQ(21, FtpSettings.port);
}

// With nothing stored, the load yields empty strings and port 0, not the built-in values.
TEST_F(FtpSettingsTest, LoadFtpSettingsWithoutSectionGivesEmptyValues) {
  LoadFtpSettings();
  EXPECT_EQ("", FtpSettings.host);
  EXPECT_EQ("", FtpSettings.user_name);
  EXPECT_EQ("", FtpSettings.password);
  EXPECT_EQ(0, FtpSettings.port);
}

// The stored value goes through PasswordSettingValue, then a save, a full reset and a reopen from
// disk, so the password must survive the file's own encoding.
TEST_F(FtpSettingsTest, PasswordWithLineBreakingBytesSurvivesASaveAndALoad) {
  const std::string password = "abcdefg\xF8";  // its stored form holds a NUL
  WriteFtp("server", "h");
  WriteFtp("password", PasswordSettingValue(ScramblePassword(password)));
  SaveSettings();
  ResetSettingsState();
  OpenSettings(home_ / "SKELVARO.INI");
  LoadFtpSettings();
  EXPECT_EQ(password, FtpSettings.password);
}

// The built-in host localhost counts as set, so no dialog is shown and no section is written. The
// emptied user name and password fall back to the built-in ones.
TEST_F(FtpSettingsTest, EnsureWithAHostNeitherShowsTheDialogNorTouchesTheStore) {
  int shown = 0;
  env_.server_settings_dialog = [&](const std::string&, const std::string&) { ++shown; };
  FtpSettings.user_name.clear();
  FtpSettings.password.clear();
  EnsureFtpSettings();
  EXPECT_EQ(0, shown);
  EXPECT_TRUE(FtpSectionLines().empty());
  EXPECT_EQ("anonymous", FtpSettings.user_name);
  EXPECT_EQ("visitorpw", FtpSettings.password);
}

// The dialog is called with its caption and the settings name "FTP". Inside it, the section
// already holds the defaults, so reading "server" gives localhost.
TEST_F(FtpSettingsTest, EnsureWithoutAHostShowsTheDefaultsAndLoadsWhatTheUserLeft) {
  std::vector<std::string> calls;
  env_.server_settings_dialog = [&](const std::string& caption, const std::string& name) {
    calls.push_back(caption + "|" + name);
    // The dialog sees the defaults just written; the user changes the host and empties the
    // password.
    SelectSection(ServerSettingsSection(name));
    calls.push_back(ReadSetting("server"));
    WriteSetting("server", "ftp.example.no");
    WriteSetting("password", ScramblePassword(""));
    ResetSection();
  };
  // Only an empty host makes EnsureFtpSettings write the defaults and open the dialog.
  FtpSettings.host.clear();
  EnsureFtpSettings();
  EXPECT_EQ((std::vector<std::string>{"Oppsett FTP-server|FTP", "localhost"}), calls);
  EXPECT_EQ("ftp.example.no", FtpSettings.host);
  EXPECT_EQ("anonymous", FtpSettings.user_name);
  EXPECT_EQ("visitorpw", FtpSettings.password);  // empty after the load, then the fall-back
  EXPECT_EQ(21, FtpSettings.port);
  EXPECT_EQ("STANDARD", CurrentSection);
}

// A stored server avoids the dialog. An empty scrambled password falls back to the built-in one,
// while the stored port and passive flag are taken.
TEST_F(FtpSettingsTest, EnsureUsesStoredSettingsThatNameAServer) {
  int shown = 0;
  env_.server_settings_dialog = [&](const std::string&, const std::string&) { ++shown; };
  WriteFtp("server", "ftp.example.no");
  WriteFtp("folder", "pub");
  WriteFtp("username", "ola");
  WriteFtp("password", ScramblePassword(""));
  WriteFtp("port", "2121");
  WriteFtp("passive", "1");
  EnsureFtpSettings();
  EXPECT_EQ(0, shown);
  EXPECT_EQ("ftp.example.no", FtpSettings.host);
  EXPECT_EQ("pub", FtpSettings.folder);
  EXPECT_EQ("ola", FtpSettings.user_name);
  EXPECT_EQ("visitorpw", FtpSettings.password);
  EXPECT_EQ(2121, FtpSettings.port);
  EXPECT_TRUE(FtpSettings.passive);
  EXPECT_EQ("STANDARD", CurrentSection);
}

// Only the exact value "1" turns passive on; "2" and "ja" count as off.
TEST_F(FtpSettingsTest, OnlyPassiveOneSelectsPassiveMode) {
  const struct {
    const char* value;
    bool passive;
  } cases[] = {{"1", true}, {"0", false}, {"", false}, {"2", false}, {"ja", false}};
  for (const auto& c : cases) {
    WriteFtp("passive", c.value);
    LoadFtpSettings();
    EXPECT_EQ(c.passive, FtpSettings.passive) << "passive=" << c.value;
  }
}

// Override fields replace what was loaded, the user name still comes from the store, and the store
// itself is left unchanged.
TEST_F(FtpSettingsTest, EnsureLaysTheRunsOverrideOverTheStoredSettings) {
  WriteFtp("server", "ftp.example.no");
  WriteFtp("username", "ola");
  FtpSettingsOverride override_values;
  override_values.host = "127.0.0.1";
  override_values.port = 2121;
  override_values.passive = true;
  EnsureFtpSettings(override_values);
  EXPECT_EQ("127.0.0.1", FtpSettings.host);
  EXPECT_EQ("ola", FtpSettings.user_name);
  EXPECT_EQ(2121, FtpSettings.port);
  EXPECT_TRUE(FtpSettings.passive);
  // Nothing of the override reaches the store.
  EXPECT_EQ((std::vector<std::string>{"server=ftp.example.no", "username=ola"}), FtpSectionLines());
}

// An override that sets the host to empty counts as no host, so the dialog runs. The override's
// port is not applied afterwards either: 21 from the stored defaults wins over 2121.
TEST_F(FtpSettingsTest, AnOverriddenEmptyHostGoesThroughTheDialog) {
  std::vector<std::string> calls;
  env_.server_settings_dialog = [&](const std::string& caption, const std::string& name) {
    calls.push_back(caption + "|" + name);
  };
  FtpSettingsOverride override_values;
  override_values.host = "";
  override_values.port = 2121;
  EnsureFtpSettings(override_values);
  EXPECT_EQ((std::vector<std::string>{"Oppsett FTP-server|FTP"}), calls);
  // What the dialog stored wins: here the defaults, left as they were.
  EXPECT_EQ("localhost", FtpSettings.host);
  EXPECT_EQ(21, FtpSettings.port);
}

// Only the fields set in `given` are written, appended after the keys already there, and the
// password is stored scrambled. The read returns every key: empty strings for missing ones,
// passive false, and the password unscrambled.
TEST_F(FtpSettingsTest, ServerSettingsWriteOnlyWhatIsGivenAndReadEveryKey) {
  WriteFtp("name", "Old");
  WriteFtp("port", "2121");
  StoredServerSettings given;
  given.server = "ftp.example.no";
  given.password = "hemmelig";
  given.passive = true;
  SelectSection("OTHER");
  WriteServerSettings("FTP", given);
  EXPECT_EQ("STANDARD", CurrentSection);
  EXPECT_EQ((std::vector<std::string>{"name=Old", "port=2121", "server=ftp.example.no",
                                      "password=" + ScramblePassword("hemmelig"), "passive=1"}),
            FtpSectionLines());

  const StoredServerSettings read = ReadServerSettings("FTP");
  EXPECT_EQ("STANDARD", CurrentSection);
  EXPECT_EQ("Old", read.name.value());
  EXPECT_EQ("ftp.example.no", read.server.value());
  EXPECT_EQ("", read.folder.value());
  EXPECT_EQ("", read.user_name.value());
  EXPECT_EQ("hemmelig", read.password.value());
  EXPECT_EQ("2121", read.port.value());
  EXPECT_TRUE(read.passive.value());

  // A section that was never written reads back as empty values and passive off.
  const StoredServerSettings none = ReadServerSettings("Ingen");
  EXPECT_EQ("", none.server.value());
  EXPECT_EQ("", none.password.value());
  EXPECT_FALSE(none.passive.value());
}

// The FTP section shows a 15-character prefix, and 15 + 48 = 63. The cut at 63 characters falls
// exactly where the two names start to differ, so both select the same section.
TEST_F(FtpSettingsTest, SectionNamesAreCutSoLongNamesShareASection) {
  const std::string a = std::string(48, 'n') + "-first";
  const std::string b = std::string(48, 'n') + "-second";
  SelectSection(ServerSettingsSection(a));
  const std::string section_a = CurrentSection;
  SelectSection(ServerSettingsSection(b));
  EXPECT_EQ(63u, CurrentSection.size());
  EXPECT_EQ(section_a, CurrentSection);
  ResetSection();
}

}  // namespace
}  // namespace duduved
