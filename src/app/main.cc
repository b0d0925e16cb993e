// duduved: the desktop program. The frame starts first, then the windows are created in their
// fixed order, the event loop runs until the main window closes, and the frame shuts down.
#include <QApplication>
#include <exception>

#include "frame/startup.h"
#include "frame/xmldata.h"
#include "platform/env.h"
#include "platform/message_sink.h"
#include "ui/cross_thread.h"
#include "ui/desktop_env.h"
#include "ui/forms.h"
#include "ui/translations.h"
#include "ui/vrelt.h"

namespace duduved {
namespace {

int Main(int argc, char** argv, DesktopEnv& env) {
  SetApplicationTitle(ApplicationTitleFor(env.ExecutablePath()));
  // The trace routine logs "XML: " lines in debug mode; the program installs it as it starts.
  InstallTraceHook(&XmlTrace);
  bool started = true;
  try {
    FrameStartup(argc, argv);
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());  // waits for Qt
    started = false;
  }

  // Qt sees the program name only: the program's switches are its own five and nothing else.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  const NorwegianTranslations translations;
  env.QtReady();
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

int main(int argc, char** argv) {
  duduved::DesktopEnv env;
  // The engines may run on a worker thread; their boxes still show on the window's thread.
  duduved::UiThreadEnv ui_thread_env(&env);
  duduved::InstallEnv(&ui_thread_env);
  const int status = duduved::Main(argc, argv, env);
  duduved::InstallEnv(nullptr);
  return status;
}
