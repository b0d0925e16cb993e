/*
 * Implements the socket interface on POSIX calls and converts IpAddress values to and from text.
 * PosixSockets turns an IpAddress and a host-order port into a sockaddr through MakeAddress, and
 * turns one back through ReadAddress. Each failing call goes through Check or Fail, which store
 * the number that SocketErrorFromErrno gives in the thread-local last_error_ that LastError
 * returns. Sockets it creates or accepts are non-blocking and close-on-exec, so Connect and the
 * readiness calls wait in Wait, a poll loop that keeps its deadline across signals. Sockets()
 * gives the environment's interface, and SystemSockets() gives one shared PosixSockets.
 */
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

// A socket address of either family and its length.
struct SocketAddress {
  sockaddr_storage storage;
  // Starts at the full storage size so the struct can serve as the in-out length for accept4 or
  // getsockname; MakeAddress shrinks it to the family's own size.
  socklen_t length = sizeof(sockaddr_storage);
  sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
};

SocketAddress MakeAddress(const IpAddress& addr, uint16_t port) {
  SocketAddress sa;
  // Zeroing also clears the flow info, scope id and padding fields, which nothing below sets.
  std::memset(&sa.storage, 0, sizeof sa.storage);
  // Any family other than kIPv6 is built as IPv4 from the first 4 bytes.
  if (addr.family == IpAddress::kIPv6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&sa.storage);
    in6->sin6_family = AF_INET6;
    std::memcpy(&in6->sin6_addr, addr.bytes.data(), 16);
    in6->sin6_port = htons(port);
    sa.length = sizeof(sockaddr_in6);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&sa.storage);
    in4->sin_family = AF_INET;
    std::memcpy(&in4->sin_addr, addr.bytes.data(), 4);
    in4->sin_port = htons(port);
    sa.length = sizeof(sockaddr_in);
  }
  return sa;
}

// Any family other than AF_INET6 is read as IPv4, which keeps IpAddress's default family kIPv4 and
// leaves bytes 4 to 15 zero; either output may be null to skip it.
void ReadAddress(const sockaddr* sa, IpAddress* addr, uint16_t* port) {
  IpAddress read;
  uint16_t read_port = 0;
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    read.family = IpAddress::kIPv6;
    std::memcpy(read.bytes.data(), &in6->sin6_addr, 16);
    read_port = ntohs(in6->sin6_port);
  } else {
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(sa);
    std::memcpy(read.bytes.data(), &in4->sin_addr, 4);
    read_port = ntohs(in4->sin_port);
  }
  if (addr != nullptr) *addr = read;
  if (port != nullptr) *port = read_port;
}

// Per thread, as the platform's own last error is.
thread_local int last_error_ = 0;

