#include "cli/ftp_commands.h"
#include "cli/usage.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>

#include "cli/progress.h"
#include "frame/settings.h"
#include "frame/startup.h"
#include "frame/textfil.h"
#include "platform/filesystem.h"
#include "transfer/ftp_settings.h"
#include "transfer/transfer.h"
#include "transfer/transfer_view.h"

namespace duduved {
namespace {

constexpr int kMaxPort = 65535;

// The transfer window on a terminal: a progress line with the bytes moved, the rate and the
// status panel's text, on standard error when it is a terminal.
class TerminalTransferView : public TransferView {
 public:
  void ShowView() override { progress_.Restart(); }
  void HideView() override { progress_.Clear(); }
  void SetFileLabel(const std::string& text) override { label_ = text; }
  bool SetProgressMax(int64_t maximum) override {
    if (maximum < 0 || maximum > std::numeric_limits<int32_t>::max()) return false;
    maximum_ = maximum;
    return true;
  }
  bool SetProgressPosition(int64_t position) override {
    bytes_ = position;  // the line shows the bytes even beyond the expected size
    return position >= 0 && position <= maximum_;
  }
  void RepaintProgress() override { Draw(); }
  void SetPanelText(int panel, const std::string& text) override {
    if (panel == kStatusPanel) status_ = text;
  }
  void RepaintStatusBar() override { Draw(); }
  void RepaintNow() override { Draw(); }

 private:
  void Draw() { progress_.UpdateTransfer(bytes_, maximum_, label_ + ": " + status_); }

