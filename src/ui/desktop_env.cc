/*
 * Shows the program's boxes as modal Qt message boxes, holding back any asked for before the
 * QApplication exists, and passes the server settings dialog to ServerOppsettForm.
 */
#include "ui/desktop_env.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/forms.h"
#include "ui/qt_text.h"
#include "ui/serveroppsett.h"

namespace duduved {

void DesktopEnv::MessageBox(const std::string& title, const std::string& text) {
  Box(false, title, text);
}

void DesktopEnv::ErrorBox(const std::string& title, const std::string& text) {
  Box(true, title, text);
}

void DesktopEnv::ServerSettingsDialog(const std::string& caption,
                                      const std::string& settings_name) {
  ShowServerSettingsDialog(caption, settings_name);
}

void DesktopEnv::QtReady() {
  // Set before the queue is drained: a box asked for while a waiting box is open then shows at
  // once instead of being pushed onto the vector being iterated.
  qt_ready_ = true;
  for (const PendingBox& box : pending_) ShowQtBox(box.error_box, box.title, box.text);
  pending_.clear();
}

void DesktopEnv::Box(bool error_box, const std::string& title, const std::string& text) {
  if (qt_ready_) {
    ShowQtBox(error_box, title, text);
  } else {
    // Each waiting box keeps its own copy of the title and text until QtReady.
    pending_.push_back({error_box, title, text});
  }
}

void ShowQtBox(bool error_box, const std::string& title, const std::string& text) {
  // The "FEIL" boxes have no icon; the error box has the error icon.
  QMessageBox box(error_box ? QMessageBox::Critical : QMessageBox::NoIcon, FromProgramText(title),
                  FromProgramText(text), QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

void ShowServerSettingsDialog(const std::string& caption, const std::string& settings_name) {
  // ServerOppsettForm is a QPointer and turns null once the dialog is deleted, so no dialog is
  // shown then.
  if (ServerOppsettForm) ServerOppsettForm->ShowServerSettings(caption, settings_name);
}

}  // namespace duduved