class PosixSockets : public SocketApi {
 public:
  int Socket(IpAddress::Family family) override {
    int s = ::socket(family == IpAddress::kIPv6 ? AF_INET6 : AF_INET,
                     SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return Check(s);
  }

  int Bind(int s, const IpAddress& addr, uint16_t port) override {
    SocketAddress sa = MakeAddress(addr, port);
    return Check(::bind(s, sa.get(), sa.length));
  }

  int Listen(int s, int backlog) override { return Check(::listen(s, backlog)); }

  int Accept(int s, IpAddress* addr, uint16_t* port) override {
    SocketAddress sa;
    int r;
    do {
      // Reset on every retry because accept4 overwrites the length with the size of the peer
      // address.
      sa.length = sizeof sa.storage;
      r = ::accept4(s, sa.get(), &sa.length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (r < 0 && errno == EINTR);
    // Only a successful accept fills the outputs; on failure the caller's values stay.
    if (r >= 0) ReadAddress(sa.get(), addr, port);
    return Check(r);
  }

  int Connect(int s, const IpAddress& addr, uint16_t port, int timeout_ms) override {
    SocketAddress sa = MakeAddress(addr, port);
    // A non-blocking connect normally fails with EINPROGRESS, and after EINTR the attempt also
    // goes on, so both cases wait for writability. With timeout_ms 500 and no answer, Wait gives 0
    // and the call fails as ETIMEDOUT.
    if (::connect(s, sa.get(), sa.length) == 0) return 0;
    if (errno != EINPROGRESS && errno != EINTR) return Check(-1);
    int ready = Wait(s, POLLOUT, timeout_ms);
    // Wait has already recorded the error.
    if (ready < 0) return -1;
    if (ready == 0) return Fail(ETIMEDOUT);
    int err = 0;
    socklen_t len = sizeof err;
    // Writability only means the attempt ended; SO_ERROR holds its outcome, 0 for success.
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
    // Zero from recv (peer closed) passes through as 0; only a negative result records an error.
    return r < 0 ? Check(-1) : r;
  }

  int64_t Send(int s, const char* data, size_t size) override {
    ssize_t r;
    do {
      // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
      r = ::send(s, data, size, MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? Check(-1) : r;
  }

  int ShutdownSend(int s) override { return Check(::shutdown(s, SHUT_WR)); }
  int Close(int s) override { return Check(::close(s)); }

  int LocalName(int s, IpAddress* addr, uint16_t* port) override {
    return AddressOf(::getsockname, s, addr, port);
  }

  int PeerName(int s, IpAddress* addr, uint16_t* port) override {
    return AddressOf(::getpeername, s, addr, port);
  }

  int SetNoDelay(int s) override {
    int on = 1;
    return Check(::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on));
  }

  // addrs is cleared only after the resolver succeeds, so on failure it keeps what the caller had.
  int Resolve(const std::string& host, std::vector<IpAddress>* addrs) override {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_ADDRCONFIG;  // no IPv6 address where the machine has no IPv6
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int r = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (r != 0) {
      // errno is passed too, as some resolver codes leave their cause in errno.
      last_error_ = SocketErrorFromResolver(r, errno);
      return -1;
    }
    if (result == nullptr) {
      last_error_ = kSocketHostNotFound;
      return -1;
    }
    addrs->clear();
    for (const addrinfo* a = result; a != nullptr; a = a->ai_next) {
      // Entries of other families are skipped; the rest keep the resolver's order.
      if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
      IpAddress address;
      ReadAddress(a->ai_addr, &address, nullptr);
      addrs->push_back(address);
    }
    ::freeaddrinfo(result);
    // If every entry was skipped, this counts as not found, so success always gives at least one
    // address.
    if (addrs->empty()) {
      last_error_ = kSocketHostNotFound;
      return -1;
    }
    return 0;
  }

  int LastError() override { return last_error_; }

 private:
  // errno must still be that of the failing call, so nothing that can change errno may run between
  // that call and Check.
  int Check(int result) {
    if (result < 0) last_error_ = SocketErrorFromErrno(errno);
    return result;
  }

  // The address and port that `name_call` (getsockname or getpeername) tells for the socket.
  int AddressOf(int (*name_call)(int, sockaddr*, socklen_t*), int s, IpAddress* addr,
                uint16_t* port) {
    SocketAddress sa;
    if (name_call(s, sa.get(), &sa.length) < 0) return Check(-1);
    ReadAddress(sa.get(), addr, port);
    return 0;
  }

  // For errors that are not in errno: a timed-out wait, or the value read from SO_ERROR.
  int Fail(int err) {
    last_error_ = SocketErrorFromErrno(err);
    return -1;
  }

  // poll() for one event; a signal does not shorten the wait.
  int Wait(int s, short events, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    // With a negative timeout the deadline is never read, and poll waits without limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      int wait_ms = -1;
      if (timeout_ms >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Recomputed each round, so a signal restarts poll with only the time left: 1000 ms with a
        // signal after 400 ms polls again for about 600 ms. Past the deadline it polls once with
        // 0.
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

IpAddress IpAddress::FromV4(uint32_t value) {
  IpAddress address;
  // Byte 0 takes the top 8 bits: 0x0A000007 gives 10, 0, 0, 7.
  for (int i = 0; i < 4; ++i) address.bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  return address;
}

// Reads the first 4 bytes whatever the family.
uint32_t IpAddress::V4() const {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

std::string IpAddressText(const IpAddress& address) {
  char text[INET6_ADDRSTRLEN] = "";
  const int family = address.family == IpAddress::kIPv6 ? AF_INET6 : AF_INET;
  // An address that inet_ntop cannot format gives an empty text.
  if (::inet_ntop(family, address.bytes.data(), text, sizeof text) == nullptr) return "";
  return text;
}

bool ParseIpAddress(const std::string& text, IpAddress* address) {
  IpAddress parsed;
  // IPv4 is tried first with the default family; parse results fill only the bytes they use, and
  // the rest stay zero.
  if (::inet_pton(AF_INET, text.c_str(), parsed.bytes.data()) == 1) {
    *address = parsed;
    return true;
  }
  parsed.family = IpAddress::kIPv6;
  if (::inet_pton(AF_INET6, text.c_str(), parsed.bytes.data()) == 1) {
    *address = parsed;
    return true;
  }
  return false;
}

SocketApi& Sockets() { return CurrentEnv().Sockets(); }

SocketApi& SystemSockets() {
  // One instance, built on the first call and shared by every caller.
  static PosixSockets sockets;
  return sockets;
}

}  // namespace duduved
