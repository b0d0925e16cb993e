// duduved-cli: the terminal front end over the word list engines and the file transfer.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/failure.h"
#include "cli/ftp_commands.h"
#include "cli/help.h"
#include "cli/usage.h"
#include "frame/settings.h"
#include "frame/startup.h"
#include "platform/env.h"
#include "platform/message_sink.h"

namespace duduved {
namespace {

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

std::string UnknownCommand(const std::string& name) {
  std::vector<std::string_view> names;
  for (const Command& command : Commands()) names.push_back(command.name);
  const std::string nearest = NearestName(name, names);
  return "unknown command '" + name + "'" +
         (nearest.empty() ? std::string() : " (did you mean " + nearest + "?)");
}

// "help", "help COMMAND", "--help" and "-h" (also followed by a command).
int ShowHelp(const std::vector<std::string>& rest) {
  if (rest.empty()) {
    std::fputs(MainHelpText().c_str(), stdout);
    return kExitOk;
  }
  const CommandHelp* help = rest.size() == 1 ? FindCommandHelp(rest[0]) : nullptr;
  if (help == nullptr) {
    return UsageError(rest.size() == 1 ? UnknownCommand(rest[0]) : "help takes one COMMAND");
  }
  std::fputs(CommandHelpText(*help).c_str(), stdout);
  return kExitOk;
}

// duduved-cli's environment: the boxes go to standard error ("FEIL: " and the text; the title
// and the error message; while a command runs they wait for its own line), failed writes are
// noted, and no server settings dialog opens: the run tells instead that the
// default FTP server settings are used.
class TerminalEnv : public WriteFaultNotingEnv {
 public:
  TerminalEnv() : WriteFaultNotingEnv(Env::Default()) {}

  void MessageBox(const std::string&, const std::string& text) override {
    ShowOrHoldBox("FEIL: " + text);
  }
  void ErrorBox(const std::string& title, const std::string& text) override {
    ShowOrHoldBox(title + ": " + text);
  }
  void ServerSettingsDialog(const std::string& caption, const std::string& settings_name) override {
    TellAboutFtpDefaults(caption, settings_name);
  }
};

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const size_t index = CommandIndex(args);
  if (index >= args.size()) return UsageError("no command given");
  const std::string name = args[index];
  const std::vector<std::string> rest(args.begin() + static_cast<ptrdiff_t>(index) + 1, args.end());
  if (name == "--help" || name == "-h" || name == "help") return ShowHelp(rest);
  if (name == "--version") {
    std::printf("duduved-cli %s\n", DUDUVED_VERSION);
    return kExitOk;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) return UsageError(UnknownCommand(name));

  // Everything about the arguments is settled before start-up, which writes to the disk.
  ParsedArguments parsed;
  const std::string parse_error = ParseArguments(rest, command->options, &parsed);
  if (parsed.help) return ShowHelp({name});
  if (!parse_error.empty()) return UsageError(parse_error, name);
  CommandContext context;
  for (size_t i = 0; i < index; ++i) {
    if (args[i] == "--user") context.log_user = i + 1 < args.size() ? args[i + 1] : "";
  }
  CommandRun run;
  if (std::string error = command->prepare(parsed, context, &run); !error.empty()) {
    return UsageError(error, name);
  }

  // The switch scan sees the switches before the command, so that no option or value of a
  // command (an FTP --user, a file named -install) changes the start-up; "install" stands there
  // as "-install".
  std::vector<std::string> scanned(args.begin(), args.begin() + static_cast<ptrdiff_t>(index));
  if (command->install) scanned.push_back("-install");
  try {
    FrameStartup(scanned);
  } catch (const std::exception& error) {
    ReportFailure("start-up", SettingsFileName, FileFailureReason(SettingsFileName, error.what()));
    ShowErrorBox(error.what());
    return kExitFailed;
  }
  int status = kExitFailed;
  HoldBoxes();
  try {
    status = run();
  } catch (const ESettingsFileError& error) {
    ReportFailure(name, SettingsFileName, FileFailureReason(SettingsFileName, error.what()));
    ShowErrorBox(error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "duduved-cli: %s: %s\n", name.c_str(), error.what());
    ReleaseBoxes();
    ShowErrorBox(error.what());
  }
  ReleaseBoxes();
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
