// Who runs the program and on which machine: the program's user name, the logged-on user, the
// computer name, the network domain and the IPv4 address, read through the registry view
// (platform/registry.h) and the environment, honouring the overrides start-up sets.
#pragma once

#include <string>

namespace duduved {

// Set by start-up from "--user" (at most 63 bytes) and "-ip" (at most 15 bytes); empty at start.
extern std::string UserOverride;
extern std::string IPOverride;

inline constexpr size_t kMaxUserOverride = 63;
inline constexpr size_t kMaxIPOverride = 15;

// The program's user name in upper case: UserOverride, else LogonUserName (cut to 63 bytes),
// else "BRUKER". The first value of the run is kept.
std::string UserName();

// "Network\Logon" value "Username"; when that key cannot be opened, the variable USERNAME
// (USER when unset).
std::string LogonUserName();

// The computer name; empty when it cannot be read.
std::string NodeName();

// The TCP/IP "Domain", else "DhcpDomain", else empty.
std::string NetworkDomain();

// IPOverride when set; empty when NetworkDomain is empty; otherwise the first interface's
// "DhcpIPAddress" or "IPAddress" that is neither empty nor "0.0.0.0", else "0.0.0.0".
std::string LocalIPAddress();

// Logs "LOGIN: " + LogonUserName + "  node: " + NodeName + "." + NetworkDomain + " IP:" +
// LocalIPAddress, looked up in that order.
void LogLogin();

// Clears the overrides and the user name kept (tests).
void ResetIdentityState();

}  // namespace duduved
