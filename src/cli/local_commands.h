// duduved-cli's commands on local files: "convert" and "sort" over the word list engines, and
// "install" and "folder" over the folder tree.
#pragma once

#include <span>
#include <string>

#include "cli/commands.h"

namespace duduved {

std::span<const KnownOption> ConvertCommandOptions();
std::span<const KnownOption> SortCommandOptions();

std::string PrepareConvert(const ParsedArguments& parsed, const CommandContext& context,
                           CommandRun* run);
std::string PrepareSort(const ParsedArguments& parsed, const CommandContext& context,
                        CommandRun* run);
std::string PrepareInstall(const ParsedArguments& parsed, const CommandContext& context,
                           CommandRun* run);
std::string PrepareFolder(const ParsedArguments& parsed, const CommandContext& context,
                          CommandRun* run);

// A folder name for "folder": relative, its parts joined by single "/", none of them empty, "."
// or "..", none beginning with "-", free of control characters and "=" (which the settings file
// could not keep in a key); one "/" at the end is dropped. Returns an error message, or empty
// with the name to look up in *name.
std::string CheckFolderName(const std::string& given, std::string* name);

}  // namespace duduved
