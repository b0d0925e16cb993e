/*
 * Answers registry lookups from two sources behind one RegistryView interface. FileRegistryView
 * parses a text file once into blocks of keys and values, while SystemRegistryView computes each
 * answer live from the password database, the host name, /etc/resolv.conf and the network
 * interfaces. RegistryKey takes the view the installed environment gives and checks once, at
 * construction, whether its path exists; it keeps the view only then, so every later read on a
 * missing key returns empty without asking the view.
 */
#include "platform/registry.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/filesystem.h"

namespace duduved {
namespace {

// Strips spaces, tabs, CR and LF from both ends; an all-blank line gives empty, so CRLF files
// parse like LF ones.
std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// True when `key` lies below `parent`; *child is then the part right below it.
bool IsBelow(const std::string& key, const std::string& parent, std::string* child) {
  // The key must be longer than the parent plus the "\" after it, so neither the parent itself nor
  // "parent\" counts as below it; for key "A\B\C" and parent "a", *child is "B".
  if (key.size() <= parent.size() + 1 || key[parent.size()] != '\\' ||
      !SameTextIgnoringCase(std::string_view(key).substr(0, parent.size()), parent)) {
    return false;
  }
  const std::string rest = key.substr(parent.size() + 1);
  *child = rest.substr(0, rest.find('\\'));
  return true;
}

std::optional<RegistryValue> Text(std::string text) {
  RegistryValue value;
  value.text = std::move(text);
  return value;
}

class FileRegistryView : public RegistryView {
 public:
  // Each line is trimmed first; a line that starts with "[" and ends with "]" opens a new block
  // even when its path repeats an earlier one, and later value lines go to that block.
  explicit FileRegistryView(const std::string& file_name) {
    std::string bytes;
    if (ReadWholeFile(file_name, &bytes) != 0) return;
    std::istringstream in(bytes);
    std::string line;
    Key* key = nullptr;
    while (std::getline(in, line)) {
      line = Trim(line);
      if (line.empty() || line[0] == ';') continue;
      if (line.front() == '[' && line.back() == ']') {
        // The pointer is taken again after each push_back, since growing keys_ may move earlier
        // blocks.
        keys_.push_back({Trim(line.substr(1, line.size() - 2)), {}});
        key = &keys_.back();
        continue;
      }
      const size_t equals = line.find('=');
      // The value is cut at the first "=", so "a=b=c" gives the name "a" and the text "b=c".
      if (key == nullptr || equals == std::string::npos) continue;
      std::string name = Trim(line.substr(0, equals));
      const std::string text = Trim(line.substr(equals + 1));
      RegistryValue::Kind kind = RegistryValue::Kind::kText;
      // The "[]" suffix is checked before "#" and needs a character before it: "[]=x" stays a text
      // value named "[]".
      if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
        kind = RegistryValue::Kind::kTextList;
        name = Trim(name.substr(0, name.size() - 2));
      } else if (!name.empty() && name.back() == '#') {
        kind = RegistryValue::Kind::kOther;
        name = Trim(name.substr(0, name.size() - 1));
      }
      // Only the current block is searched. If the name's first entry has the same kind it is
      // reused, a text overwritten and a list grown by one; otherwise a further entry is added,
      // which Value finds first because it searches from the end.
      std::pair<std::string, RegistryValue>* value = FindValue(*key, name);
      if (value == nullptr || value->second.kind != kind) {
        key->values.push_back({name, {kind, {}, {}}});
        value = &key->values.back();
      }
      if (kind == RegistryValue::Kind::kTextList) {
        value->second.list.push_back(text);
      } else {
        value->second.text = text;
      }
    }
  }

  // Also true for any ancestor of a block's path, through IsBelow, so "[A\B]" makes "A" exist.
  bool KeyExists(const std::string& key) const override {
    std::string child;
    for (const Key& entry : keys_) {
      if (SameTextIgnoringCase(entry.path, key) || IsBelow(entry.path, key, &child)) return true;
    }
    return false;
  }

  std::optional<RegistryValue> Value(const std::string& key,
                                     const std::string& name) const override {
    // The last block of the key holds its current values.
    for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) {
      if (!SameTextIgnoringCase(it->path, key)) continue;
      // Within a block the latest entry of a name wins; a block without the name falls through to
      // earlier blocks of the same key.
      for (auto value = it->values.rbegin(); value != it->values.rend(); ++value) {
        if (SameTextIgnoringCase(value->first, name)) return value->second;
      }
    }
    return std::nullopt;
  }

  std::vector<std::string> SubkeyNames(const std::string& key) const override {
    std::vector<std::string> names;
    for (const Key& entry : keys_) {
      std::string child;
      if (!IsBelow(entry.path, key, &child)) continue;
      // Children are deduplicated without regard to case, keeping the first spelling, so "[A\x]"
      // followed by "[A\X\y]" lists "x" once.
      bool seen = false;
      for (const std::string& name : names) seen = seen || SameTextIgnoringCase(name, child);
      if (!seen) names.push_back(child);
    }
    return names;
  }

 private:
  struct Key {
    std::string path;
    std::vector<std::pair<std::string, RegistryValue>> values;
  };

