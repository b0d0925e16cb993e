/*
 * Implements duduved-cli's send, fetch and ftp-settings commands. Each Prepare function parses and
 * checks the options before start-up, and when they pass it stores a lambda holding a copy of the
 * parsed job; that lambda runs later, between start-up and shut-down. A transfer runs SendFil or
 * HentFil with a terminal progress view. It then prints a summary, or turns the global
 * LastFtpError, the session's failure cause and the global FtpSettings into one failure line.
 * ftp-settings either prints the stored server settings or writes the given ones and saves the
 * settings file.
 */
#include "cli/ftp_commands.h"
#include "cli/usage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>

#include "cli/failure.h"
#include "cli/progress.h"
#include "frame/fileutil.h"
#include "frame/settings.h"
#include "frame/startup.h"
#include "frame/textfil.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "transfer/ftp_settings.h"
#include "transfer/transfer.h"
#include "transfer/transfer_view.h"

namespace duduved {
namespace {

constexpr int kMaxPort = 65535;
// ServerName leaves the port out when it is this value or 0.
constexpr int kUsualFtpPort = 21;

// The transfer window on a terminal: a progress line with the bytes moved, the rate and the
// status panel's text, on standard error when it is a terminal.
class TerminalTransferView : public TransferView {
 public:
  void ShowView() override { progress_.Restart(); }
  void HideView() override { progress_.Clear(); }
  void SetFileLabel(const std::string& text) override { label_ = text; }
  // A maximum below 0 or beyond the 32-bit range is refused and leaves the previous maximum in
  // place.
  bool SetProgressMax(int64_t maximum) override {
    if (maximum < 0 || maximum > std::numeric_limits<int32_t>::max()) return false;
    maximum_ = maximum;
    return true;
  }
  // Reports whether the position lies in 0..maximum_. With a maximum of 100, a position of 150
  // returns false, yet the line still shows 150 bytes.
  bool SetProgressPosition(int64_t position) override {
    bytes_ = position;  // the line shows the bytes even beyond the expected size
    return position >= 0 && position <= maximum_;
  }
  void RepaintProgress() override { Draw(); }
  // Only the status panel's text is kept; text for any other panel is dropped.
  void SetPanelText(int panel, const std::string& text) override {
    if (panel == kStatusPanel) status_ = text;
  }
  void RepaintStatusBar() override { Draw(); }
  void RepaintNow() override { Draw(); }

 private:
  // Every repaint request redraws the same line. Before SetFileLabel is called the label is empty,
  // so the text reads ": " followed by the status.
  void Draw() { progress_.UpdateTransfer(bytes_, maximum_, label_ + ": " + status_); }

