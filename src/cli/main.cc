// duduved-cli: the terminal front end over the word list engines and the file transfer.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/ftp_commands.h"
#include "cli/progress.h"
#include "cli/usage.h"
#include "frame/fileutil.h"
#include "frame/folders.h"
#include "frame/startup.h"
#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/file_identity.h"
#include "platform/inout_error.h"
#include "platform/message_sink.h"
#include "wordlist/convert.h"
#include "wordlist/sort.h"

namespace duduved {
namespace {

constexpr char kUsage[] =
    "Usage: duduved-cli [SWITCHES] COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Every command runs the program's start-up first (settings file SKELVARO.INI, folder tree,\n"
    "log) and its shut-down afterwards, as the desktop program does.\n"
    "\n"
    "Commands:\n"
    "  convert [--codepage cp1252|utf-8] [--json] WORDLIST [CORRECTED RECORDS]\n"
    "      Writes the cleaned words of WORDLIST to CORRECTED (one per line) and as numbered\n"
    "      44-byte records to RECORDS, and prints the run's counters. CORRECTED and RECORDS\n"
    "      default to WORDLIST with the extensions .txt and .rdb.\n"
    "      No output may be WORDLIST itself or the other output (a hard or symbolic link\n"
    "      counts as the same file); each output is replaced whole, only once it is complete.\n"
    "  sort [--codepage cp1252|utf-8] WORDLIST [OUT]\n"
    "      Writes every cleaned word of WORDLIST in byte-value order to OUT (default: WORDLIST\n"
    "      with the extension .txt). The phases are told on standard error. OUT must not be\n"
    "      WORDLIST itself (name it when WORDLIST ends in .txt); it is replaced whole.\n"
    "  install\n"
    "      Creates the standard folder tree and stores its folders, as the switch -install does\n"
    "      (which also turns debug mode on), and prints the folder it lies in.\n"
    "  folder NAME\n"
    "      Prints the path of the named folder (\"tmp\", \"log\", \"data/lindwave\" ...), "
    "creating\n"
    "      it when missing.\n"
    "  send [FTP OPTIONS] PATH\n"
    "      Sends the local file PATH to the FTP server, into the server's folder under PATH's\n"
    "      file name. Every step is logged.\n"
    "  fetch [FTP OPTIONS] PATH\n"
    "      Fetches the file of PATH's name from the server's folder into PATH.tmp beside PATH,\n"
    "      then puts it in place: the old PATH.old is deleted, PATH becomes PATH.old and the\n"
    "      fetched file becomes PATH. An empty fetched file replaces nothing.\n"
    "  ftp-settings [--name TEXT] [FTP OPTIONS] [--active]\n"
    "      Stores the given fields in the settings section SERVER-SETTING-FTP (the password\n"
    "      scrambled); with no option, prints the stored fields with the password hidden.\n"
    "\n"
    "Switches (before the command; a switch's value is examined as a switch too):\n"
    "  --debug          debug mode: the start and end of the run are logged\n"
    "  -install         debug mode, and the standard folder tree is created\n"
    "  -ip ADDRESS      the address shown in the login line of the log\n"
    "  --user NAME      the user name shown in the log\n"
    "  --caption TEXT   accepted and not used\n"
    "\n"
    "Options:\n"
    "  --codepage CP  the code page of the word list: cp1252 or utf-8 (default: the setting\n"
    "                 CodePage, 1252 or 65001, else cp1252)\n"
    "  --json         print the counters as one JSON object\n"
    "  --help         show this text\n"
    "\n"
    "FTP options (for send and fetch they replace the stored settings for this run only):\n"
    "  --host HOST        the server's host name or IPv4 address\n"
    "  --port N           its port (0 stands for 21)\n"
    "  --folder FOLDER    the folder on the server\n"
    "  --user USER        the login name\n"
    "  --password-stdin   the password is the first line of standard input\n"
    "  --passive          passive data connections (the server listens)\n"
    "  --active           active data connections (ftp-settings only; the default)\n"
    "\n"
    "Exit status: 0 when the run got to its end, 1 when it did not begin or a file error ended\n"
    "it, 2 for bad usage. send and fetch end with 0 only when the file went across (and, for a\n"
    "fetch, took the place of PATH); otherwise 1, with the error number and the last log line\n"
    "on standard error.\n";

struct CommandLine {
  bool json = false;
  std::vector<std::string> arguments;
};

// Options of a sub-command; returns an error message, empty when all is well.
std::string ParseOptions(const std::vector<std::string>& args, bool allow_json, CommandLine* out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--codepage") {
      if (i + 1 >= args.size()) return "--codepage needs a value";
      CodePage code_page;
      if (!ParseCodePage(args[++i], &code_page)) return "unknown code page '" + args[i] + "'";
      SetWordListCodePage(code_page);
    } else if (arg == "--json" && allow_json) {
      out->json = true;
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
  return {};
}

void PrintStats(const TConversionStats& stats, bool json) {
  const struct {
    const char* name;
    int32_t value;
  } fields[] = {{"NonEmptyLines", stats.NonEmptyLines},
                {"WrittenWords", stats.WrittenWords},
                {"LongestLine", stats.LongestLine},
                {"LongestWord", stats.LongestWord},
                {"RecordCount", stats.RecordCount}};
  if (json) {
    std::string text = "{";
    for (const auto& field : fields) {
      if (text.size() > 1) text += ", ";
      text.append("\"").append(field.name).append("\": ").append(std::to_string(field.value));
    }
    std::printf("%s}\n", text.c_str());
  } else {
    for (const auto& field : fields) std::printf("%s: %d\n", field.name, field.value);
  }
}

// A run refused because an output name derived from the word list's name is one of its files:
// the refusal, and how to name the outputs instead.
int RefusedDerivedNames(const EInOutError& error, const char* usage) {
  ShowErrorBox(error.what());
  std::fprintf(stderr, "duduved-cli: name the output yourself: duduved-cli %s\n", usage);
  return kExitFailed;
}

int RunConvert(const std::vector<std::string>& args) {
  CommandLine command;
  if (std::string error = ParseOptions(args, true, &command); !error.empty()) {
    return UsageError(error);
  }
  const auto& names = command.arguments;
  if (names.size() != 1 && names.size() != 3) {
    return UsageError("convert takes WORDLIST, or WORDLIST CORRECTED RECORDS");
  }
  const std::string corrected = names.size() == 3 ? names[1] : ReplaceExtension(names[0], "txt");
  const std::string records = names.size() == 3 ? names[2] : ReplaceExtension(names[0], "rdb");
  ProgressLine progress;
  ConversionResult result;
  try {
    result = ConvertWordList(names[0], corrected, records, {},
                             [&](int64_t done, int64_t total) { progress.Update(done, total); });
  } catch (const EInOutError& error) {
    if (error.Code() != kErrorSameFile || names.size() != 1) throw;
    return RefusedDerivedNames(error, "convert WORDLIST CORRECTED RECORDS");
  }
  progress.Clear();
  if (!result.began) return kExitFailed;
  PrintStats(result.stats, command.json);
  return kExitOk;
}

int RunSort(const std::vector<std::string>& args) {
  CommandLine command;
  if (std::string error = ParseOptions(args, false, &command); !error.empty()) {
    return UsageError(error);
  }
  const auto& names = command.arguments;
  if (names.size() != 1 && names.size() != 2) return UsageError("sort takes WORDLIST [OUT]");
  const std::string output = names.size() == 2 ? names[1] : ReplaceExtension(names[0], "txt");
  ProgressLine progress;
  try {
    SortWordList(
        names[0], output,
        [&](const std::string& text) {
          progress.Restart();
          std::fprintf(stderr, "%s\n", text.c_str());
        },
        [&](int64_t done, int64_t total) { progress.Update(done, total); });
  } catch (const EInOutError& error) {
    if (error.Code() != kErrorSameFile || names.size() != 1) throw;
    return RefusedDerivedNames(error, "sort WORDLIST OUT");
  }
  return kExitOk;
}

int RunInstall(const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("install takes no arguments");
  std::printf("%s\n", ApplicationDataRoot().c_str());
  return kExitOk;
}

int RunFolder(const std::vector<std::string>& args) {
  if (args.size() != 1) return UsageError("folder takes NAME");
  std::printf("%s\n", GetFolder(args[0]).c_str());
  return kExitOk;
}

using CommandFn = int (*)(const std::vector<std::string>&);

CommandFn FindCommand(const std::string& name) {
  if (name == "convert") return RunConvert;
  if (name == "sort") return RunSort;
  if (name == "install") return RunInstall;
  if (name == "folder") return RunFolder;
  if (name == "send") return RunSend;
  if (name == "fetch") return RunFetch;
  if (name == "ftp-settings") return RunFtpSettings;
  return nullptr;
}

// The index of the sub-command: the first argument that is not a start-up switch or the value
// of one.
size_t CommandIndex(const std::vector<std::string>& args) {
  size_t i = 0;
  while (i < args.size()) {
    const StartupSwitch* found = FindStartupSwitch(args[i]);
    if (found == nullptr) break;
    i += found->takes_value ? 2 : 1;
  }
  return i;
}

// duduved-cli's environment: the boxes go to standard error ("FEIL: " and the text; the title
// and the error message), and no server settings dialog opens: the run tells instead that the
// default FTP server settings are used.
class TerminalEnv : public EnvWrapper {
 public:
  TerminalEnv() : EnvWrapper(Env::Default()) {}

