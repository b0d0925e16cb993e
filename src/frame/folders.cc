/*
 * Keeps each named folder's path in the settings store, section "FOLDERS", and creates the folders
 * on disk. Every read or write goes through FoldersSection, which selects that section and selects
 * the previous one again when destroyed, also when an exception leaves. GetFolder reads, falls
 * back to the default, creates, stores and saves; CreateFolderTree stores all standard defaults at
 * once, and LogFolder is built on GetFolder.
 */
#include "frame/folders.h"

#include "frame/settings.h"
#include "frame/textfil.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/filesystem.h"

namespace duduved {
namespace {

constexpr char kFoldersSection[] = "FOLDERS";

// An empty path stays empty rather than becoming "/".
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Selects "FOLDERS" for its lifetime and then puts back the section that was current.
class FoldersSection {
 public:
  // The current section is copied before switching, so the destructor can return to it.
  FoldersSection() : saved_(CurrentSection) { SelectSection(kFoldersSection); }
  ~FoldersSection() { SelectSection(saved_); }
  FoldersSection(const FoldersSection&) = delete;
  FoldersSection& operator=(const FoldersSection&) = delete;

 private:
  std::string saved_;
};

}  // namespace

std::string ApplicationDataRoot() { return ApplicationDataDirectory() + "/Skelvaro/"; }

std::string GetFolder(const std::string& name) {
  FoldersSection section;
  std::string path = ReadSetting(name + "_folder");
  if (path.empty()) path = ApplicationDataRoot() + name + "/";
  // The result is not checked; a folder that could not be made still has its path returned.
  if (!FolderExists(path)) CreateFolderWithParents(path);
  path = WithSlash(path);
  // Writes back even a path read from the settings, so a default or one without "/" gets stored.
  SetFolder(name, path);
  const std::string& settings_file = SettingsStore->FileName();
  if (!SettingsFileReadOnly(settings_file)) SaveSettings();
  return path;
}

void SetFolder(const std::string& name, const std::string& path) {
  FoldersSection section;
  WriteSetting(name + "_folder", WithSlash(path));
}

void mkdirsafe(const std::string& path) {
  // CreateFolder makes a single level, so the parent must already exist; this is why
  // kStandardFolders lists parents first.
  if (const int error = CreateFolder(path)) {
    LogLine("FEIL: [mkdirsafe:" + std::to_string(error) + "] kan ikke opprette mappen " + path);
  } else {
    LogLine("Oppretter mappen " + path);
  }
}

void CreateFolderTree() {
  const std::string root = ApplicationDataRoot();
  LogLine("Oppretter mappen " + root + " med undermapper");
  if (!FolderExists(root)) CreateFolderWithParents(root);
  for (const char* name : kStandardFolders) {
    mkdirsafe(root + name);
    SetFolder(name, root + name);
  }
}

std::string LogFolder() {
  const std::string path = GetFolder("log");
  // GetFolder has already tried to create it; if it is still missing, the default is stored and
  // made. The last call returns the stored path and saves once more.
  if (!FolderExists(path)) {
    SetFolder("log", ApplicationDataRoot() + "log/");
    CreateFolderWithParents(GetFolder("log"));
  }
  return GetFolder("log");
}

}  // namespace duduved
