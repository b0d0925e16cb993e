// What the desktop program shows around its windows: the boxes, on the window's thread whoever
// asks for them, and Qt's dialogs in Bokmål.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/ui_test_env.h"
#include "ui/cross_thread.h"
#include "ui/desktop_env.h"
#include "ui/translations.h"
#include "ui/vrelt.h"

namespace duduved {
namespace {

// ShowQtBox blocks in a modal box until the poller's callback clicks OK. Handled() == 1 proves the
// callback ran exactly once. Neither case expects the starting icon, Question.
TEST(DesktopBoxTest, TheFeilBoxHasNoIconAndTheErrorBoxTheErrorIcon) {
  const struct {
    bool error_box;
    const char* title;
    QMessageBox::Icon icon;
  } cases[] = {{false, "FEIL", QMessageBox::NoIcon}, {true, "Duduved", QMessageBox::Critical}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    QMessageBox::Icon icon = QMessageBox::Question;
    bool has_picture = true;
    QStringList buttons;
    QString title;
    QString text;
    uitest::ModalPoller poller([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(nullptr, box);
      icon = box->icon();
      has_picture = !box->iconPixmap().isNull();
      for (const QAbstractButton* button : box->buttons()) buttons << button->text();
      title = box->windowTitle();
      text = box->text();
      // Clicking OK is what lets the modal ShowQtBox call return. Without the click the loop would
      // never reach the next case.
      box->button(QMessageBox::Ok)->click();
    });
    ShowQtBox(c.error_box, c.title, "Feil under åpning av /ord/nb.dic  (2)");
    EXPECT_EQ(1, poller.Handled());
    EXPECT_EQ(c.icon, icon);
    // Only the error box carries an icon pixmap; the FEIL box with NoIcon has a null one.
    EXPECT_EQ(c.error_box, has_picture);
    EXPECT_EQ(QStringList{"OK"}, buttons);
    EXPECT_EQ(c.title, title.toStdString());
    EXPECT_EQ(QString::fromUtf8("Feil under åpning av /ord/nb.dic  (2)"), text);
  }
}

// Records what it is asked to show, and on which thread.
class ShownRecorder : public EnvWrapper {
 public:
  // Wraps the current environment and overrides only the three showing calls, so they are recorded
  // instead of opening windows.
  ShownRecorder() : EnvWrapper(&CurrentEnv()) {}
  void MessageBox(const std::string& title, const std::string& text) override {
    Record(title + ": " + text);
  }
  void ErrorBox(const std::string& title, const std::string& text) override {
    Record(title + ": " + text);
  }
  void ServerSettingsDialog(const std::string& caption, const std::string& name) override {
    Record(caption + ": " + name);
  }
  std::vector<std::string> shown;
  int off_ui_thread = 0;

