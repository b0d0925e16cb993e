#include "frame/identity.h"

#include <vector>

#include "frame/textfil.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/registry.h"

namespace duduved {

std::string UserOverride;
std::string IPOverride;

namespace {

constexpr size_t kMaxResult = 255;
constexpr char kNoAddress[] = "0.0.0.0";

std::string g_user_name;

// A value of another kind than text reads as empty, so no lookup can end a start-up.
std::string ReadTextOrEmpty(const RegistryKey& key, const std::string& name) {
  try {
    return key.ReadText(name).substr(0, kMaxResult);
  } catch (const ERegistryReadError&) {
    return {};
  }
}

std::string ReadAddress(const RegistryKey& key, const std::string& name) {
  try {
    return key.ReadText(name).substr(0, kMaxResult);
  } catch (const ERegistryReadError&) {
    return kNoAddress;
  }
}

}  // namespace

std::string UserName() {
  if (g_user_name.empty()) {
    g_user_name = !UserOverride.empty() ? UserOverride.substr(0, kMaxUserOverride)
                                        : LogonUserName().substr(0, kMaxUserOverride);
  }
  if (g_user_name.empty()) g_user_name = "BRUKER";
  return UpperProgramText(g_user_name);
}

std::string LogonUserName() {
  const RegistryKey key(kLogonKey);
  if (key.IsOpen()) return ReadTextOrEmpty(key, "Username");
  return UserNameVariable().substr(0, kMaxResult);
}

std::string NodeName() { return ReadTextOrEmpty(RegistryKey(kComputerNameKey), "ComputerName"); }

std::string NetworkDomain() {
  const RegistryKey key(kTcpipKey);
  std::string domain = ReadTextOrEmpty(key, "Domain");
  if (domain.empty()) domain = ReadTextOrEmpty(key, "DhcpDomain");
  return domain;
}

std::string LocalIPAddress() {
  if (!IPOverride.empty()) return IPOverride;
  if (NetworkDomain().empty()) return {};
  RegistryKey interfaces(kInterfacesKey);
  const std::vector<std::string> names = interfaces.SubkeyNames();
  interfaces.Close();
  for (const std::string& name : names) {
    const RegistryKey key(std::string(kInterfacesKey) + "\\" + name);
    std::string address = ReadAddress(key, "DhcpIPAddress");
    if (address.empty() || address == kNoAddress) address = ReadAddress(key, "IPAddress");
    if (!address.empty() && address != kNoAddress) return address;
  }
  return kNoAddress;
}

void LogLogin() {
  // Appended piece by piece: the lookups run in the order of the pieces.
  std::string line = "LOGIN: ";
  line.append(LogonUserName()).append("  node: ").append(NodeName());
  line.append(".").append(NetworkDomain());
  line.append(" IP:").append(LocalIPAddress());
  LogLine(line);
}

void ResetIdentityState() {
  UserOverride.clear();
  IPOverride.clear();
  g_user_name.clear();
}

}  // namespace duduved
