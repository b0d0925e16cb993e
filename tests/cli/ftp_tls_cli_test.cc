// duduved-cli's TLS options (--tls, --no-tls, --cacert) for ftp-settings, send and fetch against
// the real test server with TLS.
#include <gtest/gtest.h>

#include <string>

#include "cli/run_cli.h"
#include "support/ftp_server_fixture.h"

namespace duduved {
namespace {

using testing::Contains;
using testing::FtpTestServer;
using testing::ReadFile;
using testing::RunCli;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

// Fixture over FtpServerTest whose server speaks TLS with a certificate made in the fixture's
// temporary folder, while the CLI runs use their own temporary home.
class FtpTlsCliTest : public testing::FtpServerTest {
 protected:
  void SetUp() override {
    // The certificates must exist, and certfile must name server.pem, before the base SetUp starts
    // the server; any text MakeTestCertificates returns fails the setup.
    ASSERT_EQ("", testing::MakeTestCertificates(TempPath("")));
    server_options_.certfile = TempPath("server.pem");
    FtpServerTest::SetUp();
  }

  // ftp-settings for the test server with `extra` options, the password on standard input.
  RunResult StoreSettings(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"ftp-settings",
                                     "--host",
                                     "127.0.0.1",
                                     "--port",
                                     std::to_string(ServerPort()),
                                     "--user",
                                     FtpTestServer::kUser,
                                     "--password-stdin"};
    // Extra options go after --password-stdin, so a case adds only its TLS options to the fixed
    // connection settings.
    args.insert(args.end(), extra.begin(), extra.end());
    // The password goes on standard input with a line end after it.
    return RunCli(home_, args, std::string(FtpTestServer::kPassword) + "\n");
  }

  // Home for every RunCli call, so settings stored by one call are seen by the next.
  TempDir home_;
};

TEST_F(FtpTlsCliTest, StoredTlsSettingsCarryASendAndAFetch) {
  ASSERT_EQ(0, StoreSettings({"--tls", "--cacert", TempPath("ca.pem")}).status);
  const RunResult shown = RunCli(home_, {"ftp-settings"});
  // The shown settings must hold tls=1 directly followed by the CA file line, proving both options
  // were stored together.
  EXPECT_TRUE(Contains(shown.out, "tls=1\ncafile=" + TempPath("ca.pem") + "\n")) << shown.out;

  WriteFile(home_ / "ord.dic", "hemmelige ord");
  const RunResult sent = RunCli(home_, {"send", "ord.dic"});
  EXPECT_EQ(0, sent.status) << sent.err;
  EXPECT_EQ("hemmelige ord", ReadFile(RootPath("ord.dic")));
  // The local copy is removed so that the fetch has to recreate it from the server.
  std::filesystem::remove(home_ / "ord.dic");
  const RunResult fetched = RunCli(home_, {"fetch", "ord.dic"});
  EXPECT_EQ(0, fetched.status) << fetched.err;
  EXPECT_EQ("hemmelige ord", ReadFile(home_ / "ord.dic"));

  // --no-tls for one run: plain FTP to the same server, the stored setting kept.
  WriteFile(home_ / "klar.txt", "klartekst");
  EXPECT_EQ(0, RunCli(home_, {"send", "--no-tls", "klar.txt"}).status);
  EXPECT_EQ("klartekst", ReadFile(RootPath("klar.txt")));
  // The one-run --no-tls left the stored tls=1 untouched.
  EXPECT_TRUE(Contains(RunCli(home_, {"ftp-settings"}).out, "tls=1\n"));
}

TEST_F(FtpTlsCliTest, AnUntrustedServerIsRefusedWithTheConnectErrorNumbers) {
  ASSERT_EQ(0, StoreSettings({"--tls"}).status);  // no CA file: the test CA is not trusted
  WriteFile(home_ / "ord.txt", "ord");
  const RunResult sent = RunCli(home_, {"send", "ord.txt"});
  // Send and fetch both fail with status 1 and carry different error numbers in their messages:
  // 502 for send, 501 for fetch.
  EXPECT_EQ(1, sent.status);
  EXPECT_TRUE(Contains(sent.err, "error number 502")) << sent.err;
  const RunResult fetched = RunCli(home_, {"fetch", "ord.txt"});
  EXPECT_EQ(1, fetched.status);
  EXPECT_TRUE(Contains(fetched.err, "error number 501")) << fetched.err;
  // The refused send left no file on the server, and the refused fetch did not overwrite the local
  // one.
  EXPECT_FALSE(std::filesystem::exists(RootPath("ord.txt")));
  EXPECT_EQ("ord", ReadFile(home_ / "ord.txt"));

  // With the test CA stored as trusted, the same send now succeeds.
  ASSERT_EQ(0, StoreSettings({"--cacert", TempPath("ca.pem")}).status);
  EXPECT_EQ(0, RunCli(home_, {"send", "ord.txt"}).status);
  // An empty --cacert on the command line ends with status 2, unlike the connect failures above,
  // which end with 1.
  EXPECT_EQ(2, RunCli(home_, {"send", "--cacert", "", "ord.txt"}).status);
}

}  // namespace
}  // namespace duduved
