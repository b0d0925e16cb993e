// The main window's transfer menu against the real FTP test server: the settings dialog, a send
// and a fetch on the worker, and what the window tells of a failure.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frame/textfil.h"
#include "net/ftp.h"
#include "support/ftp_server_fixture.h"
#include "tests/ui/ui_test_env.h"
#include "transfer/ftp_settings.h"
#include "transfer/transfer.h"
#include "ui/forms.h"
#include "ui/ftpunit.h"
#include "ui/serveroppsett.h"
#include "ui/status_panels.h"
#include "ui/vrelt.h"
#include "ui_ftpunit.h"
#include "ui_serveroppsett.h"
#include "ui_vrelt.h"

namespace duduved {
namespace {

using Kind = TVreltform::TransferKind;

// Each test gets a real FTP server on a root folder under the temporary home, a transfer file
// chooser that answers from chosen_, and counters of which thread the client's work events come
// on.
class TransferMenuTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(home_ / "root");
    std::filesystem::create_directory(home_ / "local");
    // Start returns an empty text on success and an error text otherwise, which the ASSERT shows.
    ASSERT_EQ("", server_.Start(home_ / "root", home_ / "server.log"));
    LogFileName = home_ / "duduved.log";
    // The chooser records each request's kind and folder in asked_ and returns chosen_, which
    // stays empty until a test sets it.
    Vreltform->SetTransferFileChooser(
        [this](QWidget*, Kind kind, const std::string& folder) -> std::optional<std::string> {
          asked_.push_back({kind, folder});
          return chosen_;
        });
    // Where the client's work happens.
    TIdFTP& client = FTPform->Session().Client();
    // The previous OnWork handler is kept and still called after counting. The counters are atomic
    // because the worker thread raises these events.
    auto work = client.OnWork;
    client.OnWork = [this, work](TIdComponent* sender, TWorkMode mode, int64_t count) {
      (QThread::currentThread() == qApp->thread() ? work_on_ui_thread_ : work_on_worker_)++;
      work(sender, mode, count);
    };
  }
  void TearDown() override {
    server_.Stop();
    // The log file name is cleared, so the next test starts without one.
    LogFileName.clear();
  }

  // Triggers a menu item; a transfer it starts runs on while the window is free, then ends.
  void Trigger(QAction* item) {
    item->trigger();
    // Only a menu item that starts a run gets its disabled controls checked. The settings item
    // runs its dialog and returns before this point.
    if (Vreltform->RunInProgress()) {
      EXPECT_FALSE(Vreltform->TransferMenu()->isEnabled());
      EXPECT_FALSE(Vreltform->Form()->SpeedButton1->isEnabled());
    }
    // The run is waited out before the menu is checked again, so every item has finished and
    // re-enabled the menu when Trigger returns.
    Vreltform->WaitForRun();
    EXPECT_TRUE(Vreltform->TransferMenu()->isEnabled());
  }
  std::string Outcome() const { return Vreltform->StatusBar()->PanelText(0).toStdString(); }

  struct Asked {
    Kind kind;
    std::string folder;
    bool operator==(const Asked&) const = default;
  };

  ApplicationForms forms_;
  testing::FtpTestServer server_;
  std::optional<std::string> chosen_;
  std::vector<Asked> asked_;
  std::atomic<int> work_on_ui_thread_{0};
  std::atomic<int> work_on_worker_{0};
};

