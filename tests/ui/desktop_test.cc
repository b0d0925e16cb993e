// What the desktop program shows around its windows: the boxes, on the window's thread whoever
// asks for them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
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

namespace duduved {
namespace {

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
      box->button(QMessageBox::Ok)->click();
    });
    ShowQtBox(c.error_box, c.title, "Feil under åpning av /ord/nb.dic  (2)");
    EXPECT_EQ(1, poller.Handled());
    EXPECT_EQ(c.icon, icon);
    EXPECT_EQ(c.error_box, has_picture);
    EXPECT_EQ(QStringList{"OK"}, buttons);
    EXPECT_EQ(c.title, title.toStdString());
    EXPECT_EQ(QString::fromUtf8("Feil under åpning av /ord/nb.dic  (2)"), text);
  }
}

// Records what it is asked to show, and on which thread.
class ShownRecorder : public EnvWrapper {
 public:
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
    off_ui_thread += QThread::currentThread() != qApp->thread();
  }
};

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
  EXPECT_EQ(4u, recorder.shown.size());
}

}  // namespace
}  // namespace duduved
