/*
 * Works out who runs the program and on which machine from registry values and the environment,
 * with the start-up overrides taking precedence. Every registry read goes through ReadTextOr, so a
 * failed read gives a fallback instead of an exception. UserName keeps its first result in
 * g_user_name until ResetIdentityState clears it.
 */
#include "frame/identity.h"

#include <vector>

#include "frame/short_string.h"
#include "frame/textfil.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/registry.h"

namespace duduved {

std::string UserOverride;
std::string IPOverride;

namespace {

constexpr char kNoAddress[] = "0.0.0.0";

std::string g_user_name;

// A value cut to a short string; `otherwise` for a value of another kind than text, so no lookup
// can end a start-up.
std::string ReadTextOr(const RegistryKey& key, const std::string& name, const char* otherwise) {
  try {
    return CutShort(key.ReadText(name));
  } catch (const ERegistryReadError&) {
    return otherwise;
  }
}

std::string ReadTextOrEmpty(const RegistryKey& key, const std::string& name) {
  return ReadTextOr(key, name, "");
}

std::string ReadAddress(const RegistryKey& key, const std::string& name) {
  return ReadTextOr(key, name, kNoAddress);
}

}  // namespace

std::string UserName() {
  if (g_user_name.empty()) {
    g_user_name = !UserOverride.empty() ? UserOverride.substr(0, kMaxUserOverride)
                                        : LogonUserName().substr(0, kMaxUserOverride);
  }
  // The fallback is kept too, so later calls skip the lookup.
  if (g_user_name.empty()) g_user_name = "BRUKER";
  // Upper-cased on each return; the kept value stays in its own letter case.
  return UpperProgramText(g_user_name);
}

std::string LogonUserName() {
  const RegistryKey key(kLogonKey);
  if (key.IsOpen()) return ReadTextOrEmpty(key, "Username");
  return CutShort(UserNameVariable());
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
  // Closed once the names are copied, before each interface's own key is opened.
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
