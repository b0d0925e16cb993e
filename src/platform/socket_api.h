// The socket calls of the network layer behind one interface. The environment (env.h) gives
// them, so a test can replace a call or make it fail. TCP over IPv4 and IPv6. Ports are in host
// byte order. Every call that fails returns -1 and leaves its Windows Sockets error number
// (errors.h) in LastError(). Sockets are non-blocking; the waits are the readiness calls with
// their time-outs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace duduved {

// An IPv4 or IPv6 address: its family and its bytes in network order (4 or all 16 used).
struct IpAddress {
  enum Family : uint8_t { kIPv4 = 4, kIPv6 = 6 };

  Family family = kIPv4;
  std::array<uint8_t, 16> bytes{};

  // An IPv4 address from its value in host byte order (10.0.0.7 is 0x0A000007).
  static IpAddress FromV4(uint32_t value);
  // The value of an IPv4 address in host byte order.
  uint32_t V4() const;
  bool operator==(const IpAddress& other) const = default;
};

// "10.0.0.7" or "::1" (IPv6 in its shortest form).
std::string IpAddressText(const IpAddress& address);
// The address of such a text; false for anything else (a name, "[::1]", "1.2.3").
bool ParseIpAddress(const std::string& text, IpAddress* address);

class SocketApi {
 public:
  virtual ~SocketApi() = default;

  virtual int Socket(IpAddress::Family family) = 0;  // a new stream socket, or -1
  // To `addr` of the socket's family; an all-zero address is any local address.
  virtual int Bind(int s, const IpAddress& addr, uint16_t port) = 0;
  virtual int Listen(int s, int backlog) = 0;
  // The new socket and its peer's address, or -1 (10035 when nobody is waiting any more).
  virtual int Accept(int s, IpAddress* addr, uint16_t* port) = 0;
  // Waits at most timeout_ms (negative: no limit) for the connection; 10060 when the time ran out.
  virtual int Connect(int s, const IpAddress& addr, uint16_t port, int timeout_ms) = 0;
  // 1 when the socket is readable (writable), 0 when timeout_ms ran out (negative: no limit).
  virtual int WaitReadable(int s, int timeout_ms) = 0;
  virtual int WaitWritable(int s, int timeout_ms) = 0;
  // The count moved, 0 when the peer has closed (receive only), or -1 (10035: not ready).
  virtual int64_t Recv(int s, char* buffer, size_t size) = 0;
  virtual int64_t Send(int s, const char* data, size_t size) = 0;
  virtual int ShutdownSend(int s) = 0;
  virtual int Close(int s) = 0;
  virtual int LocalName(int s, IpAddress* addr, uint16_t* port) = 0;
  virtual int PeerName(int s, IpAddress* addr, uint16_t* port) = 0;
  virtual int SetNoDelay(int s) = 0;
  // The IPv6 and IPv4 addresses of the name in the resolver's order of preference (at least
  // one), or -1 with 11001 when the resolver does not find it.
  virtual int Resolve(const std::string& host, std::vector<IpAddress>* addrs) = 0;

  virtual int LastError() = 0;
};

// The calls in use: those of the installed environment (env.h).
SocketApi& Sockets();

// The system's calls, which Env::Default() gives.
SocketApi& SystemSockets();

}  // namespace duduved
