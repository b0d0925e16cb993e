// A scripted peer for tests: a thread on 127.0.0.1 that accepts one connection and plays a
// script against it, for replies and misbehaviour that no real server gives. Every wait of the
// peer is bounded, so a client that fails never leaves the thread hanging.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace duduved::testing {

inline constexpr int kPeerWaitMs = 10000;

// The peer's side of one connection.
class PeerSocket {
 public:
  explicit PeerSocket(int fd = -1) : fd_(fd) {}
  ~PeerSocket() { Close(); }
  PeerSocket(PeerSocket&& other) noexcept
      : fd_(other.fd_), buffer_(std::move(other.buffer_)), closed_(other.closed_) {
    other.fd_ = -1;
  }
  PeerSocket& operator=(PeerSocket&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(buffer_, other.buffer_);
    std::swap(closed_, other.closed_);
    return *this;
  }

  bool IsOpen() const { return fd_ >= 0; }
  // Whether a receive has seen the other side's close.
  bool Closed() const { return closed_; }

  bool Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Sends `piece` up to `times` times, `pause_ms` apart, and stops early once the other side
  // refuses it (it closed); gives how many went out. A misbehaving server: a flood (no pause)
  // or a drip.
  int SendRepeatedly(const std::string& piece, int times, int pause_ms = 0) {
    for (int sent = 0; sent < times; ++sent) {
      if (sent > 0 && pause_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
      }
      if (!Send(piece)) return sent;
    }
    return times;
  }

  // A line without its CR LF; false when the other side closed or the time ran out.
  bool ReadLine(std::string* line, int timeout_ms = kPeerWaitMs) {
    for (;;) {
      size_t lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        *line = buffer_.substr(0, lf);
        if (!line->empty() && line->back() == '\r') line->pop_back();
        buffer_.erase(0, lf + 1);
        return true;
      }
      if (!Receive(timeout_ms)) return false;
    }
  }

  // Everything until the other side closes (or the time runs out).
  std::string ReadAll(int timeout_ms = kPeerWaitMs) {
    while (Receive(timeout_ms)) {
    }
    std::string all;
    all.swap(buffer_);
    return all;
  }

  // Whether the other side closed within the time; data on the way is dropped.
  bool WaitClosed(int timeout_ms = kPeerWaitMs) {
    while (Receive(timeout_ms)) buffer_.clear();
    return closed_;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // More bytes into the buffer; false at the other side's close, an error or the time-out.
  bool Receive(int timeout_ms) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int fd_;
  std::string buffer_;
  bool closed_ = false;
};

// A listening socket on `ip` (IPv4, or IPv6 such as "::1") with a port the system picks (given
// back in *port); -1 on failure.
inline int ListenLoopback(int* port, const char* ip = "127.0.0.1") {
  const bool v6 = std::strchr(ip, ':') != nullptr;
  sockaddr_storage storage{};
  socklen_t len = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  auto* sa = reinterpret_cast<sockaddr*>(&storage);
  if (v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, ip, &in6->sin6_addr);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &in4->sin_addr);
  }
  int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::bind(fd, sa, len) != 0 || ::listen(fd, 4) != 0 || ::getsockname(fd, sa, &len) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                   : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return fd;
}

inline PeerSocket AcceptOne(int listen_fd, int timeout_ms = kPeerWaitMs) {
  pollfd p{listen_fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return PeerSocket();
  return PeerSocket(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

// A connection to `to_ip`:`port`, from `from_ip` when given (any loopback address works).
inline PeerSocket ConnectLoopback(int port, const char* from_ip = nullptr,
                                  const char* to_ip = "127.0.0.1") {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (from_ip != nullptr) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, from_ip, &from.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd);
      return PeerSocket();
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, to_ip, &to.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return PeerSocket();
  }
  return PeerSocket(fd);
}

// The peer's side of a line protocol: commands read are recorded, replies end in CR LF.
class PeerSession {
 public:
  explicit PeerSession(PeerSocket socket) : socket_(std::move(socket)) {}

  // The next command line, recorded; "<closed>" when none came.
  std::string Command() {
    std::string line;
    if (!socket_.ReadLine(&line)) line = "<closed>";
    commands_.push_back(line);
    return line;
  }
  void Reply(const std::string& text) { socket_.Send(text + "\r\n"); }
  void SendRaw(const std::string& bytes) { socket_.Send(bytes); }
  // Waits for the other side's close; lines that still come are recorded as commands.
  bool WaitClosed(int timeout_ms = kPeerWaitMs) {
    std::string line;
    while (socket_.ReadLine(&line, timeout_ms)) commands_.push_back(line);
    return socket_.Closed();
  }
  void Close() { socket_.Close(); }
  PeerSocket& Socket() { return socket_; }
  const std::vector<std::string>& Commands() const { return commands_; }

 private:
  PeerSocket socket_;
  std::vector<std::string> commands_;
};

// Runs `script` on its own thread against the first connection to Port() on `ip`.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(PeerSession&)> script, const char* ip = "127.0.0.1") {
    listen_fd_ = ListenLoopback(&port_, ip);
    thread_ = std::thread([this, script = std::move(script)] {
      PeerSession session(AcceptOne(listen_fd_));
      if (session.Socket().IsOpen()) script(session);
      commands_ = session.Commands();
    });
  }
  ~ScriptedPeer() {
    Join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int Port() const { return port_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // The commands the script read; call after Join().
  const std::vector<std::string>& Commands() const { return commands_; }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<std::string> commands_;
};

}  // namespace duduved::testing
