#include "frame/startup.h"

#include "frame/fileutil.h"
#include "frame/folders.h"
#include "frame/identity.h"
#include "frame/settings.h"
#include "frame/textfil.h"
#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/inout_error.h"
#include "platform/message_sink.h"

namespace duduved {

bool DebugMode = false;
std::string SettingsFileName = kSettingsFileBaseName;
std::string SettingsFolder;

namespace {

bool g_started = false;
bool g_shut_down = false;
bool g_prepared = false;

// A number or yes/no setting of "STANDARD", whatever section is current; 0 when missing.
int32_t StandardInt(const char* key) {
  int32_t value = 0;
  return ParseSettingInt(SettingsStore->Read("STANDARD", key, ""), &value) ? value : 0;
}

// A file that cannot be found counts as read-only here, and so does one that a save could only
// rewrite in place.
bool ReadOnlyAtShutdown(const std::string& name) {
  return !FileExists(name) || SettingsFileReadOnly(name);
}

void ApplyCodePageSetting() {
  const int32_t code_page = StandardInt("CodePage");
  if (code_page == static_cast<int32_t>(CodePage::kUtf8)) SetWordListCodePage(CodePage::kUtf8);
  if (code_page == static_cast<int32_t>(CodePage::kCp1252)) SetWordListCodePage(CodePage::kCp1252);
}

// Finds and opens the settings file, makes sure the folder tree and the data folder exist and
// fixes the log file name. Runs before anything that needs the store or the log, so the tree
// created for "-install" or on a first run is stored and its lines are logged.
void PrepareStoreAndLog(bool install) {
  g_prepared = true;
  const std::string current = CurrentDirectory();
  const std::string current_folder =
      current.empty() || current.back() == '/' ? current : current + "/";
  SettingsFolder = FileExists(current_folder + kSettingsFileBaseName)
                       ? current_folder
                       : ApplicationDataRoot() + "etc/";
  const bool tree_missing = !FolderExists(SettingsFolder);
  SettingsFileName = FullPath(SettingsFolder + kSettingsFileBaseName);
  SettingsFolder = SettingsFileName.substr(0, SettingsFileName.rfind('/') + 1);

  OpenSettings(SettingsFileName);
  ApplyCodePageSetting();
  if (tree_missing || install) CreateFolderTree();
  SetFolder("etc", SettingsFolder);
  if (!FolderExists(GetFolder("data"))) {
    SetFolder("data", ApplicationDataRoot() + "data/");
    CreateFolderTree();
  }
  LogFileName = LogFolder() + LogFileNameFor(CurrentEnv().ExecutablePath());
}

void ScanSwitches(const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const StartupSwitch* found = FindStartupSwitch(arguments[i]);
    if (found == nullptr) continue;
    // The value is not skipped: the scan looks at it as a switch too.
    const std::string value =
        found->takes_value && i + 1 < arguments.size() ? arguments[i + 1] : std::string();
    switch (found->id) {
      case StartupSwitchId::kDebug:
        DebugMode = true;
        break;
      case StartupSwitchId::kInstall:
        DebugMode = true;
        if (g_prepared) {
          CreateFolderTree();
        } else {
          PrepareStoreAndLog(true);
        }
        break;
      case StartupSwitchId::kIp:
        IPOverride = value.substr(0, kMaxIPOverride);
        break;
      case StartupSwitchId::kUser:
        UserOverride = value.substr(0, kMaxUserOverride);
        break;
      case StartupSwitchId::kCaption:
        break;  // accepted; nothing reads it
    }
  }
}

}  // namespace

const StartupSwitch* FindStartupSwitch(std::string_view argument) {
  for (const StartupSwitch& entry : kStartupSwitches) {
    if (entry.name == argument) return &entry;
  }
  return nullptr;
}

std::string LogFileNameFor(const std::string& executable) {
  std::string name = FileNamePart(executable);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".log";
}

void FrameStartup(const std::vector<std::string>& arguments) {
  if (g_started) return;
  g_started = true;
  HoldLogLines();
  try {
    ScanSwitches(arguments);
    if (!g_prepared) PrepareStoreAndLog(false);
  } catch (...) {
    ReleaseHeldLogLines();
    throw;
  }
  if (StandardInt("ClearLogFileOnStartup") != 0) {
    try {
      ClearLog();
    } catch (const EInOutError&) {
      // The log could not be created: its box has told so already, and start-up goes on.
    }
  }
  ReleaseHeldLogLines();
  if (!DebugMode) DebugMode = StandardInt("ProgramDebug") != 0;
  if (DebugMode) {
    LogLine("START: " + CurrentEnv().ExecutablePath());
    LogLine("INIFIL: " + SettingsFileName);
    LogLine("BRUKER: " + UserName());
    LogLogin();
  }
}

void FrameStartup(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  FrameStartup(arguments);
}

void FrameShutdown() {
  if (!g_started || g_shut_down) return;
  g_shut_down = true;
  std::string save_error;
  if (SettingsOpen() && !ReadOnlyAtShutdown(SettingsFileName)) {
    try {
      SaveSettings();
    } catch (const ESettingsFileError& error) {
      save_error = error.what();
      ShowErrorBox(save_error);
    }
  }
  DiscardSettings();
  if (DebugMode) {
    if (ReadOnlyAtShutdown(SettingsFileName)) {
      LogLine("ADVARSEL: " + SettingsFileName + " er skrivebeskyttet og vil ikke bli lagret.");
    } else if (!save_error.empty()) {
      LogLine("FEIL: " + save_error);  // not "Oppdaterer": nothing was written
    } else {
      LogLine("Oppdaterer " + SettingsFileName);
    }
    LogLine("AVSLUTTER PROGRAM. " + std::to_string(ErrorCount) + " feilmeldinger og " +
            std::to_string(WarningCount) + " advarsler");
  }
  SettingsFileName.clear();
  SettingsFolder.clear();
}

void ResetFrameState() {
  DebugMode = false;
  SettingsFileName = kSettingsFileBaseName;
  SettingsFolder.clear();
  g_started = g_shut_down = g_prepared = false;
  ResetSettingsState();
  ResetLogState();
  ResetIdentityState();
  SetWordListCodePage(CodePage::kCp1252);
}

}  // namespace duduved
