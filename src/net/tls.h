// TLS for the FTP client's connections (explicit FTPS): a client context that trusts the system's
// certificates and an optional CA file and speaks TLS 1.2 or newer, and one client-side TLS
// channel over a connection's socket. The channel's bytes pass through the socket calls of the
// environment (platform/socket_api.h), so whatever replaces those calls sees the TLS records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/exceptions.h"

struct ssl_st;
struct ssl_ctx_st;
struct ssl_session_st;

namespace duduved {

// A TLS session that a later channel may resume (the data connections resume the control
// connection's session, as servers may demand).
using TlsSession = std::shared_ptr<ssl_session_st>;

// A TLS failure: a refused negotiation, a failed handshake, a certificate that is not trusted or
// not for the host, a broken record. The message says the cause in words a user can act on.
class EIdTlsError : public EIdException {
 public:
  using EIdException::EIdException;
};

class TlsContext {
 public:
  // `ca_file` (empty: none) is a PEM file of certificates trusted beside the system's; one that
  // cannot be read raises EIdTlsError.
  explicit TlsContext(const std::string& ca_file);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  ssl_ctx_st* Get() const { return ctx_; }

 private:
  ssl_ctx_st* ctx_ = nullptr;
};

class TlsChannel {
 public:
  // A channel over `socket` that will check the server's certificate against `host` (a name, or
  // an IPv4 or IPv6 address). `context` must outlive the channel.
  TlsChannel(const TlsContext& context, int socket, const std::string& host);
  ~TlsChannel();
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // The client handshake, offering `resume` when given; waits at most `timeout_ms` in all
  // (EIdSocketError 10060). Raises EIdTlsError for a failed handshake or a certificate that is
  // not trusted ("certificate not trusted: ...") or not for the host ("certificate is for X, not
  // HOST"), EIdSocketError for a failed socket call.
  void Handshake(int timeout_ms);

  // Like the socket calls: the count, 0 once the peer has ended the channel (its close_notify, or
  // a plain close, which CutShort() then tells), or -1 with the socket's last error (10035 when
  // nothing can move now; Waits() tells which way to wait). A broken record raises EIdTlsError.
  int64_t Recv(char* buffer, size_t size);
  int64_t Send(const char* data, size_t size);
  // What the last call that could not go on waits for; kNothing after a call that moved bytes.
  enum class Wait { kNothing, kReadable, kWritable };
  Wait Waits() const { return waits_; }

  // Sends close_notify once, without waiting; false when it could not be sent whole now.
  bool SendCloseNotify();
  // Whether the peer ended the channel without close_notify.
  bool CutShort() const { return cut_short_; }
  // The session to resume on another channel; empty before the handshake.
  TlsSession Session() const;
  // The name of the protocol in use ("TLSv1.3").
  std::string Protocol() const;

  void SetResume(TlsSession session) { resume_ = std::move(session); }

 private:
  // Turns the result of an OpenSSL call into: bytes, 0, or -1 with a wait wanted.
  int64_t Result(int ret, bool reading);

  ssl_st* ssl_ = nullptr;
  std::string host_;
  TlsSession resume_;
  Wait waits_ = Wait::kNothing;
  bool cut_short_ = false;
  bool close_sent_ = false;
};

}  // namespace duduved
