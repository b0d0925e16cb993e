// SendFil and HentFil with the stored TLS settings against the real test server with TLS: the
// session tells whether the transfer was encrypted, and a refused certificate is a failed
// connection with its cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/fileutil.h"
#include "frame/settings.h"
#include "frame/textfil.h"
#include "support/ftp_server_fixture.h"
#include "tests/frame/frame_test_env.h"
#include "transfer/ftp_settings.h"
#include "transfer/transfer.h"
#include "transfer/transfer_view.h"

namespace duduved {
namespace {

using testing::FtpTestServer;
using testing::ReadFile;
using testing::WriteFile;

// Every hook of this view does nothing, and both progress setters accept any value. The session
// therefore runs without a window, and the tests judge it only by its result, LastFtpError and the
// session's own state.
class NoView : public TransferView {
 public:
  void ShowView() override {}
  void HideView() override {}
  void SetFileLabel(const std::string&) override {}
  bool SetProgressMax(int64_t) override { return true; }
  bool SetProgressPosition(int64_t) override { return true; }
  void RepaintProgress() override {}
  void SetPanelText(int, const std::string&) override {}
  void RepaintStatusBar() override {}
  void RepaintNow() override {}
};

class TransferTlsTest : public testing::FtpServerTest {
 protected:
  // The settings file, log file and clock are set in the constructor, before SetUp starts the
  // server. StoreSettings can therefore write into the fake home as soon as a test body runs.
  TransferTlsTest() {
    OpenSettings(home_ / "SKELVARO.INI");
    LogFileName = home_ / "duduved.log";
    env_.clock = frametest::TestTime;
  }

  void SetUp() override {
    // The certificate helper returns an error text, and the test stops here unless that text
    // equals "". The certificates have to exist before FtpServerTest::SetUp starts the server with
    // server.pem.
    ASSERT_EQ("", testing::MakeTestCertificates(TempPath("")));
    server_options_.certfile = TempPath("server.pem");
    FtpServerTest::SetUp();
  }

  // The stored FTP settings for the test server, with the TLS keys given.
  void StoreSettings(const std::string& tls, const std::string& ca_file) {
    // The port comes from ServerPort(), so this works only after SetUp has started the server.
    // ResetSection closes the section so that later writes do not land in it.
    SelectSection("SERVER-SETTING-FTP");
    WriteSetting("server", "127.0.0.1");
    WriteSetting("username", FtpTestServer::kUser);
    // The password is stored in its scrambled form, wrapped by PasswordSettingValue, and not as
    // plain text.
    WriteSetting("password", PasswordSettingValue(ScramblePassword(FtpTestServer::kPassword)));
    WriteSettingInt("port", ServerPort());
    WriteSetting("tls", tls);
    WriteSetting("cafile", ca_file);
    ResetSection();
  }

  frametest::FakeHome home_;
  testing::TestEnv env_;
  NoView view_;
  // Members are built in declaration order, so view_ exists before session_ is constructed around
  // it.
  TransferSession session_{view_};
};

TEST_F(TransferTlsTest, StoredTlsSettingsEncryptTheTransfer) {
  // The CA file made by MakeTestCertificates lets the client trust the server's certificate.
  StoreSettings("1", TempPath("ca.pem"));
  WriteFile(LocalPath("ord.txt"), "kryptert");
  EXPECT_TRUE(SendFil(session_, LocalPath("ord.txt")));
  EXPECT_EQ(0, LastFtpError);
  EXPECT_TRUE(session_.Encrypted());
  EXPECT_EQ("kryptert", ReadFile(RootPath("ord.txt")));

  // The settings change between the two transfers, and the fetch then reports no encryption. So
  // each transfer reads the stored settings again, and Encrypted() describes the latest transfer.
  StoreSettings("0", "");
  EXPECT_TRUE(HentFil(session_, LocalPath("ord.txt")));
  EXPECT_EQ(0, LastFtpError);
  EXPECT_FALSE(session_.Encrypted());
}

TEST_F(TransferTlsTest, AnUntrustedCertificateIsAFailedConnectionWithItsCause) {
  // TLS is on but no CA file is given, so the self-signed chain is refused. Each direction fails
  // at connect with its own error number, and both give the same cause text. The server root gets
  // no file and the local file keeps its content.
  StoreSettings("1", "");
  WriteFile(LocalPath("ord.txt"), "lokal");
  EXPECT_FALSE(SendFil(session_, LocalPath("ord.txt")));
  EXPECT_EQ(kFtpErrorSendConnect, LastFtpError);
  EXPECT_EQ("certificate not trusted: self-signed certificate in certificate chain",
            session_.LastFailureCause());
  EXPECT_FALSE(HentFil(session_, LocalPath("ord.txt")));
  EXPECT_EQ(kFtpErrorFetchConnect, LastFtpError);
  EXPECT_EQ("certificate not trusted: self-signed certificate in certificate chain",
            session_.LastFailureCause());
  EXPECT_FALSE(session_.Encrypted());
  EXPECT_FALSE(std::filesystem::exists(RootPath("ord.txt")));
  EXPECT_EQ("lokal", ReadFile(LocalPath("ord.txt")));
}

}  // namespace
}  // namespace duduved
