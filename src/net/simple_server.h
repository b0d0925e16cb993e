// A listening endpoint that accepts exactly one incoming connection and is then an ordinary
// connection. The wait for that connection is bounded by AcceptTimeout.
#pragma once

#include <algorithm>
#include <atomic>
#include <string>

#include "net/tcp_connection.h"

namespace duduved {

class TIdSimpleServer : public TIdTCPConnection {
 public:
  static constexpr int kDefaultAcceptTimeout = 30000;

  ~TIdSimpleServer() override;  // closes the listening socket too

  // Binds to BoundIP and BoundPort (0: the system picks; Binding() then holds the local address
  // and port) and listens with a backlog of 1.
  void StartListening();
  // Waits for one connection (listening first if needed). Returns false after Abort() or once
  // the watched abort flag is set (WatchAbortFlag); raises
  // EIdSocketError 10060 when AcceptTimeout runs out. A connection from another address than
  // AcceptFrom (when set) is closed and the wait goes on. The listening socket is closed in
  // every case.
  bool AcceptConnection();
  // Asks AcceptConnection to stop waiting; it looks at the request between readiness waits of at
  // most kAbortCheckMs. StartListening clears the request. Thread-safe: while AcceptConnection
  // waits, another thread may call this and nothing else.
  void Abort() { abort_requested_ = true; }

  const std::string& BoundIP() const { return bound_ip_; }
  void SetBoundIP(const std::string& ip) { bound_ip_ = ip; }
  int BoundPort() const { return bound_port_; }
  void SetBoundPort(int port) { bound_port_ = port; }
  int ListenSocket() const { return listen_socket_; }
  bool Listening() const { return listening_; }
  bool AbortRequested() const { return abort_requested_; }
  int AcceptTimeout() const { return accept_timeout_; }
  void SetAcceptTimeout(int ms) { accept_timeout_ = std::max(ms, 0); }
  // Dotted address the connection must come from; empty: any.
  const std::string& AcceptFrom() const { return accept_from_; }
  void SetAcceptFrom(const std::string& ip) { accept_from_ = ip; }

 protected:
  void ResetConnection() override;

 private:
  void CloseListenSocket();

  std::string bound_ip_;
  int bound_port_ = 0;
  int listen_socket_ = -1;
  bool listening_ = false;
  std::atomic<bool> abort_requested_{false};
  int accept_timeout_ = kDefaultAcceptTimeout;
  std::string accept_from_;
};

}  // namespace duduved
