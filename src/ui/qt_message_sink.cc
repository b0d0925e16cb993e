#include "ui/qt_message_sink.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/message_sink.h"
#include "ui/qt_text.h"

namespace duduved {
namespace {

void ShowBox(QMessageBox::Icon icon, const std::string& title, const std::string& text) {
  QMessageBox box(icon, FromProgramText(title), FromProgramText(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

}  // namespace

void InstallQtMessageSink() {
  SetMessageSink(MessageSink{[](const std::string& title, const std::string& text) {
                               ShowBox(QMessageBox::Warning, title, text);
                             },
                             [](const std::string& title, const std::string& text) {
                               ShowBox(QMessageBox::Critical, title, text);
                             }});
}

}  // namespace duduved