 private:
  void Record(const std::string& what) {
    shown.push_back(what);
    // The bool comparison adds 1 for each call that runs on a thread other than the application's
    // thread.
    off_ui_thread += QThread::currentThread() != qApp->thread();
  }
};

// The worker's calls go through UiThreadEnv. The main thread pumps events in slices of up to 10 ms
// until the worker sets done or 30 s pass. Without this pumping, the calls queued for the UI
// thread would not run. shown_when_back being {1, 2, 3} shows that each call returned only after
// the recorder had handled it.
TEST(UiThreadEnvTest, WhatAWorkerAsksForIsShownOnTheUiThreadWhileItWaits) {
  ShownRecorder recorder;
  UiThreadEnv env(&recorder);
  std::atomic<bool> done = false;
  std::vector<size_t> shown_when_back;  // the worker's view after each call
  std::thread worker([&] {
    env.MessageBox("FEIL", "a");
    shown_when_back.push_back(recorder.shown.size());
    env.ErrorBox("Duduved", "b");
    shown_when_back.push_back(recorder.shown.size());
    env.ServerSettingsDialog("Oppsett FTP-server", "FTP");
    shown_when_back.push_back(recorder.shown.size());
    done = true;
  });
  // The deadline bounds the pumping loop, so the test reaches join and its checks even if done is
  // never set.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < give_up) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  worker.join();
  EXPECT_EQ((std::vector<std::string>{"FEIL: a", "Duduved: b", "Oppsett FTP-server: FTP"}),
            recorder.shown);
  EXPECT_EQ(0, recorder.off_ui_thread);
  EXPECT_EQ((std::vector<size_t>{1, 2, 3}), shown_when_back);

  // On the UI thread itself the call goes straight through.
  env.MessageBox("FEIL", "c");
  // The count rises from 3 to 4 without any event pumping. So on the UI thread the recorder ran
  // inside the call itself.
  EXPECT_EQ(4u, recorder.shown.size());
}

class TranslationsTest : public uitest::UiTest {};

// The translations object lives in the inner block only. Inside the block Qt's strings come out in
// Norwegian; after the block has closed, the source texts return.
TEST_F(TranslationsTest, QtDialogsSpeakBokmalWithNynorskBehindIt) {
  {
    const NorwegianTranslations translations;
    ASSERT_TRUE(translations.BokmalLoaded());
    ASSERT_TRUE(translations.NynorskLoaded());

    // The open dialog of the main window is Qt's own, so it takes the translation.
    bool qt_dialog = false;
    QString title;
    QString accept;
    QString look_in;
    QString file_name;
    uitest::ModalPoller poller([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        // Only Qt's own non-native dialog has the child button box and named labels that findChild
        // looks for. The label checks below depend on this option.
        qt_dialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
        title = dialog->windowTitle();
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
          if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) accept = open->text();
        }
        if (auto* label = dialog->findChild<QLabel*>("lookInLabel")) look_in = label->text();
        if (auto* label = dialog->findChild<QLabel*>("fileNameLabel")) file_name = label->text();
      }
      // Closing without a choice makes ChooseFileWithDialog return std::nullopt.
      modal->close();
    });
    EXPECT_EQ(std::nullopt, ChooseFileWithDialog(nullptr, home_.Home()));
    EXPECT_EQ(1, poller.Handled());
    EXPECT_TRUE(qt_dialog);
    EXPECT_EQ(QString::fromUtf8("Åpne"), title);
    EXPECT_EQ(QString::fromUtf8("&Åpne"), accept);
    EXPECT_EQ("Se i:", look_in);
    EXPECT_EQ("Fil&navn:", file_name);

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes);
    EXPECT_EQ("Avbryt", box.button(QMessageBox::Cancel)->text());
    EXPECT_EQ("OK", box.button(QMessageBox::Ok)->text());
    EXPECT_EQ("&Ja", box.button(QMessageBox::Yes)->text());

    // What the Bokmål file lacks comes from Qt's Nynorsk file.
    EXPECT_EQ(QString::fromUtf8("Forstørr"), QCoreApplication::translate("QShortcut", "Zoom In"));
  }
  // Gone with the object.
  EXPECT_EQ("Open", QCoreApplication::translate("QFileDialog", "Open"));
  // After the object is destroyed, a key that only the fallback file supplied also returns to its
  // source text.
  EXPECT_EQ("Zoom In", QCoreApplication::translate("QShortcut", "Zoom In"));
}

TEST_F(TranslationsTest, TheTransferFileDialogs) {
  // The file must exist because the send case uses ExistingFile mode, which accepts only an
  // existing file. The fetch case names ny.dic, which is absent, and AnyFile mode allows that.
  uitest::WriteFile(home_ / "ord.dic", "ord\r\n");
  const struct {
    TVreltform::TransferKind kind;
    const char* title;
    QFileDialog::AcceptMode mode;
    QFileDialog::FileMode file_mode;
    const char* accept;
    std::string chosen;
  } cases[] = {{TVreltform::TransferKind::kSend, "Send fil", QFileDialog::AcceptOpen,
                QFileDialog::ExistingFile, "&Send", home_ / "ord.dic"},
               {TVreltform::TransferKind::kFetch, "Hent fil", QFileDialog::AcceptSave,
                QFileDialog::AnyFile, "&Hent", home_ / "ny.dic"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    QFileDialog* seen = nullptr;
    uitest::ModalPoller poller([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(nullptr, dialog);
      seen = dialog;
      EXPECT_EQ(c.title, dialog->windowTitle().toStdString());
      EXPECT_EQ(c.mode, dialog->acceptMode());
      EXPECT_EQ(c.file_mode, dialog->fileMode());
      EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
      // A fetch keeps the old file under its previous name: no question before replacing.
      EXPECT_EQ(c.mode == QFileDialog::AcceptSave,
                dialog->testOption(QFileDialog::DontConfirmOverwrite));
      EXPECT_EQ(c.accept, dialog->labelText(QFileDialog::Accept).toStdString());
      EXPECT_EQ(QString::fromStdString(home_.Home()), dialog->directory().absolutePath());
      // The dialog leaves the name field alone while the field has the focus, which it gets
      // whenever the window manager gets round to it.
      if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
      dialog->selectFile(QString::fromStdString(c.chosen));
      // QFileDialog makes its accept override protected, so the call goes through a QDialog
      // pointer. The call is virtual, so the file dialog's own check of the selection still runs.
      static_cast<QDialog*>(dialog)->accept();  // as its accept button does
      // A dialog that is still visible refused the selection. Rejecting it lets the modal call
      // return, so the test fails instead of hanging.
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog took no file: "
                      << dialog->selectedFiles().join('|').toStdString();
        dialog->reject();
      }
    });
    // The path the dialog accepted comes back unchanged: ord.dic for sending, ny.dic for fetching.
    EXPECT_EQ(c.chosen, ChooseTransferFileWithDialog(nullptr, c.kind, home_.Home()));
    EXPECT_NE(nullptr, seen);
  }
}

}  // namespace
}  // namespace duduved
