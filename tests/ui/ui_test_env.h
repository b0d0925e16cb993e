// Helpers of the window tests: a temporary home with an open settings store and a test
// environment, a poller that acts on a modal dialog while its exec() runs, and widget look-ups by
// name.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "frame/settings.h"
#include "support/test_env.h"
#include "tests/frame/frame_test_env.h"
#include "ui/cross_thread.h"
#include "ui/desktop_env.h"

namespace duduved::uitest {

using frametest::FakeHome;
using frametest::ReadFile;
using frametest::WriteFile;

// A fresh process as far as the engines go: temporary home, open settings store (no file yet),
// counters 0, built-in FTP settings, boxes recorded, and the server settings dialog of the
// desktop program. As in the program, boxes and dialogs asked for on a worker thread are shown
// (here: recorded) on the UI thread.
class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    env_.server_settings_dialog = ShowServerSettingsDialog;
    OpenSettings(home_ / "SKELVARO.INI");
  }

  FakeHome home_;
  testing::TestEnv env_;
  UiThreadEnv ui_thread_env_{&env_};
  testing::ScopedEnv ui_thread_env_installed_{&ui_thread_env_};
};

// While alive, hands the first modal dialog that opens to `action`, once. The action runs
// inside the dialog's own event loop and should close it.
class ModalPoller {
 public:
  explicit ModalPoller(std::function<void(QWidget*)> action) : action_(std::move(action)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        timer_.stop();
        ++handled_;
        action_(modal);
      }
    });
    timer_.start(10);
  }
  int Handled() const { return handled_; }

 private:
  std::function<void(QWidget*)> action_;
  QTimer timer_;
  int handled_ = 0;
};

template <typename T>
T* Child(const QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(nullptr, child) << "no control " << name;
  return child;
}

// The names of the controls that take the focus with Tab, in the order Tab visits them,
// starting with `first`.
inline std::vector<std::string> TabChain(QWidget* first) {
  std::vector<std::string> names{first->objectName().toStdString()};
  for (QWidget* w = first->nextInFocusChain(); w != first; w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
      names.push_back(w->objectName().toStdString());
    }
  }
  return names;
}

}  // namespace duduved::uitest
