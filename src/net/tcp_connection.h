// A blocking TCP connection: one socket with its input buffer, line and reply reading, command
// sending, complete sends, stream send and receive with work events. Every wait is bounded by
// the connection's time-outs; a wait that runs out raises EIdSocketError 10060. A reply is
// bounded as a whole, in bytes and in time, and a connection can be given a least rate below
// which it counts as stalled, so a peer can neither feed it without end nor keep it waiting
// with a byte now and then.
//
// Threads: a connection belongs to the thread that runs its operations. The one thing another
// thread may do is set the abort flag the connection watches (WatchAbortFlag).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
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

// Whether a connection still moves: it is stalled from the first moment at which fewer than
// `min_bytes` (both directions together) have moved within the last `window`, counted from the
// first look. Only the latest moves that together reach min_bytes are kept, so it holds at most
// min_bytes entries.
class StallBound {
 public:
  using Clock = std::chrono::steady_clock;

  // min_bytes 0: no bound. Starts afresh.
  void Set(int64_t min_bytes, int window_ms);
  // Starts afresh: the window begins at the next look.
  void Restart();
  void Count(int64_t bytes, Clock::time_point now);
  // The moment the connection counts as stalled unless more moves; Clock::time_point::max()
  // without a bound.
  Clock::time_point Deadline(Clock::time_point now);
  bool Active() const { return min_bytes_ > 0; }

 private:
  void StartOnce(Clock::time_point now);

  int64_t min_bytes_ = 0;
  std::chrono::milliseconds window_{0};
  bool started_ = false;
  Clock::time_point start_;
  std::deque<std::pair<Clock::time_point, int64_t>> recent_;  // moment and bytes of each move
  int64_t recent_bytes_ = 0;
};

class TIdTCPConnection : public TIdComponent {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kDefaultBufferSize = 32768;
  static constexpr int kDefaultReadTimeout = 60000;
  static constexpr int kDefaultWriteTimeout = 60000;
  static constexpr int kDefaultReplyTimeout = 60000;
  static constexpr size_t kDefaultMaxReplySize = 262144;
  // How often a wait looks at the watched abort flag, in milliseconds.
  static constexpr int kAbortCheckMs = 200;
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
  // (or any negative value) the wait is ReadTimeout and running out raises 10060. A line that
  // takes more than kMaxLineLength bytes with its end raises EIdProtocolReplyError.
  std::string ReadLine(const std::string& terminator = "", int timeout_ms = kBoundedWait);
  // The next line that is not blank, trimmed.
  std::string ReadNonEmptyLine();
  // One reply (several lines from "nnn-" to "nnn "), its code checked against `allowed`. All its
  // lines together, blank lines and line ends included, may take MaxReplySize bytes, and the
  // reply must be complete ReplyTimeout after the reply clock started. Past the size it raises
  // EIdProtocolReplyError, past the time EIdSocketError 10060; either closes the connection, as
  // does a line too long or a single wait running out, since the rest of the reply would be
  // taken for the next one.
  int16_t ReadReply(const ReplyCodes& allowed);
  // The reply clock starts now. Sending a line, the connect and the accept start it too.
  void StartReplyClock() { reply_started_ = Clock::now(); }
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
  // Milliseconds within which a whole reply must be complete (see ReadReply).
  int ReplyTimeout() const { return reply_timeout_; }
  void SetReplyTimeout(int ms) { reply_timeout_ = std::max(ms, 0); }
  // Bytes all lines of one reply may take together (see ReadReply).
  size_t MaxReplySize() const { return max_reply_size_; }
  void SetMaxReplySize(size_t bytes) { max_reply_size_ = bytes; }
  // A connection on which fewer than `min_bytes` moved (received and sent together) within any
  // `window_ms` is ended by EIdSocketError 10060 at its next wait; the window opens at the first
  // receive or send. 0 bytes: no such bound (the default).
  void SetStallBound(int64_t min_bytes, int window_ms) { stall_.Set(min_bytes, window_ms); }
  // Every wait of this connection looks at `flag` at least each kAbortCheckMs and, once it is
  // set, ends with EIdSocketError 10004; so does every receive and send that starts after it
  // was set. The flag may be set from any thread and must outlive the connection's use of it;
  // nullptr: none (the default).
  void WatchAbortFlag(const std::atomic<bool>* flag) { abort_flag_ = flag; }
  bool AbortFlagSet() const { return abort_flag_ != nullptr && abort_flag_->load(); }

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
  // count; 0 after the peer's close or when an explicit wait ran out. Past `deadline` or the
  // stall bound it raises 10060.
  int64_t ReceiveOnce(char* target, size_t size, bool raise, int timeout_ms,
                      Clock::time_point deadline = Clock::time_point::max());
  // Waits until the socket is readable (or writable): 1 when it is, 0 when `wait_ms` ran out.
  // Raises 10060 past `deadline` or the stall bound, 10004 once the abort flag is set.
  int WaitReady(bool readable, int wait_ms, Clock::time_point deadline);
  // Raises 10004 when the abort flag is set, 10060 when `deadline` or the stall bound is past.
  void CheckBounds(Clock::time_point deadline);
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
  int reply_timeout_ = kDefaultReplyTimeout;
  size_t max_reply_size_ = kDefaultMaxReplySize;
  Clock::time_point reply_started_ = Clock::now();
  StallBound stall_;
  const std::atomic<bool>* abort_flag_ = nullptr;

  // A line of at most `max_bytes` with its end, waiting no later than `deadline`; `*taken` gets
  // the bytes it took from InputBuffer. A longer line raises EIdProtocolReplyError, naming the
  // reply's bound or the line's.
  std::string ReadLineWithin(const std::string& terminator, int timeout_ms,
                             Clock::time_point deadline, size_t max_bytes, bool reply_bound,
                             size_t* taken);
  [[noreturn]] void RaiseTooLong(bool reply_bound) const;
  // The next line of a reply that is not blank, trimmed; its bytes and those of the blank lines
  // before it are taken from `*left`.
  std::string ReadReplyLine(Clock::time_point deadline, size_t* left);
};

// Refuses (EIdException) a command text holding CR, LF or NUL.
void CheckCommandText(const std::string& text);

}  // namespace duduved
