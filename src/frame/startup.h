// Start-up and shut-down of the application frame, and the process-wide values they set: the
// command-line switches, the settings file and its folder, the log file, debug mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace duduved {

// On for "--debug", "-install" or the setting "ProgramDebug".
extern bool DebugMode;

// The settings file: "SKELVARO.INI" until start-up makes it a full path; empty after shut-down.
extern std::string SettingsFileName;
// The folder of the settings file, ending in "/"; empty outside start-up and shut-down.
extern std::string SettingsFolder;

inline constexpr char kSettingsFileBaseName[] = "SKELVARO.INI";

// The start-up switches, the one table that the start-up scan and duduved-cli's search for its
// command both read.
enum class StartupSwitchId { kDebug, kInstall, kIp, kUser, kCaption };
struct StartupSwitch {
  std::string_view name;  // compared with an argument exactly
  StartupSwitchId id;
  bool takes_value;  // the next argument is its value
};
inline constexpr StartupSwitch kStartupSwitches[] = {
    {"--debug", StartupSwitchId::kDebug, false},
    {"-install", StartupSwitchId::kInstall, false},
    {"-ip", StartupSwitchId::kIp, true},
    {"--user", StartupSwitchId::kUser, true},
    {"--caption", StartupSwitchId::kCaption, true},
};

// The switch that `argument` is, or nullptr.
const StartupSwitch* FindStartupSwitch(std::string_view argument);

// Prepares the frame before any window exists; runs once per process, later calls do nothing.
// `arguments` are the command-line arguments after the program name. Each is compared with the
// switches of kStartupSwitches: "--debug" (debug mode), "-install" (debug mode and the standard
// folder tree at once), "-ip" and "--user" (the next argument, cut to 15 and 63 bytes, becomes
// IPOverride or UserOverride) and "--caption" (a text nothing reads). The argument after a switch
// is examined as a switch too; a value switch that stands last takes the empty text; other
// arguments are ignored.
// Then: the settings file is SKELVARO.INI in the current directory when one is there, else in
// the "etc" folder of the folder tree (created with the tree when missing); the store is opened;
// "etc" and "data" are set; the log file is the log folder + the executable's name with ".log";
// "ClearLogFileOnStartup" clears it; "ProgramDebug" turns debug mode on when no switch did;
// "CodePage" (1252 or 65001, section "STANDARD") sets the word-list code page; any other value
// leaves it as it is. In debug mode the "START: ", "INIFIL: ", "BRUKER: " and login lines are
// logged. Lines logged before the log is ready are written once it is.
// Throws ESettingsFileError when the settings file cannot be read or first written.
void FrameStartup(const std::vector<std::string>& arguments);
void FrameStartup(int argc, char** argv);

// Closes the frame after the last window; runs once, and only after FrameStartup. Saves the
// settings unless the file is read-only or missing (a failed save is shown in the error box),
// discards the store and, in debug mode, logs "Oppdaterer " + file or the "ADVARSEL: " line for a
// read-only file, then "AVSLUTTER PROGRAM. " with the error and warning counts.
void FrameShutdown();

// The log file's name for a program file: its name part with the extension (from the last ".")
// replaced by ".log", or ".log" appended when it has none.
std::string LogFileNameFor(const std::string& executable);

// Everything of start-up back to the state at program start: the values above, the settings
// store, the log state, the overrides and the run-once guards (tests).
void ResetFrameState();

}  // namespace duduved
