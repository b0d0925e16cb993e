/*
 * Reads the process environment: a variable lookup that treats unset as empty, fallback chains for
 * the data directory and the user name, the working directory read into a growing buffer, and an
 * absolute path built from text alone by splitting on "/" and rebuilding from the parts kept.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace duduved {

std::string EnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

std::string ApplicationDataDirectory() {
  if (std::string app_data = EnvironmentVariable("APPDATA"); !app_data.empty()) return app_data;
  if (std::string xdg = EnvironmentVariable("XDG_DATA_HOME"); !xdg.empty()) return xdg;
  return EnvironmentVariable("HOME") + "/.local/share";
}

std::string UserNameVariable() {
  if (std::string name = EnvironmentVariable("USERNAME"); !name.empty()) return name;
  return EnvironmentVariable("USER");
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles (4096, 8192,
  // ...) until the path fits; any other failure gives an empty string.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string FullPath(const std::string& name) {
  const std::string joined =
      !name.empty() && name[0] == '/' ? name : CurrentDirectory() + "/" + name;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    // A ".." at the root has nothing to remove and is dropped, so "/../a" gives "/a".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  if (full.empty()) return "/";
  // With the current directory "/x", "a/b/" gives "/x/a/b/"; a result that is only the root
  // returned "/" above, which keeps it from becoming "//".
  if (joined.back() == '/') full += "/";
  return full;
}

}  // namespace duduved
