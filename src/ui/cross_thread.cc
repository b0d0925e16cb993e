/*
 * Moves the environment's boxes and the server settings dialog onto the application's thread, and
 * waits until each is done.
 */
#include "ui/cross_thread.h"

namespace duduved {

void UiThreadEnv::MessageBox(const std::string& title, const std::string& text) {
  OnUiThread([&] { EnvWrapper::MessageBox(title, text); });
}

void UiThreadEnv::ErrorBox(const std::string& title, const std::string& text) {
  OnUiThread([&] { EnvWrapper::ErrorBox(title, text); });
}

void UiThreadEnv::ServerSettingsDialog(const std::string& caption,
                                       const std::string& settings_name) {
  OnUiThread([&] { EnvWrapper::ServerSettingsDialog(caption, settings_name); });
}

// With no application object there is no thread to hand over to, so the call runs here. The
// lambdas capture by reference, which works because the hand-over waits.
void UiThreadEnv::OnUiThread(const std::function<void()>& call) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    CallOnThreadOf(app, call);
  } else {
    call();
  }
}

}  // namespace duduved
