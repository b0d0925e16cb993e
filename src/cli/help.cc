/*
 * Builds every help text of duduved-cli from one table of command entries, which MakeCommandHelps
 * fills once and CommandHelps keeps for the program's life. FindCommandHelp looks an entry up by
 * name, and CommandHelpText and MainHelpText turn entries into text through the same helpers
 * (Synopsis, Indented, OptionLines, ExampleLines). Because of this, a command's own help and its
 * section in the main help use the same words and layout. The table's string_view fields point
 * only at literals or at static strings, so the views stay valid as long as the table does.
 */
#include "cli/help.h"

#include <algorithm>
#include <cctype>

namespace duduved {
namespace {

// Each option's line is padded to this column counted from its indent, so a name of up to 20
// characters fits after the two leading blanks. A longer name gets two blanks after it and pushes
// its text further right. The command list in MainHelpText pads command names to the same column.
constexpr size_t kOptionColumn = 22;  // where an option's text begins, after two blanks

// Appended to both the send and the fetch descriptions, so the two commands tell the FTP options
// and the outcome lines in the same words.
constexpr std::string_view kFtpDescriptionTail =
    "The FTP options replace the stored settings for this run only.\n"
    "\n"
    "On success one line on standard output tells the server, the user, the mode\n"
    "(active or passive), the bytes, the time and the rate. A failure tells why on\n"
    "standard error: no such local file, host not found, connection refused, time-out,\n"
    "login refused or no such file on the server, each in its own words.";

// Send and fetch get the 9 common entries. With settings_command true, --name goes first and
// --active last, giving ftp-settings 11 entries.
std::vector<HelpOption> FtpOptions(bool settings_command) {
  std::vector<HelpOption> options = {
      {"--host HOST", "the server's host name or IPv4/IPv6 address (an empty HOST is refused)"},
      {"--port N", "its port, 0 to 65535 (0 stands for 21)"},
      {"--folder FOLDER", "the folder on the server"},
      {"--user USER",
       "the FTP login name (a --user before the command is the log's\n"
       "user name instead, and not the login)"},
      {"--tls", "TLS required: the login and the data go encrypted"},
      {"--no-tls", "plain FTP, whatever is stored"},
      {"--cacert FILE", "a PEM file of certificates trusted beside the system's"},
      {"--password-stdin", "the password is the first line of standard input"},
      {"--passive", "passive data connections (the server listens)"},
  };
  if (settings_command) {
    options.insert(options.begin(), {"--name TEXT", "the name of the server settings"});
    options.push_back({"--active", "active data connections (the default)"});
  }
  return options;
}

// The order of the entries here is the order in which the command list and the full sections of
// MainHelpText show them. CommandHelps calls this once.
std::vector<CommandHelp> MakeCommandHelps() {
  // These strings are static because the CommandHelp's description is a string_view into them. A
  // local string would leave that view dangling once the function returns.
  static const std::string send_description =
      "Sends the local file PATH to the FTP server, into the server's folder under PATH's\n"
      "file name. Every step is logged. " +
      std::string(kFtpDescriptionTail);
  static const std::string fetch_description =
      "Fetches the file of PATH's name from the server's folder into a temporary file\n"
      "beside PATH, named with PATH's extension replaced by tmp (nb_NO.txt -> nb_NO.tmp).\n"
      "Only a whole file (as many bytes as the server's size) that is not empty is put in\n"
      "place: the previous version, PATH with its extension replaced by old (nb_NO.txt ->\n"
      "nb_NO.old, a name shared with nb_NO.rdb), is deleted, PATH takes that name and the\n"
      "fetched file becomes PATH. Otherwise PATH and its previous version stay as they\n"
      "were, and the temporary file is removed. " +
      std::string(kFtpDescriptionTail);
  return {
      {"convert",
       "[--codepage cp1252|utf-8] [--json] WORDLIST [CORRECTED RECORDS]",
       "clean a word list into a corrected file and a record file",
       "Writes the cleaned words of WORDLIST to CORRECTED (one per line) and as numbered\n"
       "44-byte records to RECORDS, and prints the run's counters. CORRECTED and RECORDS\n"
       "default to WORDLIST with the extensions .txt and .rdb. A WORDLIST of - is\n"
       "standard input; the outputs must then be named.\n"
       "\n"
       "No output may be WORDLIST itself or the other output (a hard or symbolic link\n"
       "counts as the same file); each output is replaced whole, only once it is complete.\n"
       "\n"
       "A warning on standard error (the run goes on) tells when WORDLIST holds NUL bytes\n"
       "or looks like another code page than the one chosen, and which --codepage to use.",
       {{"--codepage CP",
         "the code page of the word list: cp1252 or utf-8 (default: the\n"
         "setting CodePage, 1252 or 65001, else cp1252)"},
        {"--json", "print the counters as one JSON object"}},
       {"duduved-cli convert --codepage=utf-8 nb_NO.dic",
        "duduved-cli convert nb_NO.dic ord.txt ord.rdb"}},
      {"sort",
       "[--codepage cp1252|utf-8] WORDLIST [OUT]",
       "write a byte-sorted copy of a word list",
       "Writes every cleaned word of WORDLIST in byte-value order to OUT (default: WORDLIST\n"
       "with the extension .txt). The phases are told on standard error. OUT must not be\n"
       "WORDLIST itself (name it when WORDLIST ends in .txt); it is replaced whole.\n"
       "A WORDLIST of - is standard input, and a pipe is read as a file is; OUT must then\n"
       "be named. The warnings about WORDLIST are those of convert.",
       {{"--codepage CP", "the code page of the word list, as for convert"}},
       {"duduved-cli sort nb_NO.dic", "zcat nb_NO.dic.gz | duduved-cli sort - nb_NO.txt"}},
      {"install",
       "",
       "create the standard folder tree",
       "Creates the standard folder tree and stores its folders, as the switch -install does\n"
       "(which also turns debug mode on), and prints the folder it lies in.",
       {},
       {"duduved-cli install"}},
      {"folder",
       "NAME",
       "print the path of a named folder, creating it when missing",
       "Prints the path of the named folder (tmp, log, data/lindwave ...), creating it\n"
       "when missing, and stores it in the settings file. NAME is relative: folder names\n"
       "joined by /, none of them empty, . or .., and none beginning with -. A / at the\n"
       "end is dropped.",
       {},
       {"duduved-cli folder data/lindwave"}},
      {"send",
       "[FTP OPTIONS] PATH",
       "send a file to the FTP server",
       send_description,
       FtpOptions(false),
       {"duduved-cli send --host ftp.example.no --user ola --password-stdin nb_NO.txt"}},
      {"fetch",
       "[FTP OPTIONS] PATH",
       "fetch a file from the FTP server",
       fetch_description,
       FtpOptions(false),
       {"duduved-cli fetch --host=ftp.example.no --passive nb_NO.txt"}},
      {"ftp-settings",
       "[--name TEXT] [FTP OPTIONS] [--active]",
       "store or show the FTP server settings",
       "Stores the given fields in the settings section SERVER-SETTING-FTP (the password\n"
       "scrambled); with no option, prints the stored fields with the password hidden.",
       FtpOptions(true),
       {"duduved-cli ftp-settings --host ftp.example.no --user ola --password-stdin"}},
  };
}

constexpr std::string_view kMainIntroduction =
    "Converts and sorts dictionary word lists, and moves files to and from an FTP server.\n"
    "\n"
    "Every command runs the program's start-up first (settings file SKELVARO.INI, folder\n"
    "tree, log) and its shut-down afterwards, as the desktop program does. Bad usage and\n"
    "--help are answered before the start-up: they create no folder, settings file or log.\n";

constexpr std::string_view kMainSwitches =
    "Switches (before the command; a switch's value is examined as a switch too):\n"
    "  --debug             debug mode: the start and end of the run are logged\n"
    "  -install            debug mode, and the standard folder tree is created\n"
    "  -ip ADDRESS         the address shown in the login line of the log\n"
    "  --user NAME         the user name shown in the log (after send, fetch or\n"
    "                      ftp-settings, --user is the FTP login instead)\n"
    "  --caption TEXT      accepted and not used\n";

constexpr std::string_view kMainRules =
    "Options of a command take the forms --option VALUE and --option=VALUE; -- ends them,\n"
    "so that a file name may begin with -. Every command takes --help.\n"
    "\n"
    "A failure is told on standard error as one line, duduved-cli: OPERATION: FILE OR\n"
    "HOST: REASON, before the program's own message (its FEIL box text, its error box\n"
    "text, or for send and fetch the error number and the last log line).\n"
    "\n"
    "Exit status: 0 when the run got to its end, 1 when it did not begin or a file error\n"
    "ended it, 2 for bad usage. send and fetch end with 0 only when the file went across\n"
    "(and, for a fetch, took the place of PATH); otherwise 1.\n";

// Each line of `text` with `indent` before it; empty lines stay empty.
std::string Indented(std::string_view text, std::string_view indent) {
  // Splitting at each '\n' with start <= size also visits the piece after the last '\n'. So "a\nb"
  // gives two indented lines, "a\n" gives "a" and then an empty line, and an empty text gives one
  // empty line.
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // Only non-empty lines get the indent, so paragraph breaks in a description carry no trailing
    // blanks.
    if (!line.empty()) out.append(indent).append(line);
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string OptionLines(const std::vector<HelpOption>& options, std::string_view indent) {
  std::string out;
  // The entries are copied so that every command's list ends with -h, --help without the table
  // having to repeat it.
  std::vector<HelpOption> all = options;
  all.push_back({"-h, --help", "show this help and exit"});
  for (const HelpOption& option : all) {
    std::string line = std::string(indent) + "  " + std::string(option.name);
    const size_t column = indent.size() + kOptionColumn;
    // Worked case in the main help: indent "  " and "--codepage CP" give a line of 17 characters
    // and a column of 24. max(24, 19) pads the line to 24, so the text starts at column 24.
    line.resize(std::max(column, line.size() + 2), ' ');
    // Each further line of an option's text starts at the same column, so multi-line texts stay
    // aligned under the first line.
    const std::string continuation(column, ' ');
    size_t start = 0;
    bool first = true;
    // The option text is split into lines the same way Indented splits a description, the first
    // line after the name and the rest after the continuation blanks.
    while (start <= option.text.size()) {
      size_t end = option.text.find('\n', start);
      if (end == std::string_view::npos) end = option.text.size();
      out += (first ? line : continuation) + std::string(option.text.substr(start, end - start)) +
             "\n";
      first = false;
      start = end + 1;
    }
  }
  return out;
}

std::string Synopsis(const CommandHelp& help) {
  // A command without arguments, such as install, gets no trailing blank: "duduved-cli [SWITCHES]
  // install".
  std::string text = "duduved-cli [SWITCHES] ";
  text += help.name;
  if (!help.arguments.empty()) {
    text += ' ';
    text += help.arguments;
  }
  return text;
}

std::string ExampleLines(const CommandHelp& help, std::string_view indent) {
  std::string out;
  for (std::string_view example : help.examples) {
    // Each example is shown as a shell line with "$ ", two blanks further in than the indent.
    out += std::string(indent) + "  $ " + std::string(example) + "\n";
  }
  return out;
}

}  // namespace

const std::vector<CommandHelp>& CommandHelps() {
  // Built on the first call only; C++ makes this initialisation happen once even with several
  // threads. The returned reference and the pointers FindCommandHelp gives out stay valid until
  // the program ends.
  static const std::vector<CommandHelp> helps = MakeCommandHelps();
  return helps;
}

const CommandHelp* FindCommandHelp(std::string_view name) {
  for (const CommandHelp& help : CommandHelps()) {
    // The match must be exact and whole, so a prefix or a different case of a command name finds
    // nothing and the caller gets nullptr.
    if (help.name == name) return &help;
  }
  return nullptr;
}

std::string CommandHelpText(const CommandHelp& help) {
  std::string text = "Usage: " + Synopsis(help) + "\n";
  std::string summary(help.summary);
  // Assumes a non-empty summary. The cast to unsigned char keeps std::toupper defined for bytes
  // above 127. "send a file to the FTP server" becomes "Send a file to the FTP server.".
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  text += summary + ".\n\n";
  // Indented ends the description with a newline; the extra "\n" leaves an empty line before
  // Options.
  text += Indented(help.description, "") + "\n";
  text += "Options:\n" + OptionLines(help.options, "") + "\n";
  text += "Examples:\n" + ExampleLines(help, "");
  text += "\nThe switches before the command and the exit status: duduved-cli --help.\n";
  return text;
}

// Builds the usage lines, the introduction and a one-line list of the commands, then the switches
// and rules, and then each command in full with a two-blank indent.
std::string MainHelpText() {
  std::string text =
      "Usage: duduved-cli [SWITCHES] COMMAND [OPTIONS] ARGUMENTS\n"
      "  or:  duduved-cli COMMAND --help\n"
      "  or:  duduved-cli help [COMMAND]\n";
  text += kMainIntroduction;
  text += "\nCommands:\n";
  for (const CommandHelp& help : CommandHelps()) {
    std::string line = "  " + std::string(help.name);
    // resize also shortens: a command name longer than 20 characters would be cut here, where
    // OptionLines would instead push the text right.
    line.resize(kOptionColumn, ' ');
    text += line + std::string(help.summary) + "\n";
  }
  text += "\n" + std::string(kMainSwitches) + "\n" + std::string(kMainRules);
  // Each command in full, as COMMAND --help tells it.
  for (const CommandHelp& help : CommandHelps()) {
    // Appended piece by piece: GCC 12 misreads "literal" + string as an overlapping copy.
    text += "\nCommand ";
    text += help.name;
    text += ":\n  ";
    text += Synopsis(help);
    text += "\n\n";
    // With the indent "  ", the command's description, options and examples sit under their
    // "Command NAME:" heading.
    text += Indented(help.description, "  ");
    text += '\n';
    text += OptionLines(help.options, "  ");
    text += '\n';
    text += ExampleLines(help, "  ");
  }
  return text;
}

}  // namespace duduved
