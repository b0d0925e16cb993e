// The desktop program's environment: the "FEIL" boxes and the error box as modal Qt message
// boxes, the server settings dialog as the window ServerOppsettForm; the rest as the system's.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace duduved {

class DesktopEnv : public EnvWrapper {
 public:
  DesktopEnv() : EnvWrapper(Env::Default()) {}

  // Until QtReady, boxes wait: they cannot be shown before the QApplication exists.
  void MessageBox(const std::string& title, const std::string& text) override;
  void ErrorBox(const std::string& title, const std::string& text) override;
  void ServerSettingsDialog(const std::string& caption, const std::string& settings_name) override;

  // Once the QApplication exists: shows the boxes that waited, in order, and from now on shows
  // each box at once.
  void QtReady();

 private:
  struct PendingBox {
    bool error_box;
    std::string title;
    std::string text;
  };
  void Box(bool error_box, const std::string& title, const std::string& text);

  bool qt_ready_ = false;
  std::vector<PendingBox> pending_;
};

// Shows one box now: the error box (`error_box`, with the error icon) or a message box (no
// icon), with one OK button and the text as given. Needs the QApplication, on its thread; the box
// belongs to the active window.
void ShowQtBox(bool error_box, const std::string& title, const std::string& text);

// Shows ServerOppsettForm modally for one settings set; nothing when that window is gone.
void ShowServerSettingsDialog(const std::string& caption, const std::string& settings_name);

}  // namespace duduved