  ProgressLine progress_;
  std::string label_;
  std::string status_ = kPanelReady;
  int64_t maximum_ = 0;
  int64_t bytes_ = 0;
};

// Holds only what the command line gave, since each field of values is optional. arguments are the
// words that are not options.
struct FtpOptions {
  FtpSettingsOverride values;
  std::optional<std::string> name;  // ftp-settings only
  std::vector<std::string> arguments;
};

// The five-digit limit keeps value far below int overflow before the range check. "00021" gives
// 21, while "65536", "+21" and "" are refused.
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
  // Echo is turned off only when standard input is a terminal whose attributes could be read. The
  // saved attributes are put back after the line is read, even when no line came.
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
  // Drops the CR of a CRLF line end, so "secret\r" becomes "secret".
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return got;
}

// A value that goes into a command line of the protocol or a line of the log.
bool HoldsLineBreakOrNul(const std::string& text) {
  // The explicit length 3 is needed to put the NUL into the set; a plain literal would end at it.
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The options of send and fetch. Only ftp-settings also knows --name and --active.
constexpr KnownOption kTransferOptions[] = {
    {"--host", true},    {"--port", true},    {"--folder", true}, {"--user", true},
    {"--tls", false},    {"--no-tls", false}, {"--cacert", true}, {"--password-stdin", false},
    {"--passive", false}};
constexpr KnownOption kSettingsOptions[] = {
    {"--name", true},     {"--host", true},   {"--port", true},
    {"--folder", true},   {"--user", true},   {"--tls", false},
    {"--no-tls", false},  {"--cacert", true}, {"--password-stdin", false},
    {"--passive", false}, {"--active", false}};

// The options of the three commands (the parser knows which each takes). Returns an error
// message, empty when all is well.
std::string ParseFtpOptions(const ParsedArguments& parsed, FtpOptions* out) {
  bool read_password = false;
  out->arguments = parsed.arguments;
  // Options are taken in the order given, so the last one wins. "--tls --no-tls" gives tls false,
  // and "--passive --active" gives passive false.
  for (const GivenOption& option : parsed.options) {
    const std::string name(option.name);
    const std::string& value = option.value;
    if (HoldsLineBreakOrNul(value)) return name + " may not hold a line break";
    if (name == "--host") {
      // An empty host would bring back the built-in server and overwrite the stored one.
      if (value.empty()) return "--host needs a host name";
      out->values.host = value;
    } else if (name == "--port") {
      int32_t port = 0;
      if (!ParsePort(value, &port)) return "--port needs a number from 0 to 65535";
      out->values.port = port;
    } else if (name == "--folder") {
      out->values.folder = value;
    } else if (name == "--user") {
      out->values.user_name = value;
    } else if (name == "--name") {
      out->name = value;
    } else if (name == "--password-stdin") {
      read_password = true;
    } else if (name == "--tls" || name == "--no-tls") {
      out->values.tls = name == "--tls";
    } else if (name == "--cacert") {
      if (value.empty()) return "--cacert needs a file name";
      // Made absolute and normalized now, so a stored path keeps naming the same file from another
      // working directory. "certs/../ca.pem" given in /w becomes "/w/ca.pem".
      out->values.ca_file = std::filesystem::absolute(value).lexically_normal().string();
    } else if (name == "--passive") {
      out->values.passive = true;
    } else if (name == "--active") {
      out->values.passive = false;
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

// Both arguments are ignored. The notice names the settings section and the settings file that the
// defaults will be written to.
void TellAboutFtpDefaults(const std::string& /*caption*/, const std::string& /*settings_name*/) {
  std::fprintf(stderr,
               "duduved-cli: no FTP server was given; the default FTP server settings are used and "
               "are stored in [%s] of %s when the run ends. 'duduved-cli ftp-settings' changes "
               "them.\n",
               ServerSettingsSection(kFtpSettingsName).c_str(), SettingsFileName.c_str());
}

namespace {

// Copied whole into the run lambda, so it outlives PrepareTransfer.
struct TransferJob {
  bool send = false;
  FtpOptions options;
  // absolute() uses the working directory at preparation time, which is before start-up.
  std::string path;                     // made absolute
  std::optional<std::string> log_user;  // a --user before the command
};

const char* OperationName(bool send) { return send ? "send" : "fetch"; }

// The server of the last transfer as the messages name it: the host, and the port when it is
// not 21. The transfer took its values from FtpSettings.
std::string ServerName() {
  // Reads the global FtpSettings, so it names the server of the last transfer only once a transfer
  // has filled them. Host "files" with port 2121 gives "files:2121"; with port 21 it gives
  // "files".
  std::string name = FtpSettings.host;
  if (FtpSettings.port != 0 && FtpSettings.port != kUsualFtpPort) {
    name += ':';
    name += std::to_string(FtpSettings.port);
  }
  return name;
}

// Which user logged in, and, when a --user stood before the command only, that it named the
// user of the log and not the login.
std::string UserText(const TransferJob& job) {
  std::string text = "user " + FtpSettings.user_name;
  // The note is added only when --user stood before the command and not after it, so the login
  // fell back to the stored user.
  if (job.log_user && !job.options.values.user_name) {
    text += " (--user " + *job.log_user +
            " before the command names the log's user; the login is given by --user after '" +
            OperationName(job.send) + "')";
  }
  return text;
}

// The cause's words on one line ("Socket Error # 10061", CR LF, "Connection refused." gives
// "Socket Error # 10061 Connection refused.").
std::string OneLine(const std::string& text) {
  // CR is dropped and LF becomes a space, so a multi-line cause fits into one message line.
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    line += c == '\n' ? ' ' : c;
  }
  return line;
}

// The Windows Sockets number of a socket failure's cause ("Socket Error # N ..."), or 0.
int SocketErrorOfCause(const std::string& cause) {
  // atoi reads the digits after the prefix. A cause without the prefix, or without digits after
  // it, gives 0, which callers treat as "not a socket error".
  constexpr std::string_view kPrefix = "Socket Error # ";
  if (cause.rfind(kPrefix, 0) != 0) return 0;
  return std::atoi(cause.c_str() + kPrefix.size());
}

std::string SocketReason(int code, const std::string& cause) {
  switch (code) {
    case 10061:
      return "Connection refused";
    case kSocketHostNotFound:
      return "Host not found";
    case kSocketTryAgain:
      return "Host not found (the name server gave no answer)";
    case kSocketNoRecovery:
      return "Host not found (the name server failed)";
    case kSocketTimedOut:
      return "Timed out: the server did not answer in time";
    case 10051:
      return "Network is unreachable";
    case 10065:
      return "No route to host";
    case 10053:
    case 10054:
      return "The connection was broken off by the server";
    default: {
      // For an unlisted code the reason is the cause's text after its first line break. If there
      // is no line break, or nothing after it, the whole cause is used on one line. "Socket Error
      // # 10049\r\nX" gives "X".
      const size_t line_end = cause.find('\n');
      const std::string text = line_end == std::string::npos ? "" : cause.substr(line_end + 1);
      return text.empty() ? OneLine(cause) : text;
    }
  }
}

// Why a local file cannot be sent: the system's words, or its size beyond 32 bits.
std::string LocalFileReason(const std::string& path) {
  // O_NONBLOCK keeps opening a FIFO from waiting for a writer. The checks go in order: an open
  // error, then a folder, then a size above 2147483647 bytes; only after those comes the generic
  // text.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ReasonForErrno(errno);
  struct stat st {};
  const bool got = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (got && S_ISDIR(st.st_mode)) return ReasonForErrno(EISDIR);
  if (got && st.st_size > std::numeric_limits<int32_t>::max()) {
    return "2 GiB or larger: too large for a transfer";
  }
  return "cannot be opened for reading and writing";
}

struct TransferFailure {
  std::string subject;
  std::string reason;
};

TransferFailure ExplainFailure(const TransferJob& job, const TransferSession& session) {
  const std::string& cause = session.LastFailureCause();
  const std::string server = ServerName();
  const std::string remote = "ftp://" + server + "/" + RemoteName(FtpSettings.folder, job.path);
  // A failure without an FTP error number is blamed on the files. For send it is the local file.
  // For fetch it is a missing remote file when the session has a cause, else the temporary file
  // that could not take the path's place.
  if (LastFtpError == 0) {
    if (job.send) return {job.path, LocalFileReason(job.path)};
    if (!cause.empty()) return {remote, "No such file on the server (" + OneLine(cause) + ")"};
    const std::string temporary = TemporaryName(job.path);
    // A temporary file of zero bytes means the server sent nothing, and the existing file was left
    // as it was.
    if (FileExists(temporary) && FileSizeBytes(temporary) == 0) {
      return {remote, "the fetched file is empty, and " + job.path + " was not replaced"};
    }
    return {job.path,
            "the fetched file could not take its place" +
                (FileExists(temporary) ? "; it was kept as " + temporary : std::string())};
  }
  // "Socket Error # 10061 ..." gives "Connection refused (socket error 10061)", named against the
  // server rather than the file.
  if (const int code = SocketErrorOfCause(cause)) {
    return {server, SocketReason(code, cause) + " (socket error " + std::to_string(code) + ")"};
  }
  const bool connecting =
      LastFtpError == kFtpErrorSendConnect || LastFtpError == kFtpErrorFetchConnect;
  // The server's reply "530" refuses a login.
  if (connecting && cause.rfind("530", 0) == 0) {
    return {server, "Login refused for " + UserText(job) + " (" + OneLine(cause) + ")"};
  }
  if (connecting) return {server, "The server refused the session (" + OneLine(cause) + ")"};
  // Any other error number that is not kFtpErrorStore is reported as fetching.
  const std::string what = LastFtpError == kFtpErrorStore ? "storing" : "fetching";
  return {remote, what + " the file failed (" + OneLine(cause) + ")"};
}

int RunTransfer(const TransferJob& job) {
  TerminalTransferView view;
  TransferSession session(view, job.options.values);
  const auto started = std::chrono::steady_clock::now();
  // Success needs both a true result and LastFtpError still 0. A true result with an error number
  // is reported as a failure.
  const bool done = job.send ? SendFil(session, job.path) : HentFil(session, job.path);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (LastFtpError == 0 && done) {
    // The size is read back from the local file after the transfer. The rate guards against a zero
    // duration: 5000000 bytes in 2.00 s prints 2.5 MB/s.
    const int64_t bytes = FileSizeBytes(job.path);
    std::printf("duduved-cli: %s %s: %s, %s, %s mode, %lld bytes in %.2f s (%.1f MB/s)\n",
                job.send ? "sent" : "fetched", FileNamePart(job.path).c_str(), ServerName().c_str(),
                UserText(job).c_str(), FtpSettings.passive ? "passive" : "active",
                static_cast<long long>(bytes), seconds,
                seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0);
    return kExitOk;
  }
  // Taken before the debug-mode line below is logged, so the message does not show that line.
  const std::string last_log_line = LastLogMessage();
  const TransferFailure failure = ExplainFailure(job, session);
  if (DebugMode) LogLine("FTP: Årsak: " + failure.reason);
  ReportFailure(OperationName(job.send), failure.subject, failure.reason);
  std::fprintf(stderr, "duduved-cli: %s failed, error number %d; last log line: %s\n",
               OperationName(job.send), LastFtpError, last_log_line.c_str());
  return kExitFailed;
}

std::string PrepareTransfer(const ParsedArguments& parsed, const CommandContext& context, bool send,
                            CommandRun* run) {
  TransferJob job;
  job.send = send;
  job.log_user = context.log_user;
  if (std::string error = ParseFtpOptions(parsed, &job.options); !error.empty()) return error;
  // Exactly one non-empty path is required; "" or two paths is a usage error.
  if (job.options.arguments.size() != 1 || job.options.arguments[0].empty()) {
    return std::string(OperationName(send)) + " takes PATH";
  }
  job.path = std::filesystem::absolute(job.options.arguments[0]).lexically_normal().string();
  *run = [job] { return RunTransfer(job); };
  return {};
}

void PrintStoredFtpSettings() {
  const StoredServerSettings stored = ReadServerSettings(kFtpSettingsName);
  std::printf("name=%s\n", stored.name->c_str());
  std::printf("server=%s\n", stored.server->c_str());
  std::printf("folder=%s\n", stored.folder->c_str());
  std::printf("username=%s\n", stored.user_name->c_str());
  // The password itself is never printed; only "(hidden)" shows that one is stored.
  std::printf("password=%s\n", stored.password->empty() ? "" : "(hidden)");
  std::printf("port=%s\n", stored.port->c_str());
  std::printf("passive=%d\n", *stored.passive ? 1 : 0);
  std::printf("tls=%d\n", *stored.tls ? 1 : 0);
  std::printf("cafile=%s\n", stored.ca_file->c_str());
  // No stored server means transfers fall back to the built-in host, port and user, which are
  // named here.
  if (stored.server->empty()) {
    std::fprintf(stderr,
                 "duduved-cli: no FTP server is stored; transfers use %s, port %d, user %s.\n",
                 kDefaultFtpHost, kDefaultFtpPort, kDefaultFtpUser);
  }
}

int RunFtpSettings(const FtpOptions& options) {
  const FtpSettingsOverride& v = options.values;
  // Checked first, so an over-long password stores nothing, even when other options came with it.
  if (v.password && !PasswordFitsStoredForm(*v.password)) {
    return UsageError("the password may have at most " + std::to_string(kMaxPasswordBytes) +
                      " bytes to be stored; nothing was stored");
  }
  // --active counts as a change, because it sets passive to a present false; "ftp-settings
  // --active" therefore stores, it does not print.
  if (!options.name && !v.host && !v.folder && !v.user_name && !v.password && !v.port &&
      !v.passive && !v.tls && !v.ca_file) {
    PrintStoredFtpSettings();
    return kExitOk;
  }
  // Refused before anything is written, so a read-only settings file is left untouched.
  if (IsReadOnlyFile(SettingsFileName)) {
    ReportFailure("ftp-settings", SettingsFileName,
                  "the settings file is read-only; nothing was stored");
    return kExitFailed;
  }
  // Only the given fields are set, and the rest stay empty. "--port 2121" alone gives just port
  // "2121".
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

}  // namespace

std::span<const KnownOption> TransferCommandOptions() { return kTransferOptions; }
std::span<const KnownOption> FtpSettingsCommandOptions() { return kSettingsOptions; }

std::string PrepareSend(const ParsedArguments& parsed, const CommandContext& context,
                        CommandRun* run) {
  return PrepareTransfer(parsed, context, true, run);
}

std::string PrepareFetch(const ParsedArguments& parsed, const CommandContext& context,
                         CommandRun* run) {
  return PrepareTransfer(parsed, context, false, run);
}

std::string PrepareFtpSettings(const ParsedArguments& parsed, const CommandContext&,
                               CommandRun* run) {
  FtpOptions options;
  if (std::string error = ParseFtpOptions(parsed, &options); !error.empty()) return error;
  // ftp-settings works only on stored settings, so any path argument is a usage error.
  if (!options.arguments.empty()) return "ftp-settings takes options only";
  *run = [options] { return RunFtpSettings(options); };
  return {};
}

}  // namespace duduved