  static std::pair<std::string, RegistryValue>* FindValue(Key& key, const std::string& name) {
    for (auto& value : key.values) {
      if (SameTextIgnoringCase(value.first, name)) return &value;
    }
    return nullptr;
  }

  std::vector<Key> keys_;
};

// Computes each answer when asked; nothing is cached between calls.
class SystemRegistryView : public RegistryView {
 public:
  bool KeyExists(const std::string& key) const override {
    // The logon key exists only when the password database has an entry for the effective user.
    if (SameTextIgnoringCase(key, kLogonKey)) return !LogonUser().empty();
    if (SameTextIgnoringCase(key, kComputerNameKey) || SameTextIgnoringCase(key, kTcpipKey) ||
        SameTextIgnoringCase(key, kInterfacesKey)) {
      return true;
    }
    std::string child;
    // An interface subkey exists only while Interfaces lists that name.
    return IsBelow(key, kInterfacesKey, &child) && !InterfaceAddress(child).empty();
  }

  std::optional<RegistryValue> Value(const std::string& key,
                                     const std::string& name) const override {
    if (SameTextIgnoringCase(key, kLogonKey) && SameTextIgnoringCase(name, "Username")) {
      if (std::string user = LogonUser(); !user.empty()) return Text(user);
    } else if (SameTextIgnoringCase(key, kComputerNameKey) &&
               SameTextIgnoringCase(name, "ComputerName")) {
      char host[256] = {};
      // Passing one byte less than the zeroed buffer keeps a terminating NUL even when the host
      // name is truncated.
      if (::gethostname(host, sizeof host - 1) == 0) return Text(host);
    } else if (SameTextIgnoringCase(key, kTcpipKey) && SameTextIgnoringCase(name, "Domain")) {
      if (std::string domain = ResolverDomain(); !domain.empty()) return Text(domain);
    } else if (std::string child;
               IsBelow(key, kInterfacesKey, &child) && SameTextIgnoringCase(name, "IPAddress")) {
      if (std::string address = InterfaceAddress(child); !address.empty()) return Text(address);
    }
    return std::nullopt;
  }

  std::vector<std::string> SubkeyNames(const std::string& key) const override {
    std::vector<std::string> names;
    if (!SameTextIgnoringCase(key, kInterfacesKey)) return names;
    for (const auto& [name, address] : Interfaces()) names.push_back(name);
    return names;
  }

 private:
  static std::string LogonUser() {
    // A fixed 16384-byte buffer; an entry that does not fit makes getpwuid_r fail, and the user is
    // then empty.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
      return {};
    }
    return found->pw_name;
  }

  static std::string ResolverDomain() {
    std::ifstream in("/etc/resolv.conf");
    std::string line, domain, search;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string word, value;
      words >> word >> value;
      // Only the first word after the keyword is kept; the last "domain" line and the first
      // "search" line win, and a missing file gives empty.
      if (word == "domain" && !value.empty()) domain = value;
      if (word == "search" && !value.empty() && search.empty()) search = value;
    }
    return domain.empty() ? search : domain;
  }

  // Each IPv4 interface other than loopback with its first address, in the system's order.
  static std::vector<std::pair<std::string, std::string>> Interfaces() {
    std::vector<std::pair<std::string, std::string>> result;
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return result;
    for (const struct ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
      if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
      if ((it->ifa_flags & IFF_LOOPBACK) != 0) continue;
      // getifaddrs yields one entry per address, so only an interface's first IPv4 entry is kept.
      bool seen = false;
      for (const auto& entry : result) seen = seen || entry.first == it->ifa_name;
      if (seen) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* address = reinterpret_cast<const struct sockaddr_in*>(it->ifa_addr);
      // An address that cannot be formatted skips its entry, so a later address of the same
      // interface may be taken instead.
      if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
      result.push_back({it->ifa_name, text});
    }
    ::freeifaddrs(list);
    return result;
  }

  static std::string InterfaceAddress(const std::string& name) {
    for (const auto& [interface_name, address] : Interfaces()) {
      if (SameTextIgnoringCase(interface_name, name)) return address;
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<RegistryView> MakeSystemRegistryView() {
  return std::make_unique<SystemRegistryView>();
}

std::unique_ptr<RegistryView> MakeFileRegistryView(const std::string& file_name) {
  return std::make_unique<FileRegistryView>(file_name);
}

// The existence check happens once, here; the view is kept, and its shared ownership keeps it
// alive, only when the key exists.
RegistryKey::RegistryKey(std::string path) : path_(std::move(path)) {
  std::shared_ptr<const RegistryView> view = CurrentEnv().Registry();
  if (view->KeyExists(path_)) view_ = std::move(view);
}

std::string RegistryKey::ReadText(const std::string& name) const {
  if (!view_) return {};
  const std::optional<RegistryValue> value = view_->Value(path_, name);
  if (!value) return {};
  // A list or a value of another kind throws, while a missing value returns empty, just like an
  // empty text.
  if (value->kind != RegistryValue::Kind::kText) {
    throw ERegistryReadError("The registry value '" + name + "' is not text");
  }
  return value->text;
}

std::vector<std::string> RegistryKey::SubkeyNames() const {
  if (!view_) return {};
  return view_->SubkeyNames(path_);
}

}  // namespace duduved
