// duduved-cli send, fetch and ftp-settings as whole processes against a real FTP server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "support/ftp_server_fixture.h"

namespace duduved {
namespace {

using testing::FtpTestServer;
using testing::PatternBytes;
using testing::ReadFile;
using testing::RunCli;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class FtpCliTest : public testing::FtpServerTest {
 protected:
  std::string Port() const { return std::to_string(ServerPort()); }
  std::string Settings() const { return ReadFile(home_ / "appdata/Skelvaro/etc/SKELVARO.INI"); }
  std::string Log() const { return ReadFile(home_ / "appdata/Skelvaro/log/duduved-cli.log"); }

  // The server for this run given on the command line, the password on standard input.
  RunResult Run(const std::string& command, const std::string& path,
                const std::string& password = FtpTestServer::kPassword) {
    return RunCli(home_,
                  {command, "--host", "127.0.0.1", "--port", Port(), "--user", FtpTestServer::kUser,
                   "--password-stdin", path},
                  password + "\n");
  }

  TempDir home_;
};

TEST_F(FtpCliTest, StoredSettingsCarryASendAndAFetchInBothModes) {
  for (const bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    const RunResult stored =
        RunCli(home_,
               {"ftp-settings", "--name", "Test", "--host", "127.0.0.1", "--port", Port(),
                "--folder", "pub", "--user", FtpTestServer::kUser, "--password-stdin",
                passive ? "--passive" : "--active"},
               std::string(FtpTestServer::kPassword) + "\r\n");
    ASSERT_EQ(0, stored.status) << stored.err;
    // "secret" scrambled: every byte plus its position, between "z" and "2".
    EXPECT_TRUE(Contains(Settings(), "password=ztgfvjz2\r\n")) << Settings();
    EXPECT_TRUE(Contains(Settings(), std::string("passive=") + (passive ? "1" : "0")));

    std::filesystem::create_directories(RootPath("pub"));
    const std::string bytes = PatternBytes(150000, passive ? 5 : 6);
    WriteFile(home_ / "ord.dic", bytes);
    const RunResult sent = RunCli(home_, {"send", "ord.dic"});
    EXPECT_EQ(0, sent.status) << sent.err;
    EXPECT_EQ(bytes, ReadFile(RootPath("pub/ord.dic")));

    std::filesystem::remove(home_ / "ord.dic");
    const RunResult fetched = RunCli(home_, {"fetch", "ord.dic"});
    EXPECT_EQ(0, fetched.status) << fetched.err;
    EXPECT_EQ(bytes, ReadFile(home_ / "ord.dic"));
    EXPECT_TRUE(
        Contains(Log(), "FTP: endret navn på " + home_ / "ord.tmp" + " til " + home_ / "ord.dic"))
        << Log();
  }
}

TEST_F(FtpCliTest, FtpSettingsPrintsTheStoredFieldsWithoutThePassword) {
  const RunResult empty = RunCli(home_, {"ftp-settings"});
  EXPECT_EQ(0, empty.status);
  EXPECT_TRUE(Contains(empty.err, "no FTP server is stored")) << empty.err;
  ASSERT_EQ(0, RunCli(home_, {"ftp-settings", "--host", "ftp.example.no", "--password-stdin"},
                      "hemmelig\n")
                   .status);
  const RunResult shown = RunCli(home_, {"ftp-settings"});
  EXPECT_EQ(0, shown.status);
  EXPECT_EQ(
      "name=\nserver=ftp.example.no\nfolder=\nusername=\npassword=(hidden)\nport=\npassive=0\ntls="
      "0\n"
      "cafile=\n",
      shown.out);
  EXPECT_EQ("", shown.err);
}

TEST_F(FtpCliTest, OptionsReplaceTheSettingsForOneRunOnly) {
  WriteFile(home_ / "ord.txt", "ord");
  const RunResult r = Run("send", "ord.txt");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("ord", ReadFile(RootPath("ord.txt")));
  EXPECT_FALSE(Contains(Settings(), "SERVER-SETTING-FTP")) << Settings();
  EXPECT_FALSE(Contains(Log(), FtpTestServer::kPassword));
}

TEST_F(FtpCliTest, FailuresEndWithTheErrorNumberAndTheLastLogLine) {
  WriteFile(home_ / "ord.txt", "ord");
  WriteFile(home_ / "lokal.txt", "lokal");
  WriteFile(RootPath("tom.txt"), "");
  const struct {
    std::string command, path, password;
    std::string message;
  } cases[] = {
      {"send", "ord.txt", "feil", "error number 502; last log line: FTP: Feil nr. 502"},
      {"fetch", "ord.txt", "feil", "error number 501; last log line: FTP: Feil nr. 501"},
      {"send", "mangler.txt", FtpTestServer::kPassword,
       "error number 0; last log line: FTP: Kan ikke finne filstørrelse, avbryter."},
      {"fetch", "lokal.txt", FtpTestServer::kPassword,
       "error number 0; last log line: FTP: 127.0.0.1 frakoblet"},
      // An empty remote file is fetched but replaces nothing.
      {"fetch", "tom.txt", FtpTestServer::kPassword,
       "error number 0; last log line: FTP: Kobler fra."},
  };
  for (const auto& c : cases) {
    const RunResult r = Run(c.command, c.path, c.password);
    EXPECT_EQ(1, r.status) << c.command << " " << c.path;
    EXPECT_TRUE(Contains(r.err, c.command + " failed, " + c.message)) << r.err;
  }
  EXPECT_EQ("lokal", ReadFile(home_ / "lokal.txt"));
}

TEST_F(FtpCliTest, BadUsage) {
  const struct {
    std::vector<std::string> args;
    std::string err_part;
  } cases[] = {
      {{"send"}, "send takes PATH"},
      {{"fetch", "a", "b"}, "fetch takes PATH"},
      {{"send", "--port", "abc", "a"}, "--port needs a number"},
      {{"send", "--port", "65536", "a"}, "--port needs a number"},
      {{"send", "--host"}, "--host needs a value"},
      {{"send", "--active", "a"}, "unknown option"},
      {{"fetch", "--name", "x", "a"}, "unknown option"},
      {{"ftp-settings", "extra"}, "takes options only"},
      {{"send", "--user", "a\r\nDELE x", "a"}, "--user may not hold a line break"},
      {{"ftp-settings", "--folder", "pub\n"}, "--folder may not hold a line break"},
      // Standard input is empty here.
      {{"send", "--password-stdin", "a"}, "--password-stdin found no line on standard input"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunCli(home_, c.args);
    EXPECT_EQ(2, r.status) << c.args[0];
    EXPECT_TRUE(Contains(r.err, c.err_part)) << r.err;
  }
}

// An empty host would bring back the built-in server and write its settings over the stored ones.
TEST_F(FtpCliTest, AnEmptyHostIsRefusedAndTheStoredServerStays) {
  ASSERT_EQ(0, RunCli(home_, {"ftp-settings", "--host", "ftp.example.no", "--user", "ola"}).status);
  WriteFile(home_ / "ord.txt", "ord");
  const RunResult r = RunCli(home_, {"send", "--host", "", "ord.txt"});
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(Contains(r.err, "--host needs a host name")) << r.err;
  EXPECT_TRUE(Contains(Settings(), "server=ftp.example.no\r\n")) << Settings();
  EXPECT_TRUE(Contains(Settings(), "username=ola\r\n")) << Settings();
  EXPECT_FALSE(Contains(Settings(), "server=localhost")) << Settings();
}

// The FTP login name is an option of the command, not the start-up switch that names the user.
TEST_F(FtpCliTest, TheLoginNameDoesNotNameTheUserOfTheLog) {
  const RunResult r = RunCli(home_, {"--debug", "ftp-settings", "--user", "bob"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(Contains(Log(), " BRUKER: ")) << Log();
  EXPECT_FALSE(Contains(Log(), "BRUKER: BOB")) << Log();
  EXPECT_TRUE(Contains(Settings(), "username=bob\r\n")) << Settings();
}

}  // namespace
}  // namespace duduved
