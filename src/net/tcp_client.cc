#include "net/tcp_client.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "net/exceptions.h"
#include "net/socket_layer.h"
#include "platform/errors.h"
#include "platform/socket_api.h"

namespace duduved {

void BindSocket(int socket, const std::string& ip, int port) {
  IpAddress addr = TextToAddress(ip);
  if (port < 0 || port > 65535) throw EIdSocketError(kSocketAddressNotAvailable);
  SocketApi& api = Sockets();
  if (api.Bind(socket, addr, static_cast<uint16_t>(port)) == 0) return;
  int err = api.LastError();
  if (err == kSocketAddressInUse) throw EIdCouldNotBindSocket();
  throw EIdSocketError(err);
}

void TIdTCPClient::Connect() {
  if (binding_.open) throw EIdAlreadyConnected();
  // A proxy that is set but not followed would send the connection straight to the host.
  if (socks_info_.Version != svNoSocks) throw EIdException("SOCKS proxies are not supported.");
  ResetConnection();
  SocketApi& api = Sockets();
  // The first socket has the family of BoundIP (IPv4 without one); an address of the other family
  // gets a socket of its own.
  IpAddress::Family family = IsIPv6Literal(bound_ip_) ? IpAddress::kIPv6 : IpAddress::kIPv4;
  int socket = api.Socket(family);
  if (socket < 0) throw EIdInvalidSocket();
  AttachSocket(socket);
  try {
    if (!bound_ip_.empty()) {
      BindSocket(socket, bound_ip_, 0);
      ReadLocalName();
    }
    if (!IsDottedQuad(host_)) DoStatus(TIdStatus::kResolving, host_);
    std::vector<IpAddress> addresses = ResolveHostAddresses(host_);
    if (!bound_ip_.empty()) {  // a bound socket reaches only addresses of its own family
      std::erase_if(addresses, [family](const IpAddress& a) { return a.family != family; });
      if (addresses.empty()) throw EIdSocketError(kSocketAddressFamilyNotSupported);
    }
    binding_.peer_ip = IpAddressText(addresses.front());
    binding_.peer_port = port_;
    if (port_ <= 0 || port_ > 65535) throw EIdSocketError(kSocketAddressNotAvailable);
    const auto deadline = Clock::now() + std::chrono::milliseconds(connect_timeout_);
    // A socket that has tried to connect cannot try again: each further address gets a new one.
    auto replace_socket = [&](IpAddress::Family new_family) {
      api.Close(socket);
      binding_.socket = -1;
      family = new_family;
      socket = api.Socket(family);
      if (socket < 0) throw EIdInvalidSocket();
      binding_.socket = socket;
      if (!bound_ip_.empty()) BindSocket(socket, bound_ip_, 0);
    };
    for (size_t i = 0;; ++i) {
      const IpAddress& address = addresses[i];
      if (address.family != family) replace_socket(address.family);
      binding_.peer_ip = IpAddressText(address);
      if (!use_nagle_ && api.SetNoDelay(socket) != 0) CheckSocketResult(0);
      DoStatus(TIdStatus::kConnecting, binding_.peer_ip);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const int wait_ms = i == 0 ? connect_timeout_ : static_cast<int>(std::max<int64_t>(left, 0));
      if (api.Connect(socket, address, static_cast<uint16_t>(port_), wait_ms) == 0) break;
      if (i + 1 == addresses.size()) CheckSocketResult(0);  // the last address's failure
      replace_socket(family);
    }
    ReadLocalName();
    ReadPeerName();
    StartReplyClock();  // a greeting is due from the connect
  } catch (...) {
    try {
      CloseConnection();
    } catch (...) {
      // The failure of the connect is what the caller must see.
    }
    throw;
  }
  DoStatus(TIdStatus::kConnected);
  if (OnConnected) OnConnected(this);
}

}  // namespace duduved
