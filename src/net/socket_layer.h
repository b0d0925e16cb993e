// The process-wide socket layer: counted by the live network components, and the helpers every
// connection shares (host names, address texts of IPv4 and IPv6, socket error texts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/socket_api.h"

namespace duduved {

// Lives from the creation of the first network component to the destruction of the last. The
// sockets of this platform need no start-up, so the count is all it keeps.
class SocketLayer {
 public:
  static void Acquire();
  static void Release();
  static int LiveComponents();
  static bool Exists() { return LiveComponents() > 0; }
};

// "LOCALHOST" in any letter case gives "127.0.0.1", a dotted quad comes back unchanged, an IPv6
// address ("::1", also in brackets) in its shortest form, any other name goes to the resolver (its
// first address). Raises EIdSocketError when it is not found.
std::string ResolveHost(const std::string& host);
// As ResolveHost, but every address of a name, IPv6 and IPv4, in the resolver's order.
std::vector<IpAddress> ResolveHostAddresses(const std::string& host);
// An IPv6 address text, with or without brackets.
bool IsIPv6Literal(const std::string& text);

// Four decimal fields 0-255 joined by ".".
bool IsDottedQuad(const std::string& text);

// "Socket Error # N", CR LF, then the text for N (empty for a number without one).
std::string SocketErrorText(int code);

// A dotted IPv4 text as a host-order address; empty is any address (0). A field that is not an
// integer from 0 to 255 raises EConvertError.
uint32_t DottedToAddress(const std::string& dotted);
std::string AddressToDotted(uint32_t addr);
// A dotted IPv4 text (as DottedToAddress) or an IPv6 text; empty is the IPv4 any address.
IpAddress TextToAddress(const std::string& text);

// Leading and trailing blanks and control characters removed.
std::string TrimText(const std::string& text);

}  // namespace duduved