  ProgressLine progress_;
  std::string label_;
  std::string status_ = kPanelReady;
  int64_t maximum_ = 0;
  int64_t bytes_ = 0;
};

struct FtpOptions {
  FtpSettingsOverride values;
  std::optional<std::string> name;  // ftp-settings only
  std::vector<std::string> arguments;
};

bool ParsePort(const std::string& text, int32_t* port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxPort) return false;
  *port = value;
  return true;
}

// One line of standard input, without its line end; false when there is none. On a terminal the
// typed password is not echoed.
bool ReadPasswordLine(std::string* line) {
  termios saved{};
  const bool terminal = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fprintf(stderr, "Password: ");
  }
  const bool got = static_cast<bool>(std::getline(std::cin, *line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return got;
}

// A value that goes into a command line of the protocol or a line of the log.
bool HoldsLineBreakOrNul(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The options of the three commands; `settings_command` allows --name and --active. Returns an
// error message, empty when all is well.
std::string ParseFtpOptions(const std::vector<std::string>& args, bool settings_command,
                            FtpOptions* out) {
  bool read_password = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takes_value = arg == "--host" || arg == "--port" || arg == "--folder" ||
                             arg == "--user" || arg == "--cacert" ||
                             (settings_command && arg == "--name");
    if (takes_value && i + 1 >= args.size()) return arg + " needs a value";
    if (takes_value && HoldsLineBreakOrNul(args[i + 1])) return arg + " may not hold a line break";
    if (arg == "--host") {
      // An empty host would bring back the built-in server and overwrite the stored one.
      if (args[i + 1].empty()) return "--host needs a host name";
      out->values.host = args[++i];
    } else if (arg == "--port") {
      int32_t port = 0;
      if (!ParsePort(args[++i], &port)) return "--port needs a number from 0 to 65535";
      out->values.port = port;
    } else if (arg == "--folder") {
      out->values.folder = args[++i];
    } else if (arg == "--user") {
      out->values.user_name = args[++i];
    } else if (arg == "--name" && settings_command) {
      out->name = args[++i];
    } else if (arg == "--password-stdin") {
      read_password = true;
    } else if (arg == "--tls" || arg == "--no-tls") {
      out->values.tls = arg == "--tls";
    } else if (arg == "--cacert") {
      if (args[i + 1].empty()) return "--cacert needs a file name";
      out->values.ca_file = std::filesystem::absolute(args[++i]).lexically_normal().string();
    } else if (arg == "--passive") {
      out->values.passive = true;
    } else if (arg == "--active" && settings_command) {
      out->values.passive = false;
    } else if (arg == "--") {
      out->arguments.insert(out->arguments.end(), args.begin() + static_cast<ptrdiff_t>(i) + 1,
                            args.end());
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option '" + arg + "'";
    } else {
      out->arguments.push_back(arg);
    }
  }
  // The password never stands on the command line, where others could read it.
  if (read_password) {
    std::string password;
    if (!ReadPasswordLine(&password)) return "--password-stdin found no line on standard input";
    if (HoldsLineBreakOrNul(password)) return "the password may not hold a NUL byte";
    out->values.password = password;
  }
  return {};
}

}  // namespace

void TellAboutFtpDefaults(const std::string& /*caption*/, const std::string& /*settings_name*/) {
  std::fprintf(stderr,
               "duduved-cli: no FTP server was given; the default FTP server settings are used and "
               "are stored in [%s] of %s when the run ends. 'duduved-cli ftp-settings' changes "
               "them.\n",
               ServerSettingsSection(kFtpSettingsName).c_str(), SettingsFileName.c_str());
}

namespace {

int RunTransfer(const std::vector<std::string>& args, bool send) {
  FtpOptions options;
  if (std::string error = ParseFtpOptions(args, false, &options); !error.empty()) {
    return UsageError(error);
  }
  if (options.arguments.size() != 1 || options.arguments[0].empty()) {
    return UsageError(std::string(send ? "send" : "fetch") + " takes PATH");
  }
  const std::string path =
      std::filesystem::absolute(options.arguments[0]).lexically_normal().string();

  TerminalTransferView view;
  TransferSession session(view, options.values);
  const bool done = send ? SendFil(session, path) : HentFil(session, path);
  if (LastFtpError == 0 && done) return kExitOk;
  std::fprintf(stderr, "duduved-cli: %s failed, error number %d; last log line: %s\n",
               send ? "send" : "fetch", LastFtpError, LastLogMessage().c_str());
  return kExitFailed;
}

void PrintStoredFtpSettings() {
  const StoredServerSettings stored = ReadServerSettings(kFtpSettingsName);
  std::printf("name=%s\n", stored.name->c_str());
  std::printf("server=%s\n", stored.server->c_str());
  std::printf("folder=%s\n", stored.folder->c_str());
  std::printf("username=%s\n", stored.user_name->c_str());
  std::printf("password=%s\n", stored.password->empty() ? "" : "(hidden)");
  std::printf("port=%s\n", stored.port->c_str());
  std::printf("passive=%d\n", *stored.passive ? 1 : 0);
  std::printf("tls=%d\n", *stored.tls ? 1 : 0);
  std::printf("cafile=%s\n", stored.ca_file->c_str());
  if (stored.server->empty()) {
    std::fprintf(stderr,
                 "duduved-cli: no FTP server is stored; transfers use %s, port %d, user %s.\n",
                 kDefaultFtpHost, kDefaultFtpPort, kDefaultFtpUser);
  }
}

}  // namespace

int RunSend(const std::vector<std::string>& args) { return RunTransfer(args, true); }

int RunFetch(const std::vector<std::string>& args) { return RunTransfer(args, false); }

int RunFtpSettings(const std::vector<std::string>& args) {
  FtpOptions options;
  if (std::string error = ParseFtpOptions(args, true, &options); !error.empty()) {
    return UsageError(error);
  }
  if (!options.arguments.empty()) return UsageError("ftp-settings takes options only");
  const FtpSettingsOverride& v = options.values;
  if (!options.name && !v.host && !v.folder && !v.user_name && !v.password && !v.port &&
      !v.passive && !v.tls && !v.ca_file) {
    PrintStoredFtpSettings();
    return kExitOk;
  }
  if (IsReadOnlyFile(SettingsFileName)) {
    std::fprintf(stderr, "duduved-cli: the settings file %s is read-only; nothing was stored.\n",
                 SettingsFileName.c_str());
    return kExitFailed;
  }
  StoredServerSettings given;
  given.name = options.name;
  given.server = v.host;
  given.folder = v.folder;
  given.user_name = v.user_name;
  given.password = v.password;
  if (v.port) given.port = std::to_string(*v.port);
  given.passive = v.passive;
  given.tls = v.tls;
  given.ca_file = v.ca_file;
  WriteServerSettings(kFtpSettingsName, given);
  SaveSettings();  // a failure here is the command's failure, not only shut-down's
  return kExitOk;
}

}  // namespace duduved
