// Named folders ("tmp", "log", "data/lindwave" ...). A folder's path is kept in the settings
// store, section "FOLDERS", under the name followed by "_folder"; a folder without an entry lives
// under the application data root, the application-data directory followed by "/Skelvaro/".
// Every path stored or returned here ends in "/".
#pragma once

#include <array>
#include <string>

namespace duduved {

// The 21 folders of the standard tree, every parent before its children.
// clang-format off
inline constexpr std::array<const char*, 21> kStandardFolders = {
    "etc", "log", "data", "data/lindwave", "data/vordu", "data/qx7", "data/docs", "spool",
    "export", "export/xml", "export/csv", "export/html", "export/html/varer", "import", "images",
    "tmp", "xml", "backup", "maler", "maler/docs", "maler/qx7"};
// clang-format on

// ApplicationDataDirectory() + "/Skelvaro/".
std::string ApplicationDataRoot();

// The folder's path: the stored one, else the default under the root; the folder is created with
// its missing parents (a failure is not reported), the path is stored and the settings file
// saved. A settings file with the read-only attribute is not written; the path is still stored
// in memory. CurrentSection is the same afterwards, also when the save raises ESettingsFileError.
std::string GetFolder(const std::string& name);

// Stores the path ("/" added when missing) under the folder's key; does not save.
void SetFolder(const std::string& name, const std::string& path);

// Creates the one folder `path` names and logs "Oppretter mappen " + path, or on failure
// "FEIL: [mkdirsafe:" + error number + "] kan ikke opprette mappen " + path (183: it exists).
void mkdirsafe(const std::string& path);

// Logs "Oppretter mappen " + root + " med undermapper", creates the root, then each of the 21
// standard folders with mkdirsafe, storing its default path (over any other stored one). Does
// not save.
void CreateFolderTree();

// GetFolder("log"); when that folder cannot be made, the default log folder is stored and made.
std::string LogFolder();

}  // namespace duduved
