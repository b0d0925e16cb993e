// The help texts of duduved-cli: the whole program's (--help, also the source of the manual
// page) and each command's (COMMAND --help, help COMMAND). One table holds every command's
// synopsis, description, options and examples, so that the two never differ.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace duduved {

struct HelpOption {
  std::string_view name;  // as typed, with its value: "--codepage CP"
  std::string_view text;  // lines separated by "\n"
};

struct CommandHelp {
  std::string_view name;
  std::string_view arguments;    // what follows the command's name in its synopsis
  std::string_view summary;      // one line for the list of commands
  std::string_view description;  // lines separated by "\n", paragraphs by an empty line
  std::vector<HelpOption> options;
  std::vector<std::string_view> examples;
};

// The commands, in the order the help lists them.
const std::vector<CommandHelp>& CommandHelps();
// The command's help, or nullptr.
const CommandHelp* FindCommandHelp(std::string_view name);

// The text of --help.
std::string MainHelpText();
// The text of COMMAND --help.
std::string CommandHelpText(const CommandHelp& help);

}  // namespace duduved