TEST_F(TransferMenuTest, SettingsFromTheDialogThenASendAndAFetch) {
  QString title;
  uitest::ModalPoller poller([&](QWidget* modal) {
    title = modal->windowTitle();
    Ui::TServerOppsettForm* f = ServerOppsettForm->Form();
    f->server->setText("127.0.0.1");
    f->port->setText(QString::number(server_.Port()));
    f->brukernavn->setText(testing::FtpTestServer::kUser);
    f->passord->setText(testing::FtpTestServer::kPassword);
    modal->close();
  });
  // The dialog runs modally inside trigger(). The poller fills in the local server and closes it,
  // and FtpSettings then holds those values.
  Trigger(Vreltform->ServeroppsettItem());
  EXPECT_EQ(1, poller.Handled());
  EXPECT_EQ("Oppsett FTP-server", title);
  EXPECT_EQ("127.0.0.1", FtpSettings.host);
  EXPECT_EQ(server_.Port(), FtpSettings.port);
  EXPECT_EQ(testing::FtpTestServer::kUser, FtpSettings.user_name);
  EXPECT_EQ(testing::FtpTestServer::kPassword, FtpSettings.password);

  // 300000 bytes is the count the transfer window's progress bar must reach at the end.
  const std::string bytes = testing::PatternBytes(300000);
  const std::string local = home_ / "local/ord.dic";
  uitest::WriteFile(local, bytes);
  chosen_ = local;
  Trigger(Vreltform->SendFilItem());
  EXPECT_EQ(bytes, uitest::ReadFile(home_ / "root/ord.dic"));
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ("Sendt: ord.dic", Outcome());
  // The transfer window followed the transfer from the worker.
  EXPECT_FALSE(FTPform->isVisible());
  EXPECT_EQ("ord.dic", FTPform->Form()->ftpfil->text());
  EXPECT_EQ(300000, FTPform->Form()->ProgressBar1->value());
  EXPECT_EQ("Frakoblet", FTPform->Form()->StatusBar1->PanelText(1));
  // Every work event of the send came on the worker and none came on the window's thread.
  EXPECT_GT(work_on_worker_, 0);
  EXPECT_EQ(0, work_on_ui_thread_);

  std::filesystem::remove(local);
  Trigger(Vreltform->HentFilItem());
  EXPECT_EQ(bytes, uitest::ReadFile(local));
  EXPECT_EQ(0, LastFtpError);
  EXPECT_EQ("Hentet: ord.dic", Outcome());

  const std::string tmp_folder = home_.Root() + "tmp/";
  // Both the send and the fetch asked the chooser once each, in that order, with the tmp folder
  // under the temporary root.
  EXPECT_EQ((std::vector<Asked>{{Kind::kSend, tmp_folder}, {Kind::kFetch, tmp_folder}}), asked_);
  EXPECT_TRUE(env_.error_boxes.empty());
}

TEST_F(TransferMenuTest, AFailureGoesToTheStatusBarAndTheErrorBox) {
  FtpSettings.host = "127.0.0.1";
  FtpSettings.port = server_.Port();
  FtpSettings.user_name = testing::FtpTestServer::kUser;
  uitest::WriteFile(home_ / "local/ord.dic", "ord\r\n");
  const struct {
    const char* password;
    QAction* item;
    const char* file;
    const char* outcome_start;
  } cases[] = {
      {"feil", Vreltform->SendFilItem(), "ord.dic",
       "Sending av ord.dic mislyktes (feil nr. 502): "},
      {testing::FtpTestServer::kPassword, Vreltform->HentFilItem(), "mangler.txt",
       "Henting av mangler.txt mislyktes: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome_start);
    env_.error_boxes.clear();
    FtpSettings.password = c.password;
    chosen_ = home_ / ("local/" + std::string(c.file));
    Trigger(c.item);
    const std::string outcome = Outcome();
    // Position 0 means the outcome begins with the expected words.
    EXPECT_EQ(0u, outcome.find(c.outcome_start)) << outcome;
    // The cause in the session's words, its first line at least.
    const std::string cause = FTPform->Session().LastFailureCause();
    ASSERT_FALSE(cause.empty());
    // Only the cause's first line is looked for, because it may run over several lines.
    EXPECT_NE(std::string::npos, outcome.find(cause.substr(0, cause.find_first_of("\r\n"))))
        << outcome;
    // The panel's tooltip holds the same full text as the panel.
    EXPECT_EQ(Vreltform->StatusBar()->Panel(0)->toolTip().toStdString(), Outcome());
    ASSERT_EQ(1u, env_.error_boxes.size());
    EXPECT_EQ("Duduved", env_.error_boxes[0].title);
    // The error box's text starts with the status bar's text.
    EXPECT_EQ(0u, env_.error_boxes[0].text.find(Outcome())) << env_.error_boxes[0].text;
  }
  // The failed fetch left no local file behind.
  EXPECT_FALSE(std::filesystem::exists(home_ / "local/mangler.txt"));
}

}  // namespace
}  // namespace duduved
