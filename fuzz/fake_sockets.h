// A socket interface without a network, for the FTP targets: installed in the environment for its
// lifetime. The first socket that connects is the control connection and
// receives the fuzz input's script in pieces of a chosen size, then the peer's close; every other
// socket (a data connection, passive or accepted) receives `data` and then the close. Sends always
// succeed and are recorded per socket; every wait is ready at once, so nothing blocks or times out.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/socket_api.h"

namespace duduved::fuzz {

class FakeSockets : public SocketApi {
 public:
  static constexpr uint32_t kLoopback = 0x7F000001;
  static constexpr uint16_t kServerPort = 21;

  FakeSockets(std::string control_script, size_t piece, std::string data = {})
      : control_script_(std::move(control_script)),
        piece_(std::max<size_t>(piece, 1)),
        data_(std::move(data)),
        env_(CurrentEnv(), this),
        previous_(InstallEnv(&env_)) {}
  ~FakeSockets() override { InstallEnv(previous_); }
  FakeSockets(const FakeSockets&) = delete;
  FakeSockets& operator=(const FakeSockets&) = delete;

  int Socket(IpAddress::Family) override {
    const int s = next_socket_++;
    peers_[s] = Peer{};
    return s;
  }
  int Bind(int, const IpAddress&, uint16_t) override { return 0; }
  int Listen(int, int) override { return 0; }
  int Accept(int, IpAddress* addr, uint16_t* port) override {
    const int s = Socket(IpAddress::kIPv4);
    peers_[s].script = data_;
    *addr = IpAddress::FromV4(kLoopback);
    *port = 20;
    return s;
  }
  int Connect(int s, const IpAddress&, uint16_t port, int) override {
    Peer& peer = peers_[s];
    peer.port = port;
    if (control_ < 0) {
      control_ = s;
      peer.script = control_script_;
    } else {
      data_ports_.push_back(port);
      peer.script = data_;
    }
    return 0;
  }
  int WaitReadable(int, int) override { return 1; }
  int WaitWritable(int, int) override { return 1; }
  int64_t Recv(int s, char* buffer, size_t size) override {
    Peer& peer = peers_[s];
    const size_t n = std::min({size, piece_, peer.script.size() - peer.read});
    std::memcpy(buffer, peer.script.data() + peer.read, n);
    peer.read += n;
    return static_cast<int64_t>(n);
  }
  int64_t Send(int s, const char* data, size_t size) override {
    peers_[s].sent.append(data, size);
    return static_cast<int64_t>(size);
  }
  int ShutdownSend(int) override { return 0; }
  int Close(int) override { return 0; }
  int LocalName(int s, IpAddress* addr, uint16_t* port) override {
    *addr = IpAddress::FromV4(kLoopback);
    *port = static_cast<uint16_t>(40000 + s);
    return 0;
  }
  int PeerName(int s, IpAddress* addr, uint16_t* port) override {
    *addr = IpAddress::FromV4(kLoopback);
    *port = peers_[s].port;
    return 0;
  }
  int SetNoDelay(int) override { return 0; }
  int Resolve(const std::string&, std::vector<IpAddress>* addrs) override {
    *addrs = {IpAddress::FromV4(kLoopback)};
    return 0;
  }
  int LastError() override { return 0; }

  // What the client sent on the control connection.
  std::string ControlSent() const {
    auto it = peers_.find(control_);
    return it == peers_.end() ? std::string() : it->second.sent;
  }
  // The ports of the data connections the client opened, in order.
  const std::vector<uint16_t>& DataPorts() const { return data_ports_; }

 private:
  // The environment in use, but with these sockets.
  class SocketEnv : public EnvWrapper {
   public:
    SocketEnv(Env& target, SocketApi* sockets) : EnvWrapper(&target), sockets_(sockets) {}
    SocketApi& Sockets() override { return *sockets_; }

   private:
    SocketApi* sockets_;
  };

  struct Peer {
    std::string script;
    size_t read = 0;
    std::string sent;
    uint16_t port = kServerPort;
  };

  std::string control_script_;
  size_t piece_;
  std::string data_;
  SocketEnv env_;
  Env* previous_;
  std::map<int, Peer> peers_;
  int next_socket_ = 100;
  int control_ = -1;
  std::vector<uint16_t> data_ports_;
};

}  // namespace duduved::fuzz
