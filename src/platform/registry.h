// The registry view: the keys and values under HKEY_LOCAL_MACHINE that the machine-identity
// lookups read, answered from the live machine (the system view) or from a small text file (the
// file view, used when the environment variable DUDUVED_REGISTRY_FILE names one), so tests can
// set up every case. Key paths use "\" between their parts ("Network\Logon"); key paths and
// value names are compared without regard to case.
//
// The system view has these keys and no others:
//   Network\Logon                                            Username: the process's user in
//       the password database (no key when the database has no entry for it)
//   System\CurrentControlSet\Control\ComputerName\ComputerName  ComputerName: the host name
//   System\CurrentControlSet\Services\TCPIP\Parameters        Domain: the "domain" of
//       /etc/resolv.conf, else its first "search" domain (no value when neither is there)
//   System\CurrentControlSet\Services\TCPIP\Parameters\Interfaces   one subkey per IPv4
//       interface other than loopback, named after the interface, with IPAddress: its address
//
// The file view reads a UTF-8 text file, one entry a line:
//   ; a comment (empty lines are ignored too)
//   [Network\Logon]            a key; the keys above it exist too
//   Username=kari              a text value of the key above
//   IPAddress[]=10.0.0.5       one entry of a list of texts (each such line adds one)
//   Port#=21                   a value of another kind (a number)
// Blanks around names and values are trimmed. Subkeys are listed in the order in which they
// first appear. A file that cannot be read is a registry without keys.
//
// Neither view creates keys: opening a key that is not there fails, as for a user without the
// right to create keys.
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
std::unique_ptr<RegistryView> MakeFileRegistryView(const std::string& file_name);

// The view in use: one installed by SetRegistryView, else the file view when
// DUDUVED_REGISTRY_FILE is set (the file read anew at each call), else the system view.
std::shared_ptr<const RegistryView> CurrentRegistryView();
// Installs a view (nullptr goes back to the choice above).
void SetRegistryView(std::shared_ptr<const RegistryView> view);

// A value that is not plain text was read as text.
class ERegistryReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A key of the current view, opened for full access (creating it when missing) at construction.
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
