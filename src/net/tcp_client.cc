#include "net/tcp_client.h"

#include "net/exceptions.h"
#include "net/socket_layer.h"
#include "platform/errors.h"
#include "platform/socket_api.h"

namespace duduved {

void BindSocket(int socket, const std::string& ip, int port) {
  uint32_t addr = DottedToAddress(ip);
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
  int socket = api.Socket();
  if (socket < 0) throw EIdInvalidSocket();
  AttachSocket(socket);
  try {
    if (!bound_ip_.empty()) {
      BindSocket(socket, bound_ip_, 0);
      ReadLocalName();
    }
    if (!IsDottedQuad(host_)) DoStatus(TIdStatus::kResolving, host_);
    binding_.peer_ip = ResolveHost(host_);
    binding_.peer_port = port_;
    if (port_ <= 0 || port_ > 65535) throw EIdSocketError(kSocketAddressNotAvailable);
    if (!use_nagle_ && api.SetNoDelay(socket) != 0) CheckSocketResult(0);
    DoStatus(TIdStatus::kConnecting, binding_.peer_ip);
    if (api.Connect(socket, DottedToAddress(binding_.peer_ip), static_cast<uint16_t>(port_),
                    connect_timeout_) != 0) {
      CheckSocketResult(0);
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
