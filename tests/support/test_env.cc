#include "support/test_env.h"

#include "frame/startup.h"
#include "frame/xmldata.h"
#include "platform/message_sink.h"
#include "transfer/ftp_settings.h"
#include "transfer/transfer.h"
#include "wordlist/convert.h"

namespace duduved::testing {

void ResetProcessState() {
  ResetFrameState();
  InstallTraceHook(nullptr);
  ResetWordListState();
  ResetFtpSettings();
  ResetTransferState();
  SetApplicationTitle("Duduved");
}

TestEnv::TestEnv() : EnvWrapper(&CurrentEnv()) {
  ResetProcessState();
  previous_ = InstallEnv(this);
}

TestEnv::~TestEnv() {
  InstallEnv(previous_);
  ResetProcessState();
}

std::vector<std::string> TestEnv::MessageTexts() const {
  std::vector<std::string> texts;
  for (const Box& box : message_boxes) texts.push_back(box.text);
  return texts;
}

std::vector<std::string> TestEnv::ErrorLines() const {
  std::vector<std::string> lines;
  for (const Box& box : error_boxes) lines.push_back(box.title + ": " + box.text);
  return lines;
}

std::tm TestEnv::LocalTimeNow() { return clock ? clock() : EnvWrapper::LocalTimeNow(); }

std::shared_ptr<const RegistryView> TestEnv::Registry() {
  return registry ? registry : EnvWrapper::Registry();
}

void TestEnv::MessageBox(const std::string& title, const std::string& text) {
  message_boxes.push_back({title, text});
}

void TestEnv::ErrorBox(const std::string& title, const std::string& text) {
  error_boxes.push_back({title, text});
}

void TestEnv::ServerSettingsDialog(const std::string& caption, const std::string& settings_name) {
  if (server_settings_dialog) {
    server_settings_dialog(caption, settings_name);
  } else {
    EnvWrapper::ServerSettingsDialog(caption, settings_name);
  }
}

std::string TestEnv::ExecutablePath() {
  return executable_path.empty() ? EnvWrapper::ExecutablePath() : executable_path;
}

}  // namespace duduved::testing
