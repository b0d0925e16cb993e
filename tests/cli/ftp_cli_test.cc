// duduved-cli send, fetch and ftp-settings as whole processes against a real FTP server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "support/ftp_server_fixture.h"
#include "support/scripted_peer.h"

namespace duduved {
namespace {

using testing::Contains;
using testing::FtpTestServer;
using testing::PatternBytes;
using testing::ReadFile;
using testing::RunCli;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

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
  EXPECT_FALSE(std::filesystem::exists(home_ / "tom.tmp"));  // the empty fetch left nothing
}

// Each cause of a failed transfer has its own words, after the operation and the host or file;
// the error number and the last log line follow, and a debug run logs the reason too.
TEST_F(FtpCliTest, FailuresSayWhy) {
  WriteFile(home_ / "ord.txt", "ord");
  int closed_port = 0;
  ::close(testing::ListenLoopback(&closed_port));  // nothing listens there now
  const std::string server = "127.0.0.1:" + Port();
  const struct {
    std::string command, host, port, password, path;
    std::string message;
  } cases[] = {
      {"send", "127.0.0.1", std::to_string(closed_port), FtpTestServer::kPassword, "ord.txt",
       "duduved-cli: send: 127.0.0.1:" + std::to_string(closed_port) +
           ": Connection refused (socket error 10061)\nduduved-cli: send failed, error number 502"},
      {"fetch", "nosuch.invalid", Port(), FtpTestServer::kPassword, "ord.txt",
       "duduved-cli: fetch: nosuch.invalid:" + Port() +
           ": Host not found (socket error 11001)\nduduved-cli: fetch failed, error number 501"},
      {"send", "127.0.0.1", Port(), "feil", "ord.txt",
       "duduved-cli: send: " + server + ": Login refused for user tester (530 "},
      {"fetch", "127.0.0.1", Port(), "feil", "ord.txt",
       "duduved-cli: fetch: " + server + ": Login refused for user tester (530 "},
      {"fetch", "127.0.0.1", Port(), FtpTestServer::kPassword, "mangler.txt",
       "duduved-cli: fetch: ftp://" + server + "/mangler.txt: No such file on the server (550 "},
      {"send", "127.0.0.1", Port(), FtpTestServer::kPassword, "mangler.txt",
       "duduved-cli: send: " + home_ / "mangler.txt" +
           ": No such file or directory\nduduved-cli: send failed, error number 0"},
      {"send", "127.0.0.1", Port(), FtpTestServer::kPassword, ".",
       "duduved-cli: send: " + home_.Path() + "/: Is a directory\n"},
      // Anonymous logins may read only.
      {"send", "127.0.0.1", Port(), FtpTestServer::kPassword, "ord.txt",
       "duduved-cli: send: ftp://" + server + "/ord.txt: storing the file failed (550 "},
  };
  for (const auto& c : cases) {
    const bool anonymous = Contains(c.message, "storing");
    const RunResult r =
        RunCli(home_,
               {"--debug", c.command, "--host", c.host, "--port", c.port, "--user",
                anonymous ? "anonymous" : FtpTestServer::kUser, "--password-stdin", c.path},
               c.password + "\n");
    EXPECT_EQ(1, r.status) << c.message;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    // The log's last line of a cause holds the reason of the first line.
    const std::string log = Log();
    const std::string kCause = " FTP: Årsak: ";
    const size_t at = log.rfind(kCause);
    ASSERT_NE(std::string::npos, at) << log;
    const std::string reason =
        log.substr(at + kCause.size(), log.find("\r\n", at) - at - kCause.size());
    EXPECT_EQ(r.err.find(": " + reason + "\n"), r.err.find('\n') - reason.size() - 2) << reason;
  }
  EXPECT_EQ("ord", ReadFile(home_ / "ord.txt"));
}

// A transfer that went well tells the server, the user, the mode, the bytes, the time and the
// rate; a --user before the command is the log's user, and the line says which login was used.
TEST_F(FtpCliTest, ATransferThatWentWellIsSummed) {
  WriteFile(RootPath("ord.txt"), "0123456789");
  const RunResult fetched = RunCli(home_, {"--user", "kari", "fetch", "--host", "127.0.0.1",
                                           "--port", Port(), "--passive", "ord.txt"});
  ASSERT_EQ(0, fetched.status) << fetched.err;
  EXPECT_EQ(0u, fetched.out.find("duduved-cli: fetched ord.txt: 127.0.0.1:" + Port() +
                                 ", user anonymous (--user kari before the command names the "
                                 "log's user; the login is given by --user after 'fetch'), "
                                 "passive mode, 10 bytes in "))
      << fetched.out;
  EXPECT_TRUE(Contains(fetched.out, " MB/s)\n")) << fetched.out;
  const RunResult sent = Run("send", "ord.txt");
  ASSERT_EQ(0, sent.status) << sent.err;
  EXPECT_EQ(0u, sent.out.find("duduved-cli: sent ord.txt: 127.0.0.1:" + Port() +
                              ", user tester, active mode, 10 bytes in "))
      << sent.out;
  // A refused login names the login used (the stored one, without its password here), and the
  // --user that did not give it.
  ASSERT_EQ(0, RunCli(home_, {"ftp-settings", "--host", "127.0.0.1", "--port", Port(), "--user",
                              FtpTestServer::kUser})
                   .status);
  const RunResult refused = RunCli(home_, {"--user", "kari", "send", "ord.txt"});
  EXPECT_EQ(1, refused.status);
  EXPECT_TRUE(Contains(refused.err,
                       "Login refused for user tester (--user kari before the "
                       "command names the log's user"))
      << refused.err;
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

// A password the settings file would cut is refused, and nothing of the run is stored.
TEST_F(FtpCliTest, FtpSettingsRefusesAPasswordThatWouldBeCut) {
  for (const size_t length : {253u, 254u}) {
    SCOPED_TRACE(length);
    const RunResult r =
        RunCli(home_, {"ftp-settings", "--host", "h" + std::to_string(length), "--password-stdin"},
               std::string(length, 'p') + "\n");
    if (length == 253) {
      EXPECT_EQ(0, r.status) << r.err;
      // Stored whole: a value of the full 255 bytes.
      const std::string settings = Settings();
      const size_t value = settings.find("password=") + 9;
      ASSERT_NE(std::string::npos, value - 9);
      EXPECT_EQ(255u, settings.find("\r\n", value) - value);
    } else {
      EXPECT_EQ(2, r.status);
      EXPECT_TRUE(Contains(r.err, "the password may have at most 253 bytes")) << r.err;
      EXPECT_FALSE(Contains(Settings(), "server=h254")) << Settings();
      EXPECT_TRUE(Contains(Settings(), "server=h253")) << Settings();
    }
  }
}

// A settings file with the read-only attribute takes no FTP settings, and the refusal says so.
TEST_F(FtpCliTest, ARefusedStoreNamesTheSettingsFile) {
  WriteFile(home_ / "SKELVARO.INI", "[STANDARD]\r\n");
  ASSERT_EQ(0, ::chmod((home_ / "SKELVARO.INI").c_str(), 0444));
  const RunResult r = RunCli(home_, {"ftp-settings", "--host", "ftp.example.no"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("duduved-cli: ftp-settings: " + home_ / "SKELVARO.INI" +
                ": the settings file is read-only; nothing was stored\n",
            r.err);
  EXPECT_EQ("[STANDARD]\r\n", ReadFile(home_ / "SKELVARO.INI"));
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