  void MessageBox(const std::string&, const std::string& text) override {
    std::fprintf(stderr, "FEIL: %s\n", text.c_str());
  }
  void ErrorBox(const std::string& title, const std::string& text) override {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  }
  void ServerSettingsDialog(const std::string& caption, const std::string& settings_name) override {
    TellAboutFtpDefaults(caption, settings_name);
  }
};

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const size_t index = CommandIndex(args);
  if (index >= args.size()) return UsageError("no command given");
  const std::string command = args[index];
  const std::vector<std::string> rest(args.begin() + static_cast<ptrdiff_t>(index) + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::printf("duduved-cli %s\n", DUDUVED_VERSION);
    return kExitOk;
  }
  const CommandFn run = FindCommand(command);
  if (run == nullptr) return UsageError("unknown command '" + command + "'");

  // The switch scan sees the switches before the command, so that no option or value of a
  // command (an FTP --user, a file named -install) changes the start-up; "install" stands there
  // as "-install".
  std::vector<std::string> scanned(args.begin(), args.begin() + static_cast<ptrdiff_t>(index));
  if (command == "install") scanned.push_back("-install");
  try {
    FrameStartup(scanned);
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());
    return kExitFailed;
  }
  int status = kExitFailed;
  try {
    status = run(rest);
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());
  }
  FrameShutdown();
  return status;
}

}  // namespace
}  // namespace duduved

int main(int argc, char** argv) {
  duduved::TerminalEnv env;
  duduved::InstallEnv(&env);
  int status = 1;
  try {
    status = duduved::Main(argc, argv);
  } catch (const std::exception& error) {
    duduved::ShowErrorBox(error.what());
  }
  duduved::InstallEnv(nullptr);
  return status;
}
