// The transfer window: layout, FormShow and the FTP client's events on the real widgets.
#include "ui/ftpunit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/fileutil.h"
#include "frame/textfil.h"
#include "net/ftp.h"
#include "support/ftp_server_fixture.h"
#include "tests/ui/ui_test_env.h"
#include "transfer/ftp_settings.h"
#include "transfer/transfer.h"
#include "ui/forms.h"
#include "ui/serveroppsett.h"
#include "ui/status_panels.h"
#include "ui_ftpunit.h"
#include "ui_serveroppsett.h"

namespace duduved {
namespace {

// Each test builds a fresh TFTPform. ui() reaches its generated widgets, and Panel(i) reads the
// text of status-bar panel i.
class FtpFormTest : public uitest::UiTest {
 protected:
  Ui::TFTPform* ui() { return form_.Form(); }
  std::string Panel(int i) { return ui()->StatusBar1->PanelText(i).toStdString(); }

  TFTPform form_;
};

// Traced from the cases: only the file name of "/ord/ord.txt" is shown. A CR LF inside the cause
// becomes a space, and a trailing CR LF is dropped. An error number of 0 omits the "(feil nr. …)"
// part. With no cause, nothing follows that part, and with neither number nor cause the text
// points to the log file.
TEST(TransferOutcomeTest, WhatTheMainWindowSays) {
  const struct {
    bool send;
    bool succeeded;
    int32_t error_number;
    const char* cause;
    const char* text;
  } cases[] = {
      {true, true, 0, "", "Sendt: ord.txt"},
      {false, true, 0, "", "Hentet: ord.txt"},
      {true, false, 502, "Socket Error # 10061\r\nConnection refused.",
       "Sending av ord.txt mislyktes (feil nr. 502): Socket Error # 10061 Connection refused."},
      {false, false, 0, "550 No such file.\r\n", "Henting av ord.txt mislyktes: 550 No such file."},
      {false, false, 500, "", "Henting av ord.txt mislyktes (feil nr. 500)"},
      {true, false, 0, "", "Sending av ord.txt mislyktes: se loggfilen"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text,
              TransferOutcomeText(c.send, "/ord/ord.txt", c.succeeded, c.error_number, c.cause));
  }
}

TEST_F(FtpFormTest, LayoutAtStart) {
  EXPECT_EQ("FTPform", form_.windowTitle());
  EXPECT_EQ(QPoint(408, 424), form_.pos());
  EXPECT_FALSE(form_.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form_.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(QRect(8, 8, 201, 13), ui()->ftpfil->geometry());
  EXPECT_EQ("filnavn.ending", ui()->ftpfil->text());
  EXPECT_TRUE(ui()->ftpfil->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(QRect(8, 32, 201, 16), ui()->ProgressBar1->geometry());
  EXPECT_EQ(0, ui()->ProgressBar1->minimum());
  EXPECT_EQ(100, ui()->ProgressBar1->maximum());
  // The status bar is 19 pixels high and sits on the form's bottom edge.
  EXPECT_EQ(form_.height() - 19, ui()->StatusBar1->y());
  EXPECT_EQ(19, ui()->StatusBar1->height());
  ASSERT_EQ(2, ui()->StatusBar1->PanelCount());
  EXPECT_EQ("0", Panel(0));
  EXPECT_TRUE(ui()->StatusBar1->Panel(0)->alignment() & Qt::AlignRight);
  EXPECT_EQ(58, ui()->StatusBar1->Panel(0)->width());
  EXPECT_EQ("Klar", Panel(1));
  // Panel 1 starts at 60, just past panel 0, which is 58 wide.
  EXPECT_EQ(60, ui()->StatusBar1->Panel(1)->x());
}

// The caption comes from FtpSettings.host, and the label is emptied only when a hidden window
// becomes shown.
TEST_F(FtpFormTest, EveryShowingTakesTheCaptionFromTheHostAndEmptiesTheLabel) {
  form_.ShowView();
  EXPECT_EQ("localhost", form_.windowTitle());
  EXPECT_EQ("", ui()->ftpfil->text());
  form_.SetFileLabel("ord.txt");
  // Showing a shown window is no new showing.
  form_.ShowView();
  EXPECT_EQ("ord.txt", ui()->ftpfil->text());
  form_.HideView();
  EXPECT_FALSE(form_.isVisible());
  // A changed host takes effect at the next showing, once the window has been hidden in between.
  FtpSettings.host = "ftp.example.no";
  form_.ShowView();
  EXPECT_EQ("ftp.example.no", form_.windowTitle());
  EXPECT_EQ("", ui()->ftpfil->text());
  form_.HideView();
}

TEST_F(FtpFormTest, ClientEventsMoveTheBarAndThePanels) {
  // The maximum is raised to 1000 first, so that position 400 is inside the range.
  ASSERT_TRUE(form_.SetProgressMax(1000));
  form_.IdFTP1Connected();
  EXPECT_EQ("Tilkoblet", Panel(1));
  form_.IdFTP1WorkBegin(TWorkMode::kRead, 1000);
  EXPECT_EQ("Laster ned data", Panel(1));
  form_.IdFTP1Work(TWorkMode::kRead, 400);
  EXPECT_EQ(400, ui()->ProgressBar1->value());
  EXPECT_EQ("400", Panel(0));
  form_.IdFTP1WorkBegin(TWorkMode::kWrite, 0);
  EXPECT_EQ("Laster opp data", Panel(1));
  // Mode 7 is neither read nor write, so panel 1 keeps "Laster opp data".
  form_.IdFTP1WorkBegin(static_cast<TWorkMode>(7), 0);
  EXPECT_EQ("Laster opp data", Panel(1));
  // Beyond the maximum the bar keeps its place; the count still shows.
  form_.IdFTP1Work(TWorkMode::kWrite, 1500);
  EXPECT_EQ(400, ui()->ProgressBar1->value());
  EXPECT_EQ("1500", Panel(0));
  form_.IdFTP1Disconnected();
  EXPECT_EQ("Frakoblet", Panel(1));
}

TEST_F(FtpFormTest, ProgressRangeRefusesAMaximumBelowTheMinimum) {
  // -1 is below the minimum of 0, and 1 << 31 (2147483648) is beyond the bar's int range. Both are
  // refused and leave the maximum at 100.
  EXPECT_FALSE(form_.SetProgressMax(-1));
  EXPECT_FALSE(form_.SetProgressMax(int64_t{1} << 31));
  EXPECT_EQ(100, ui()->ProgressBar1->maximum());
  // A maximum of 0 is accepted. After it, position 0 is valid and -5 is refused.
  EXPECT_TRUE(form_.SetProgressMax(0));  // an empty file
  EXPECT_EQ(0, ui()->ProgressBar1->maximum());
  EXPECT_TRUE(form_.SetProgressPosition(0));
  EXPECT_FALSE(form_.SetProgressPosition(-5));
}

TEST_F(FtpFormTest, EnsureFtpSettingsShowsTheServerSettingsDialog) {
  TServerOppsettForm dialog;
  // The global points at this stack dialog only until it is set back to nullptr, before the dialog
  // goes out of scope.
  ServerOppsettForm = &dialog;
  QString title;
  QString host_shown;
  uitest::ModalPoller poller([&](QWidget* modal) {
    title = modal->windowTitle();
    host_shown = dialog.Form()->server->text();
    dialog.Form()->server->setText("ftp.example.no");
    modal->close();
  });
  FtpSettings.host.clear();
  // With an empty host, EnsureFtpSettings opens the dialog. The host typed there before closing
  // ends up in FtpSettings.
  EnsureFtpSettings();
  ServerOppsettForm = nullptr;
  EXPECT_EQ(1, poller.Handled());
  EXPECT_EQ("Oppsett FTP-server", title);
  EXPECT_EQ("localhost", host_shown);
  EXPECT_EQ("ftp.example.no", FtpSettings.host);
  EXPECT_EQ("visitorpw", FtpSettings.password);
}

// A real transfer through the window against the test FTP server.
class FtpFormTransferTest : public FtpFormTest {
 protected:
  // The server is rooted at home_/root, and FtpSettings is filled directly, so the transfers use
  // the plain in-memory values. The client's events are wrapped so that each one first runs the
  // window's own handler and then records panel 1.
  void SetUp() override {
    std::filesystem::create_directory(home_ / "root");
    std::filesystem::create_directory(home_ / "local");
    ASSERT_EQ("", server_.Start(home_ / "root", home_ / "server.log"));
    FtpSettings.host = "127.0.0.1";
    FtpSettings.port = server_.Port();
    FtpSettings.user_name = testing::FtpTestServer::kUser;
    FtpSettings.password = testing::FtpTestServer::kPassword;
    LogFileName = home_ / "duduved.log";
    // What the window shows right after each client event, and every bar position.
    TIdFTP& client = form_.Session().Client();
    Observe(client.OnConnected);
    Observe(client.OnDisconnected);
    auto begin = client.OnWorkBegin;
    client.OnWorkBegin = [this, begin](TIdComponent* sender, TWorkMode mode, int64_t max) {
      begin(sender, mode, max);
      panels_.push_back(Panel(1));
    };
    // Every value the bar takes is recorded, so the test can see intermediate positions, not only
    // the final one.
    QObject::connect(ui()->ProgressBar1, &QProgressBar::valueChanged,
                     [this](int value) { positions_.push_back(value); });
  }
  // Clearing LogFileName stops later tests from logging into this test's home.
  void TearDown() override {
    server_.Stop();
    LogFileName.clear();
  }

  void Observe(TNotifyEvent& event) {
    // The previous handler is copied by value before the event is replaced, so the wrapper calls
    // it and not itself.
    auto handler = event;
    event = [this, handler](TIdComponent* sender) {
      handler(sender);
      panels_.push_back(Panel(1));
    };
  }

  testing::FtpTestServer server_;
  std::vector<std::string> panels_;
  std::vector<int> positions_;
};

TEST_F(FtpFormTransferTest, TheWindowFollowsASendAndAFetch) {
  // 300000 bytes, so the bar's maximum and final value can be checked against a known size.
  const std::string bytes = testing::PatternBytes(300000);
  const std::string source = home_ / "local/ord.dic";
  uitest::WriteFile(source, bytes);
  ASSERT_FALSE(form_.isVisible());

  form_.SendFil(source);
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ(bytes, uitest::ReadFile(home_ / "root/ord.dic"));
  // After the transfer the window is hidden again, but it keeps the caption, label, maximum and
  // count from the send.
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ("127.0.0.1", form_.windowTitle());
  EXPECT_EQ("ord.dic", ui()->ftpfil->text());
  EXPECT_EQ(300000, ui()->ProgressBar1->maximum());
  EXPECT_EQ(300000, ui()->ProgressBar1->value());
  EXPECT_EQ("300000", Panel(0));
  EXPECT_EQ((std::vector<std::string>{"Tilkoblet", "Laster opp data", "Frakoblet"}), panels_);
  // The bar moved forward step by step during the store.
  ASSERT_GE(positions_.size(), 2u);
  // A sorted list whose first value is below 300000 means the bar rose in steps, not in one jump.
  EXPECT_TRUE(std::is_sorted(positions_.begin(), positions_.end()));
  EXPECT_LT(positions_.front(), 300000);

  panels_.clear();
  positions_.clear();
  // Removing the local file means the fetch must recreate it from the server's copy.
  std::filesystem::remove(source);
  EXPECT_TRUE(std::filesystem::exists(home_ / "root/ord.dic"));
  form_.HentFil(source);
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ(bytes, uitest::ReadFile(source));
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(300000, ui()->ProgressBar1->value());
  EXPECT_EQ("300000", Panel(0));
  EXPECT_EQ((std::vector<std::string>{"Tilkoblet", "Laster ned data", "Frakoblet"}), panels_);
  ASSERT_GE(positions_.size(), 2u);
  // The bar stood at 300000 after the send, so a first value of 0 shows the reset at the start of
  // the fetch.
  EXPECT_EQ(0, positions_.front());  // reset at the start of the operation
}

// The stored password is wrong, and FtpSettings is reset so the send loads the stored values. The
// connect fails with 502, and panel 1 goes from connected straight to disconnected with no work
// begin. The caption still takes the stored server.
TEST_F(FtpFormTransferTest, AFailedConnectLeavesTheWindowHidden) {
  // Stored settings, loaded after the window was shown: the caption follows them.
  SelectSection("SERVER-SETTING-FTP");
  WriteSetting("server", "127.0.0.1");
  WriteSettingInt("port", server_.Port());
  WriteSetting("username", testing::FtpTestServer::kUser);
  WriteSetting("password", ScramblePassword("feil"));
  ResetSection();
  FtpSettings = TFtpSettings{};
  uitest::WriteFile(home_ / "local/ord.dic", "ord");
  form_.SendFil(home_ / "local/ord.dic");
  EXPECT_EQ(502, LastFtpError);
  EXPECT_EQ("127.0.0.1", form_.windowTitle());
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ("ord.dic", ui()->ftpfil->text());
  EXPECT_EQ((std::vector<std::string>{"Tilkoblet", "Frakoblet"}), panels_);
}

}  // namespace
}  // namespace duduved
