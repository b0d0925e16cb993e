// The registry view: the keys and values under HKEY_LOCAL_MACHINE that the machine-identity
// lookups read, answered from the live machine (the system view) or from a small text file (the
// file view), so tests can set up every case. The installed environment (env.h) gives the view:
// Env::Default() gives the file view when the environment variable DUDUVED_REGISTRY_FILE names a
// file (read anew for each key opened), else the system view. Key paths use "\" between their
// parts ("Network\Logon"); key paths and value names are compared without regard to case.
//
// The system view has these keys and no others (not even the keys above them):
//   Network\Logon                                            Username: the name of the process's
//       effective user in the password database (no key when the database has no entry for it)
//   System\CurrentControlSet\Control\ComputerName\ComputerName  ComputerName: the host name
//   System\CurrentControlSet\Services\TCPIP\Parameters        Domain: the value of the last
//       "domain" line of /etc/resolv.conf, else the first domain of its first "search" line (no
//       value when neither is there)
//   System\CurrentControlSet\Services\TCPIP\Parameters\Interfaces   one subkey per interface
//       other than loopback that has an IPv4 address, named after the interface, with
//       IPAddress: its first IPv4 address
//
// The file view reads a UTF-8 text file, one entry a line:
//   ; a comment (empty lines are ignored too)
//   [Network\Logon]            a key; the keys above it exist too
//   Username=kari              a text value of the key above
//   IPAddress[]=10.0.0.5       one entry of a list of texts (each such line adds one)
//   Port#=21                   a value of another kind (a number)
// Blanks around names and values are trimmed; a value line before the first key, or without
// "=", is ignored. A key may have several blocks: a value is read from the last block that has
// it. Subkeys are listed in the order in which they first appear. A file that cannot be read is
// a registry without keys.
//
// Neither view creates keys: opening a key that is not there leaves it closed, as for a user
// without the right to create keys.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace duduved {

// The keys of the identity lookups, which the system view answers.
inline constexpr char kLogonKey[] = "Network\\Logon";
inline constexpr char kComputerNameKey[] =
    "System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
inline constexpr char kTcpipKey[] = "System\\CurrentControlSet\\Services\\TCPIP\\Parameters";
inline constexpr char kInterfacesKey[] =
    "System\\CurrentControlSet\\Services\\TCPIP\\Parameters\\Interfaces";

// Names the file of the file view that Env::Default() gives.
inline constexpr char kRegistryFileVariable[] = "DUDUVED_REGISTRY_FILE";

struct RegistryValue {
  enum class Kind { kText, kTextList, kOther };
  Kind kind = Kind::kText;
  std::string text;               // kText
  std::vector<std::string> list;  // kTextList
};

class RegistryView {
 public:
  virtual ~RegistryView() = default;
  virtual bool KeyExists(const std::string& key) const = 0;
  // The value, or nothing when the key or the value is not there.
  virtual std::optional<RegistryValue> Value(const std::string& key,
                                             const std::string& name) const = 0;
  // The names (last part only) of the key's subkeys, in the view's order.
  virtual std::vector<std::string> SubkeyNames(const std::string& key) const = 0;
};

std::unique_ptr<RegistryView> MakeSystemRegistryView();
// Reads the file once, at construction.
std::unique_ptr<RegistryView> MakeFileRegistryView(const std::string& file_name);

// A value that is not plain text was read as text.
class ERegistryReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A key of the installed environment's view, opened at construction when the view has it; a
// missing key is not created and stays closed.
class RegistryKey {
 public:
  explicit RegistryKey(std::string path);

  bool IsOpen() const { return view_ != nullptr; }
  // The value as text; empty when the value is missing or the key is not open. Throws
  // ERegistryReadError for a value of another kind (a list of texts, a number).
  std::string ReadText(const std::string& name) const;
  // Empty when the key is not open.
  std::vector<std::string> SubkeyNames() const;
  void Close() { view_.reset(); }

 private:
  std::string path_;
  std::shared_ptr<const RegistryView> view_;
};

}  // namespace duduved
