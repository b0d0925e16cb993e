// A blocking TCP connection: one socket with its input buffer, line and reply reading, command
// sending, complete sends, stream send and receive with work events. Every wait is bounded by
// the connection's time-outs; a wait that runs out raises EIdSocketError 10060.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/id_component.h"
#include "net/tls.h"

namespace duduved {

class SocketApi;
class Stream;
struct IpAddress;

// The socket of a connection and the addresses of both ends.
struct SocketRecord {
  int socket = -1;
  bool open = false;
  std::string local_ip;  // "10.0.0.7" or "::1"
  int local_port = 0;
  std::string peer_ip;
  int peer_port = 0;
};

using ReplyCodes = std::vector<int16_t>;

class TIdTCPConnection : public TIdComponent {
 public:
  static constexpr int kDefaultBufferSize = 32768;
  static constexpr int kDefaultReadTimeout = 60000;
  static constexpr int kDefaultWriteTimeout = 60000;
  // A timeout argument meaning: the connection's own bound, and an exception when it runs out.
  static constexpr int kBoundedWait = -2;
  // A byte count of ReceiveStream meaning: until the peer closes the connection.
  static constexpr int64_t kUntilPeerCloses = -1;
  // A line that has not ended within this many bytes is refused.
  static constexpr size_t kMaxLineLength = 65536;

  TIdTCPConnection();
  ~TIdTCPConnection() override;  // closes an open socket without events

  // CheckDisconnect(false, false), then whether the socket is open. Sends and receives nothing.
  bool IsConnected();
  // After the peer's close (or with no socket): closes, then raises EIdConnClosedGracefully when
  // `raise` and (`ignore_buffer` or nothing is left in InputBuffer).
  void CheckDisconnect(bool raise, bool ignore_buffer);
  // Only when open: status 3, close, status 4, OnDisconnected. Sends nothing.
  void CloseConnection();

  // The bytes before `terminator` (empty: LF, and one CR before it is dropped). With a timeout of
  // 0 or more, a wait that runs out sets LineTimedOut and gives an empty text; with kBoundedWait
  // (or any negative value) the wait is ReadTimeout and running out raises 10060. A line longer
  // than kMaxLineLength raises EIdProtocolReplyError.
  std::string ReadLine(const std::string& terminator = "", int timeout_ms = kBoundedWait);
  // The next line that is not blank, trimmed.
  std::string ReadNonEmptyLine();
  // One reply (several lines from "nnn-" to "nnn "), its code checked against `allowed`.
  int16_t ReadReply(const ReplyCodes& allowed);
  // Raises EIdProtocolReplyError (last reply line) unless `allowed` is empty or holds `code`.
  int16_t CheckReplyCode(int16_t code, const ReplyCodes& allowed);
  // Sends the command line (not for the single character NUL) and reads the reply. A command
  // holding CR, LF or NUL is refused with EIdException before anything is sent.
  int16_t SendCommand(const std::string& command, const ReplyCodes& allowed);
  // One allowed code; -1: no check.
  int16_t SendCommand(const std::string& command, int16_t code = -1);
  // The text and CR LF.
  void WriteLine(const std::string& text);
  // All `count` bytes, counted as work of mode 1.
  void WriteBytes(const char* data, int64_t count);
  // The stream from its start (or its position) to its end, in blocks of SendBufferSize.
  void SendStream(Stream& stream, bool from_start = true);
  // `byte_count` bytes, the peer's close before the last one raising EIdConnClosedGracefully;
  // or, with kUntilPeerCloses, everything until the peer closes.
  void ReceiveStream(Stream& stream, int64_t byte_count = kUntilPeerCloses);

  // TLS on the open socket, as the client: the handshake (bounded by ReadTimeout), offering
  // `resume`, and the checks of the certificate against `host`. From then on every byte of the
  // connection passes through TLS. `context` must outlive the connection's socket.
  void StartTls(const TlsContext& context, const std::string& host, TlsSession resume = {});
  // Whether the bytes of the open connection pass through TLS.
  bool TlsActive() const { return tls_ != nullptr; }
  // The TLS channel, or nullptr.
  TlsChannel* Tls() const { return tls_.get(); }
  // Whether the peer ended the connection's TLS without close_notify (also after the close).
  bool TlsCutShort() const;
  // Ends TLS with close_notify. With `wait_for_peer`, then ends the sending direction and reads
  // (dropping it) what the peer still sends until it closes, at most ReadTimeout, so that the
  // close does not reset the connection under the peer's last reads.
  void EndTls(bool wait_for_peer);

  const SocketRecord& Binding() const { return binding_; }
  bool PeerClosed() const { return peer_closed_; }
  const std::string& InputBuffer() const { return input_buffer_; }
  const std::vector<std::string>& ReplyLines() const { return reply_lines_; }
  int16_t ReplyCode() const { return reply_code_; }
  bool LineTimedOut() const { return line_timed_out_; }

  int RecvBufferSize() const { return static_cast<int>(receive_chunk_.size()); }
  void SetRecvBufferSize(int size);
  int SendBufferSize() const { return send_buffer_size_; }
  void SetSendBufferSize(int size);
  // Milliseconds one wait for incoming bytes (a reply line, a block of a stream) may last.
  int ReadTimeout() const { return read_timeout_; }
  void SetReadTimeout(int ms) { read_timeout_ = std::max(ms, 0); }  // no unbounded wait
  // Milliseconds one wait for room to send may last.
  int WriteTimeout() const { return write_timeout_; }
  void SetWriteTimeout(int ms) { write_timeout_ = std::max(ms, 0); }

  TNotifyEvent OnDisconnected;

 protected:
  // Clears the socket record and InputBuffer, and PeerClosed.
  virtual void ResetConnection();
  // Takes a new socket as the connection's and reads both ends from it.
  void AttachSocket(int socket);
  void ReadLocalName();
  void ReadPeerName();
  // The address and port that `name` (local or peer) reports for the socket.
  void ReadName(int (SocketApi::*name)(int, IpAddress*, uint16_t*), std::string* ip, int* port);
  // The receive step under every read: waits (timeout_ms, or kBoundedWait), receives at most
  // `size` bytes into `target` (nullptr: into InputBuffer, via ReceiveChunk) and returns the
  // count; 0 after the peer's close or when an explicit wait ran out.
  int64_t ReceiveOnce(char* target, size_t size, bool raise, int timeout_ms);
  // A failed socket call: gives back its error number when `expected` holds it, else raises.
  int CheckSocketResult(int expected);
  // Closes the socket without any event (destruction, clean-up).
  void CloseSocketQuietly();
  // The receive and send calls of the socket, or of its TLS channel, and the wait each needs.
  int64_t TransportRecv(char* buffer, size_t size);
  int64_t TransportSend(const char* data, size_t size);
  int WaitForTransport(bool receiving, int timeout_ms);

  SocketRecord binding_;

 private:
  std::unique_ptr<TlsChannel> tls_;
  bool tls_cut_short_ = false;  // of the channel closed last
  bool peer_closed_ = false;
  std::string input_buffer_;
  std::vector<char> receive_chunk_;
  int send_buffer_size_ = kDefaultBufferSize;
  std::vector<std::string> reply_lines_;
  int16_t reply_code_ = 0;
  bool line_timed_out_ = false;
  int read_timeout_ = kDefaultReadTimeout;
  int write_timeout_ = kDefaultWriteTimeout;
};

// Refuses (EIdException) a command text holding CR, LF or NUL.
void CheckCommandText(const std::string& text);

}  // namespace duduved
