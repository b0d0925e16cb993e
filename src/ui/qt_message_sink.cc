/*
 * Routes the program's message sink to modal Qt message boxes: warning boxes for messages and
 * critical boxes for errors, owned by the active window.
 */
#include "ui/qt_message_sink.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/message_sink.h"
#include "ui/qt_text.h"

namespace duduved {

void ShowQtBox(bool error_box, const std::string& title, const std::string& text) {
  // Texts arrive as UTF-8 program text; the parent is the active window, which can be null when
  // none is active.
  QMessageBox box(error_box ? QMessageBox::Critical : QMessageBox::Warning, FromProgramText(title),
                  FromProgramText(text), QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

void InstallQtMessageSink() {
  // The first function shows warning boxes, the second critical ones.
  SetMessageSink(MessageSink{
      [](const std::string& title, const std::string& text) { ShowQtBox(false, title, text); },
      [](const std::string& title, const std::string& text) { ShowQtBox(true, title, text); }});
}

}  // namespace duduved
