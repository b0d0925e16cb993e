// A TCP connection that connects to a host and port, and the SOCKS settings it carries.
#pragma once

#include <algorithm>
#include <string>

#include "net/tcp_connection.h"

namespace duduved {

enum TSocksVersion { svNoSocks, svSocks4, svSocks4A, svSocks5 };
enum TSocksAuthentication { saNoAuthentication, saUsernamePassword };

// Proxy settings. Only svNoSocks is supported: connecting with any other version raises
// EIdException("SOCKS proxies are not supported.") before anything is sent.
struct TSocksInfo {
  TSocksVersion Version = svNoSocks;
  TSocksAuthentication Authentication = saNoAuthentication;
  std::string Host;
  int Port = 1080;
  std::string UserID;
  std::string Password;
};

class TIdTCPClient : public TIdTCPConnection {
 public:
  static constexpr int kDefaultConnectTimeout = 30000;

  // Connects to Host and Port, from BoundIP when set. A name's addresses (IPv6 and IPv4) are
  // tried in the resolver's order, all within one ConnectTimeout, each on a socket of its family.
  // Status 0 (for a name), 1 for each address tried and 2, then OnConnected. A failure after the
  // socket exists closes it (status 3 and 4, OnDisconnected) and passes on the last address's
  // failure. EIdAlreadyConnected when open.
  void Connect();

  const std::string& Host() const { return host_; }
  void SetHost(const std::string& host) { host_ = host; }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  const std::string& BoundIP() const { return bound_ip_; }
  void SetBoundIP(const std::string& ip) { bound_ip_ = ip; }
  bool UseNagle() const { return use_nagle_; }
  void SetUseNagle(bool use) { use_nagle_ = use; }
  const TSocksInfo& SocksInfo() const { return socks_info_; }
  void SetSocksInfo(const TSocksInfo& info) { socks_info_ = info; }
  // Milliseconds the connect may last.
  int ConnectTimeout() const { return connect_timeout_; }
  void SetConnectTimeout(int ms) { connect_timeout_ = std::max(ms, 0); }

  TNotifyEvent OnConnected;

 private:
  std::string host_;
  int port_ = 0;
  std::string bound_ip_;
  bool use_nagle_ = true;
  TSocksInfo socks_info_;
  int connect_timeout_ = kDefaultConnectTimeout;
};

// Binds `socket` to `ip` (an IPv4 or IPv6 text; empty: the IPv4 any address) and `port`;
// EIdCouldNotBindSocket for 10048, else EIdSocketError. Shared by the client and the listening
// endpoint.
void BindSocket(int socket, const std::string& ip, int port);

}  // namespace duduved
