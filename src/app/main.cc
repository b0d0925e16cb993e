// duduved: the desktop program. The frame starts first, then the windows are created in their
// fixed order, the event loop runs until the main window closes, and the frame shuts down.
#include <QApplication>
#include <exception>
#include <string>
#include <vector>

#include "frame/startup.h"
#include "platform/environment.h"
#include "platform/message_sink.h"
#include "ui/forms.h"
#include "ui/qt_message_sink.h"
#include "ui/vrelt.h"

namespace duduved {
namespace {

struct PendingBox {
  bool error_box;
  std::string title;
  std::string text;
};

int Main(int argc, char** argv) {
  SetApplicationTitle(ApplicationTitleFor(ExecutablePath()));
  // Boxes raised before Qt can show them wait until it can.
  std::vector<PendingBox> pending;
  SetMessageSink({[&](const std::string& title, const std::string& text) {
                    pending.push_back({false, title, text});
                  },
                  [&](const std::string& title, const std::string& text) {
                    pending.push_back({true, title, text});
                  }});
  bool started = true;
  try {
    FrameStartup(argc, argv);
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());
    started = false;
  }

  // Qt sees the program name only: the program's switches are its own five and nothing else.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  InstallQtMessageSink();
  for (const PendingBox& box : pending) ShowQtBox(box.error_box, box.title, box.text);
  if (!started) return 1;

  int status = 0;
  {
    ApplicationForms forms;
    Vreltform->show();
    status = QApplication::exec();
  }
  FrameShutdown();
  return status;
}

}  // namespace
}  // namespace duduved

int main(int argc, char** argv) { return duduved::Main(argc, argv); }
