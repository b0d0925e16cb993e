// The process environment: variables, the application-data directory, the current directory and
// full paths. (The program file's path comes from the installed environment, env.h.)
#pragma once

#include <string>

namespace duduved {

// The value of an environment variable; empty when unset.
std::string EnvironmentVariable(const std::string& name);

// The per-user application-data directory, without a trailing "/": the variable APPDATA when set
// and not empty, else XDG_DATA_HOME, else $HOME/.local/share.
std::string ApplicationDataDirectory();

// The user name the environment gives: USERNAME, else USER; empty when neither is set.
std::string UserNameVariable();

// The current working directory, without a trailing "/" (except for the root itself).
std::string CurrentDirectory();

// `name` as an absolute path: a relative name is taken from the current directory; "." and ".."
// parts and doubled "/" are resolved by text alone, symbolic links are left as they are. A
// trailing "/" is kept.
std::string FullPath(const std::string& name);

}  // namespace duduved
