// The socket calls of the network layer behind one interface. The environment (env.h) gives
// them, so a test can replace a call or make it fail. IPv4 TCP only. Addresses and ports are in
// host byte order. Every call that fails returns -1 and leaves its Windows Sockets error number
// (errors.h) in LastError(). Sockets are non-blocking; the waits are the readiness calls with
// their time-outs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace duduved {

class SocketApi {
 public:
  virtual ~SocketApi() = default;

  virtual int Socket() = 0;  // a new stream socket, or -1
  virtual int Bind(int s, uint32_t addr, uint16_t port) = 0;
  virtual int Listen(int s, int backlog) = 0;
  // The new socket and its peer's address, or -1 (10035 when nobody is waiting any more).
  virtual int Accept(int s, uint32_t* addr, uint16_t* port) = 0;
  // Waits at most timeout_ms (negative: no limit) for the connection; 10060 when the time ran out.
  virtual int Connect(int s, uint32_t addr, uint16_t port, int timeout_ms) = 0;
  // 1 when the socket is readable (writable), 0 when timeout_ms ran out (negative: no limit).
  virtual int WaitReadable(int s, int timeout_ms) = 0;
  virtual int WaitWritable(int s, int timeout_ms) = 0;
  // The count moved, 0 when the peer has closed (receive only), or -1 (10035: not ready).
  virtual int64_t Recv(int s, char* buffer, size_t size) = 0;
  virtual int64_t Send(int s, const char* data, size_t size) = 0;
  virtual int ShutdownSend(int s) = 0;
  virtual int Close(int s) = 0;
  virtual int LocalName(int s, uint32_t* addr, uint16_t* port) = 0;
  virtual int PeerName(int s, uint32_t* addr, uint16_t* port) = 0;
  virtual int SetNoDelay(int s) = 0;
  // The first IPv4 address of the name, or -1 with 11001 when the resolver does not find it.
  virtual int Resolve(const std::string& host, uint32_t* addr) = 0;

  virtual int LastError() = 0;
};

// The calls in use: those of the installed environment (env.h).
SocketApi& Sockets();

// The system's calls, which Env::Default() gives.
SocketApi& SystemSockets();

}  // namespace duduved
