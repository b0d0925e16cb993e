#include "platform/socket_api.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/env.h"
#include "platform/errors.h"

namespace duduved {
namespace {

sockaddr_in MakeAddress(uint32_t addr, uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(addr);
  sa.sin_port = htons(port);
  return sa;
}

void ReadAddress(const sockaddr_in& sa, uint32_t* addr, uint16_t* port) {
  if (addr != nullptr) *addr = ntohl(sa.sin_addr.s_addr);
  if (port != nullptr) *port = ntohs(sa.sin_port);
}

// Per thread, as the platform's own last error is.
thread_local int last_error_ = 0;

class PosixSockets : public SocketApi {
 public:
  int Socket() override {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return Check(s);
  }

  int Bind(int s, uint32_t addr, uint16_t port) override {
    sockaddr_in sa = MakeAddress(addr, port);
    return Check(::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
  }

  int Listen(int s, int backlog) override { return Check(::listen(s, backlog)); }

  int Accept(int s, uint32_t* addr, uint16_t* port) override {
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    int r;
    do {
      r = ::accept4(s, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (r < 0 && errno == EINTR);
    if (r >= 0) ReadAddress(sa, addr, port);
    return Check(r);
  }

  int Connect(int s, uint32_t addr, uint16_t port, int timeout_ms) override {
    sockaddr_in sa = MakeAddress(addr, port);
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
    if (errno != EINPROGRESS && errno != EINTR) return Check(-1);
    int ready = Wait(s, POLLOUT, timeout_ms);
    if (ready < 0) return -1;
    if (ready == 0) return Fail(ETIMEDOUT);
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return Check(-1);
    return err == 0 ? 0 : Fail(err);
  }

  int WaitReadable(int s, int timeout_ms) override { return Wait(s, POLLIN, timeout_ms); }
  int WaitWritable(int s, int timeout_ms) override { return Wait(s, POLLOUT, timeout_ms); }

  int64_t Recv(int s, char* buffer, size_t size) override {
    ssize_t r;
    do {
      r = ::recv(s, buffer, size, 0);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? Check(-1) : r;
  }

  int64_t Send(int s, const char* data, size_t size) override {
    ssize_t r;
    do {
      r = ::send(s, data, size, MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? Check(-1) : r;
  }

  int ShutdownSend(int s) override { return Check(::shutdown(s, SHUT_WR)); }
  int Close(int s) override { return Check(::close(s)); }

  int LocalName(int s, uint32_t* addr, uint16_t* port) override {
    return AddressOf(::getsockname, s, addr, port);
  }

  int PeerName(int s, uint32_t* addr, uint16_t* port) override {
    return AddressOf(::getpeername, s, addr, port);
  }

  int SetNoDelay(int s) override {
    int on = 1;
    return Check(::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on));
  }

  int Resolve(const std::string& host, uint32_t* addr) override {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int r = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (r != 0) {
      last_error_ = SocketErrorFromResolver(r, errno);
      return -1;
    }
    if (result == nullptr) {
      last_error_ = kSocketHostNotFound;
      return -1;
    }
    ReadAddress(*reinterpret_cast<const sockaddr_in*>(result->ai_addr), addr, nullptr);
    ::freeaddrinfo(result);
    return 0;
  }

  int LastError() override { return last_error_; }

 private:
  int Check(int result) {
    if (result < 0) last_error_ = SocketErrorFromErrno(errno);
    return result;
  }

  // The address and port that `name_call` (getsockname or getpeername) tells for the socket.
  int AddressOf(int (*name_call)(int, sockaddr*, socklen_t*), int s, uint32_t* addr,
                uint16_t* port) {
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (name_call(s, reinterpret_cast<sockaddr*>(&sa), &len) < 0) return Check(-1);
    ReadAddress(sa, addr, port);
    return 0;
  }

  int Fail(int err) {
    last_error_ = SocketErrorFromErrno(err);
    return -1;
  }

  // poll() for one event; a signal does not shorten the wait.
  int Wait(int s, short events, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      int wait_ms = -1;
      if (timeout_ms >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        wait_ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
      }
      pollfd p{s, events, 0};
      int r = ::poll(&p, 1, wait_ms);
      if (r > 0) return 1;  // ready, or an error the next call reports
      if (r == 0) return 0;
      if (errno != EINTR) return Check(-1);
    }
  }
};

}  // namespace

SocketApi& Sockets() { return CurrentEnv().Sockets(); }

SocketApi& SystemSockets() {
  static PosixSockets sockets;
  return sockets;
}

}  // namespace duduved
