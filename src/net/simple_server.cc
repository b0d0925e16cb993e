/*
 * Binds and listens on one socket, then waits for a single connection in slices so that an abort
 * request is seen. The accepted socket is handed to the base connection, and the listening socket
 * is closed after every AcceptConnection.
 */
#include "net/simple_server.h"

#include <algorithm>
#include <chrono>

#include "net/exceptions.h"
#include "net/socket_layer.h"
#include "net/tcp_client.h"
#include "platform/errors.h"
#include "platform/socket_api.h"

namespace duduved {

TIdSimpleServer::~TIdSimpleServer() { CloseListenSocket(); }

void TIdSimpleServer::ResetConnection() {
  TIdTCPConnection::ResetConnection();
  // StartListening comes through here first, so an Abort made before listening starts is dropped.
  abort_requested_ = false;
  listening_ = false;
}

void TIdSimpleServer::CloseListenSocket() {
  if (listen_socket_ >= 0) Sockets().Close(listen_socket_);
  listen_socket_ = -1;
  listening_ = false;
}

void TIdSimpleServer::StartListening() {
  ResetConnection();
  SocketApi& api = Sockets();
  // A socket left from an earlier StartListening is reused without binding again; a new one takes
  // its family from BoundIP.
  if (listen_socket_ < 0) {
    int socket = api.Socket(IsIPv6Literal(bound_ip_) ? IpAddress::kIPv6 : IpAddress::kIPv4);
    if (socket < 0) throw EIdInvalidSocket();
    listen_socket_ = socket;
    try {
      BindSocket(socket, bound_ip_, bound_port_);
    } catch (...) {
      CloseListenSocket();
      throw;
    }
  }
  IpAddress addr;
  uint16_t port = 0;
  // LocalName reports the port the system chose when BoundPort is 0.
  if (api.LocalName(listen_socket_, &addr, &port) != 0 || api.Listen(listen_socket_, 1) != 0) {
    int err = api.LastError();
    CloseListenSocket();
    throw EIdSocketError(err);
  }
  binding_.local_ip = IpAddressText(addr);
  binding_.local_port = port;
  listening_ = true;
}

bool TIdSimpleServer::AcceptConnection() {
  if (!listening_) StartListening();
  SocketApi& api = Sockets();
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(accept_timeout_, 0));
  bool accepted = false;
  try {
    // The wait is cut into pieces of kAbortCheckMs, so that an abort request is seen between them.
    while (!abort_requested_ && !AbortFlagSet() && !accepted) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) throw EIdSocketError(kSocketTimedOut);  // a bound of 0 still looks once
      // With 250 ms left the wait is min(250, kAbortCheckMs); when no socket is ready the loop
      // goes back to the abort and deadline checks.
      int ready = api.WaitReadable(listen_socket_,
                                   static_cast<int>(std::min<int64_t>(left, kAbortCheckMs)));
      if (ready < 0) throw EIdSocketError(api.LastError());
      if (ready == 0) continue;
      IpAddress addr;
      uint16_t port = 0;
      int socket = api.Accept(listen_socket_, &addr, &port);
      if (socket < 0) {
        if (api.LastError() == kSocketWouldBlock) continue;  // the caller gave up meanwhile
        throw EIdSocketError(api.LastError());
      }
      // Addresses are compared as text, so AcceptFrom must be written in the same form that
      // IpAddressText produces.
      if (!accept_from_.empty() && IpAddressText(addr) != accept_from_) {
        api.Close(socket);  // a stranger may neither feed nor read the transfer
        continue;
      }
      AttachSocket(socket);
      ReadLocalName();
      ReadPeerName();
      StartReplyClock();
      accepted = true;
    }
  } catch (...) {
    CloseListenSocket();
    throw;
  }
  // Reached on an abort (false) or after one accepted connection (true).
  CloseListenSocket();
  return accepted;
}

}  // namespace duduved
