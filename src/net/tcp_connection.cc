/*
 * Runs a blocking connection on the socket, or on its TLS channel once StartTls has succeeded.
 * Incoming bytes pass through ReceiveOnce, which appends to input_buffer_ when no target is given.
 * ReadLineWithin cuts lines out of that buffer, and ReadReply collects reply lines against one
 * byte budget and one deadline counted from reply_started_. Outgoing bytes pass through
 * WriteBytes. Every wait goes through WaitReady and CheckBounds, which look at the abort flag, the
 * caller's deadline and the StallBound deadline; Count feeds that deadline from both directions.
 * CloseConnection raises the status events around CloseSocketQuietly, which keeps the TLS
 * cut-short result before it drops the channel.
 */
#include "net/tcp_connection.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>

#include "net/exceptions.h"
#include "net/socket_layer.h"
#include "net/stream.h"
#include "platform/errors.h"
#include "platform/socket_api.h"

namespace duduved {
namespace {

// The reply code of a reply's last line: "+OK" 1, "-ERR" 0, else its first three characters as a
// decimal number, or 0.
int16_t ReplyCodeOf(const std::string& line) {
  // Examples: "+ok 5" gives 1 because only this three-character head is upper-cased, while "-ERR"
  // must match exactly; "250 Done" gives 250.
  std::string head = line.substr(0, 3);
  std::string upper = head;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "+OK") return 1;
  // A line shorter than four characters cannot match, so "-ER" falls through to the number parse.
  if (line.compare(0, 4, "-ERR") == 0) return 0;
  try {
    return static_cast<int16_t>(StrToInt(head));
  } catch (const EConvertError&) {
    return 0;
  }
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix cannot start with it, so the loop below never indexes past the
  // text.
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Milliseconds from `now` to `end`, rounded up (a wait never ends just short of its bound) and at
// most the largest wait a socket call takes.
int MillisecondsUntil(TIdTCPConnection::Clock::time_point now,
                      TIdTCPConnection::Clock::time_point end) {
  if (end <= now) return 0;
  // Rounding up: 1.2 ms left gives 2, so a slice never ends just before the bound and spins once
  // more.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
  return static_cast<int>(std::min<int64_t>(left, std::numeric_limits<int>::max()));
}

}  // namespace

void StallBound::Set(int64_t min_bytes, int window_ms) {
  // Negative arguments are raised to 0; a min_bytes of 0 turns the bound off, since Active tests
  // min_bytes_ > 0.
  min_bytes_ = std::max<int64_t>(min_bytes, 0);
  window_ = std::chrono::milliseconds(std::max(window_ms, 0));
  Restart();
}

void StallBound::Restart() {
  started_ = false;
  recent_.clear();
  recent_bytes_ = 0;
}

void StallBound::StartOnce(Clock::time_point now) {
  // The window is anchored at the first look after Set or Restart, whether that is a count or a
  // deadline query.
  if (started_) return;
  started_ = true;
  start_ = now;
}

void StallBound::Count(int64_t bytes, Clock::time_point now) {
  // Zero-byte moves are ignored, so a peer's close does not refresh the window.
  if (min_bytes_ == 0 || bytes <= 0) return;
  StartOnce(now);
  recent_.emplace_back(now, bytes);
  recent_bytes_ += bytes;
  // The oldest move is dropped once the later ones reach the least amount without it.
  while (recent_bytes_ - recent_.front().second >= min_bytes_) {
    recent_bytes_ -= recent_.front().second;
    recent_.pop_front();
  }
}

// Continuing the example, the deadline is the moment of the kept 50-byte move plus the window.
// Before 100 bytes have moved at all, it is the first look plus the window.
StallBound::Clock::time_point StallBound::Deadline(Clock::time_point now) {
  if (min_bytes_ == 0) return Clock::time_point::max();
  StartOnce(now);
  // When the oldest kept move leaves the window, the moves within it fall short.
  return (recent_bytes_ >= min_bytes_ ? recent_.front().first : start_) + window_;
}

void CheckCommandText(const std::string& text) {
  // The explicit length 3 puts the NUL into the set; a plain C-string literal would end before it.
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    throw EIdException("A command may not hold CR, LF or NUL.");
  }
}

TIdTCPConnection::TIdTCPConnection() : receive_chunk_(kDefaultBufferSize) {}

TIdTCPConnection::~TIdTCPConnection() { CloseSocketQuietly(); }

void TIdTCPConnection::SetRecvBufferSize(int size) {
  // The chunk is at least one byte, so a receive into it always asks for something.
  receive_chunk_.assign(static_cast<size_t>(std::max(size, 1)), 0);
}

void TIdTCPConnection::SetSendBufferSize(int size) { send_buffer_size_ = std::max(size, 1); }

void TIdTCPConnection::ResetConnection() {
  tls_.reset();
  tls_cut_short_ = false;
  binding_ = SocketRecord();
  input_buffer_.clear();
  peer_closed_ = false;
  stall_.Restart();
  // A fresh connection starts its reply clock here, so the greeting's time-out counts from the
  // setup.
  StartReplyClock();
}

void TIdTCPConnection::AttachSocket(int socket) {
  binding_.socket = socket;
  binding_.open = true;
}

void TIdTCPConnection::ReadName(int (SocketApi::*name)(int, IpAddress*, uint16_t*), std::string* ip,
                                int* port_out) {
  IpAddress addr;
  uint16_t port = 0;
  // `name` is a member of SocketApi called on the shared socket layer; a non-zero result raises
  // the socket's last error.
  if ((Sockets().*name)(binding_.socket, &addr, &port) != 0) CheckSocketResult(0);
  *ip = IpAddressText(addr);
  *port_out = port;
}

void TIdTCPConnection::ReadLocalName() {
  ReadName(&SocketApi::LocalName, &binding_.local_ip, &binding_.local_port);
}

void TIdTCPConnection::ReadPeerName() {
  ReadName(&SocketApi::PeerName, &binding_.peer_ip, &binding_.peer_port);
}

// With `expected` 0 this always raises. Otherwise only the named error is handed back, and the
// caller goes on to treat it as a close.
int TIdTCPConnection::CheckSocketResult(int expected) {
  int err = Sockets().LastError();
  if (expected != 0 && err == expected) return err;
  throw EIdSocketError(err);
}

void TIdTCPConnection::CloseSocketQuietly() {
  if (tls_ != nullptr) {
    // close_notify is sent only while a socket exists. CutShort is stored before the channel is
    // dropped, so TlsCutShort still answers after the close.
    if (binding_.socket >= 0) tls_->SendCloseNotify();
    tls_cut_short_ = tls_->CutShort();
  }
  tls_.reset();
  if (binding_.socket >= 0) {
    Sockets().ShutdownSend(binding_.socket);
    Sockets().Close(binding_.socket);
  }
  // Resetting the record clears `open` as well, so CloseConnection and CheckDisconnect treat the
  // connection as closed afterwards.
  binding_ = SocketRecord();
}

int64_t TIdTCPConnection::TransportRecv(char* buffer, size_t size) {
  if (tls_ != nullptr) return tls_->Recv(buffer, size);
  return Sockets().Recv(binding_.socket, buffer, size);
}

int64_t TIdTCPConnection::TransportSend(const char* data, size_t size) {
  if (tls_ != nullptr) return tls_->Send(data, size);
  return Sockets().Send(binding_.socket, data, size);
}

int TIdTCPConnection::WaitForTransport(bool receiving, int timeout_ms) {
  bool for_writing = !receiving;
  // TLS may have to send before it can receive, or receive before it can send.
  if (tls_ != nullptr && tls_->Waits() != TlsChannel::Wait::kNothing) {
    for_writing = tls_->Waits() == TlsChannel::Wait::kWritable;
  }
  return for_writing ? Sockets().WaitWritable(binding_.socket, timeout_ms)
                     : Sockets().WaitReadable(binding_.socket, timeout_ms);
}

void TIdTCPConnection::StartTls(const TlsContext& context, const std::string& host,
                                TlsSession resume) {
  // tls_ is set only after the handshake returns. If Handshake throws, the channel is destroyed
  // and the connection goes on without TLS.
  auto channel = std::make_unique<TlsChannel>(context, binding_.socket, host);
  channel->SetResume(std::move(resume));
  channel->Handshake(read_timeout_);
  tls_ = std::move(channel);
}

bool TIdTCPConnection::TlsCutShort() const {
  return tls_ != nullptr ? tls_->CutShort() : tls_cut_short_;
}

void TIdTCPConnection::EndTls(bool wait_for_peer) {
  if (tls_ == nullptr || !binding_.open) return;
  tls_->SendCloseNotify();
  // When the peer has already closed there is nothing left to drain; otherwise the sending half is
  // shut down so the peer sees its end.
  if (!wait_for_peer || peer_closed_) return;
  Sockets().ShutdownSend(binding_.socket);
  std::vector<char> scratch(4096);
  try {
    while (binding_.open && !peer_closed_) {
      // With kBoundedWait each wait lasts ReadTimeout and raises when it runs out; the catch below
      // ends the drain then. A return of 0 means the peer closed.
      if (ReceiveOnce(scratch.data(), scratch.size(), false, kBoundedWait) == 0) break;
    }
  } catch (const EIdSocketError&) {
    // A peer that resets or outwaits the close instead of ending TLS: the server's reply on the
    // control connection tells whether it has every byte.
  }
}

bool TIdTCPConnection::IsConnected() {
  CheckDisconnect(false, false);
  return binding_.open;
}

void TIdTCPConnection::CheckDisconnect(bool raise, bool ignore_buffer) {
  // Nothing happens while the socket is open and the peer has not closed.
  if (!peer_closed_ && binding_.open) return;
  if (binding_.open) CloseConnection();
  if (raise && (ignore_buffer || input_buffer_.empty())) throw EIdConnClosedGracefully();
}

void TIdTCPConnection::CloseConnection() {
  if (!binding_.open) return;
  DoStatus(TIdStatus::kDisconnecting, binding_.peer_ip);
  CloseSocketQuietly();  // errors of shutdown and close change nothing here
  // Set after CloseSocketQuietly has reset the record, so later checks find both the socket gone
  // and the peer closed.
  peer_closed_ = true;
  DoStatus(TIdStatus::kDisconnected);
  if (OnDisconnected) OnDisconnected(this);
}

void TIdTCPConnection::CheckBounds(Clock::time_point deadline) {
  if (AbortFlagSet()) throw EIdSocketError(kSocketInterrupted);
  // Without a deadline or a stall bound there is nothing to compare, so the clock is not read.
  if (deadline == Clock::time_point::max() && !stall_.Active()) return;  // no clock needed
  const Clock::time_point now = Clock::now();
  if (now >= std::min(deadline, stall_.Deadline(now))) throw EIdSocketError(kSocketTimedOut);
}

int TIdTCPConnection::WaitReady(bool readable, int wait_ms, Clock::time_point deadline) {
  Clock::time_point now = Clock::now();
  // A negative wait_ms counts as 0, so one zero-length poll still happens before a 0 result.
  const Clock::time_point wait_end = now + std::chrono::milliseconds(std::max(wait_ms, 0));
  const Clock::time_point bound = std::min(deadline, stall_.Deadline(now));
  for (;;) {
    if (now >= bound) throw EIdSocketError(kSocketTimedOut);
    int slice = MillisecondsUntil(now, std::min(wait_end, bound));
    // Only a watched flag needs the wait cut into pieces; the flag has no socket to wake us.
    if (abort_flag_ != nullptr) slice = std::min(slice, kAbortCheckMs);
    const int ready = WaitForTransport(readable, slice);
    if (ready < 0) CheckSocketResult(0);
    if (ready > 0) return 1;
    if (AbortFlagSet()) throw EIdSocketError(kSocketInterrupted);
    now = Clock::now();
    if (now >= bound) throw EIdSocketError(kSocketTimedOut);
    // The result 0 is reserved for the caller's own wait running out; any bound running out raises
    // instead.
    if (now >= wait_end) return 0;
  }
}

int64_t TIdTCPConnection::ReceiveOnce(char* target, size_t size, bool raise, int timeout_ms,
                                      Clock::time_point deadline) {
  CheckDisconnect(raise, false);
  if (!binding_.open) return 0;
  CheckBounds(deadline);
  SocketApi& api = Sockets();
  char* into = target != nullptr ? target : receive_chunk_.data();
  // A read into InputBuffer is capped at the chunk size, because the chunk is the staging area.
  size_t ask = target != nullptr ? size : std::min(size, receive_chunk_.size());
  // No wait is without a bound: any negative time-out means the connection's own.
  const bool bounded = timeout_ms < 0;
  const int wait_ms = bounded ? read_timeout_ : timeout_ms;
  int64_t count = 0;
  // The receive is tried first and the wait comes only when nothing is there: in a bulk transfer
  // data is nearly always waiting, and a readiness call per block would double the system calls.
  for (bool try_first = true;; try_first = false) {
    // The first pass skips the wait. Later passes come only after a would-block, and a wait that
    // runs out returns 0 or raises 10060 when bounded.
    if (!try_first && WaitReady(true, wait_ms, deadline) == 0) {
      if (bounded) throw EIdSocketError(kSocketTimedOut);
      return 0;
    }
    count = TransportRecv(into, ask);
    if (count >= 0) break;
    if (api.LastError() == kSocketWouldBlock) continue;  // nothing there yet: wait
    // Any error other than a shutdown raises here. A shutdown is treated as the peer's close, and
    // it raises only when no buffered bytes remain for the caller.
    CheckSocketResult(kSocketShutDown);
    count = 0;
    CloseConnection();
    if (input_buffer_.empty()) throw EIdSocketError(kSocketShutDown);
    break;
  }
  // A zero count marks the peer as closed. The CheckDisconnect below closes the socket and may
  // raise EIdConnClosedGracefully.
  if (count == 0) peer_closed_ = true;
  if (stall_.Active()) stall_.Count(count, Clock::now());
  if (target == nullptr) {
    input_buffer_.append(into, static_cast<size_t>(count));
  } else {
    // Bytes that go into InputBuffer are reported as work when ReadLineWithin takes a line; only
    // direct reads report here.
    DoWork(TWorkMode::kRead, count);
  }
  CheckDisconnect(raise, false);
  return count;
}

void TIdTCPConnection::RaiseTooLong(bool reply_bound) const {
  if (reply_bound) {
    throw EIdProtocolReplyError(0,
                                "Reply longer than " + std::to_string(max_reply_size_) + " bytes.");
  }
  throw EIdProtocolReplyError(
      0, "Line longer than " + std::to_string(kMaxLineLength) + " bytes without an end.");
}

std::string TIdTCPConnection::ReadLine(const std::string& terminator, int timeout_ms) {
  size_t taken = 0;
  return ReadLineWithin(terminator, timeout_ms, Clock::time_point::max(), kMaxLineLength, false,
                        &taken);
}

std::string TIdTCPConnection::ReadLineWithin(const std::string& terminator, int timeout_ms,
                                             Clock::time_point deadline, size_t max_bytes,
                                             bool reply_bound, size_t* taken) {
  // An empty terminator means LF, and one CR before it is dropped at the end.
  const std::string term = terminator.empty() ? std::string("\n") : terminator;
  line_timed_out_ = false;
  *taken = 0;
  size_t search_from = 0;
  size_t found;
  for (;;) {
    found = input_buffer_.find(term, search_from);
    if (found != std::string::npos) break;
    // Without its end the line already takes more than the buffer holds.
    if (input_buffer_.size() >= max_bytes) RaiseTooLong(reply_bound);
    // Only the tail can start a terminator that the next bytes complete.
    search_from = input_buffer_.size() >= term.size() ? input_buffer_.size() - term.size() + 1 : 0;
    // ignore_buffer is true, so a closed peer raises even with bytes left, since none of them
    // holds a complete line.
    CheckDisconnect(true, true);
    if (ReceiveOnce(nullptr, receive_chunk_.size(), true, timeout_ms, deadline) == 0 &&
        binding_.open) {
      // A 0 count while still open can only mean that an explicit, non-negative wait ran out.
      line_timed_out_ = true;
      return "";
    }
    // A close by the peer is raised by the CheckDisconnect at the top of the next round.
  }
  const size_t line_bytes = found + term.size();
  // The search can find a terminator in bytes beyond max_bytes, so the size is checked again once
  // the line is known.
  if (line_bytes > max_bytes) RaiseTooLong(reply_bound);
  std::string line = input_buffer_.substr(0, found);
  input_buffer_.erase(0, line_bytes);
  *taken = line_bytes;
  DoWork(TWorkMode::kRead, static_cast<int64_t>(line_bytes));
  if (terminator.empty() && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string TIdTCPConnection::ReadNonEmptyLine() {
  for (;;) {
    std::string line = TrimText(ReadLine());
    if (!line.empty()) return line;
  }
}

std::string TIdTCPConnection::ReadReplyLine(Clock::time_point deadline, size_t* left) {
  for (;;) {
    // Whichever bound is nearer is the one a long line breaks.
    const bool reply_bound = *left <= kMaxLineLength;
    size_t taken = 0;
    std::string line = TrimText(ReadLineWithin(
        "", kBoundedWait, deadline, reply_bound ? *left : kMaxLineLength, reply_bound, &taken));
    *left -= taken;
    if (!line.empty()) return line;
  }
}

int16_t TIdTCPConnection::ReadReply(const ReplyCodes& allowed) {
  reply_lines_.clear();
  // One deadline for every line of the reply, fixed from the last StartReplyClock.
  const Clock::time_point deadline = reply_started_ + std::chrono::milliseconds(reply_timeout_);
  size_t left = max_reply_size_;
  try {
    reply_lines_.push_back(ReadReplyLine(deadline, &left));
    const std::string first = reply_lines_.front();
    // "250-" opens a multi-line reply that ends at the first line starting "250 ". A line shorter
    // than four characters also ends it.
    if (first.size() > 3 && first[3] == '-') {
      const std::string end_marker = first.substr(0, 3) + " ";
      for (;;) {
        reply_lines_.push_back(ReadReplyLine(deadline, &left));
        const std::string& line = reply_lines_.back();
        if (line.size() < 4 || StartsWithIgnoringCase(line, end_marker)) break;
      }
    }
  } catch (const EIdSocketError& e) {
    // Only a time-out closes the connection; other socket errors pass on with the socket left as
    // it is.
    if (e.SocketErrorCode() == kSocketTimedOut) CloseConnection();
    throw;
  } catch (const EIdProtocolReplyError&) {
    CloseConnection();
    throw;
  }
  // The code comes from the last line, which in a multi-line reply carries the closing "nnn ".
  reply_code_ = ReplyCodeOf(reply_lines_.back());
  return CheckReplyCode(reply_code_, allowed);
}

int16_t TIdTCPConnection::CheckReplyCode(int16_t code, const ReplyCodes& allowed) {
  if (allowed.empty() || std::find(allowed.begin(), allowed.end(), code) != allowed.end()) {
    return code;
  }
  throw EIdProtocolReplyError(code, reply_lines_.empty() ? std::string() : reply_lines_.back());
}

int16_t TIdTCPConnection::SendCommand(const std::string& command, const ReplyCodes& allowed) {
  // The single NUL character skips the send and only reads a reply, as for a greeting.
  if (command != std::string(1, '\0')) {
    CheckCommandText(command);
    WriteLine(command);
  }
  return ReadReply(allowed);
}

int16_t TIdTCPConnection::SendCommand(const std::string& command, int16_t code) {
  return SendCommand(command, code == -1 ? ReplyCodes{} : ReplyCodes{code});
}

void TIdTCPConnection::WriteLine(const std::string& text) {
  std::string line = text + "\r\n";
  WriteBytes(line.data(), static_cast<int64_t>(line.size()));
  // The clock starts after the whole line has been written, so a slow send does not eat into the
  // reply time.
  StartReplyClock();  // the answer to a line is due from the moment it has gone out
}

void TIdTCPConnection::WriteBytes(const char* data, int64_t count) {
  if (count <= 0) return;
  CheckDisconnect(true, true);
  SocketApi& api = Sockets();
  int64_t sent = 0;
  while (sent < count) {
    CheckDisconnect(true, true);  // a work event handler may have closed the connection
    // This looks at the abort flag and the stall bound only; write waits have no overall deadline.
    CheckBounds(Clock::time_point::max());
    if (WaitReady(false, write_timeout_, Clock::time_point::max()) == 0) {
      throw EIdSocketError(kSocketTimedOut);
    }
    int64_t n = TransportSend(data + sent, static_cast<size_t>(count - sent));
    // A zero send is taken as the peer's close. The check below closes the socket, and the next
    // round's check raises.
    if (n == 0) peer_closed_ = true;
    CheckDisconnect(true, false);
    if (n < 0) {
      if (api.LastError() == kSocketWouldBlock) continue;
      // As in ReceiveOnce, only a shutdown error gets past this call; it closes the connection and
      // always raises.
      CheckSocketResult(kSocketShutDown);
      CloseConnection();
      throw EIdSocketError(kSocketShutDown);
    }
    sent += n;
    if (stall_.Active()) stall_.Count(n, Clock::now());
    DoWork(TWorkMode::kWrite, n);
  }
}

void TIdTCPConnection::SendStream(Stream& stream, bool from_start) {
  if (from_start) stream.SetPosition(0);
  // The amount is fixed before sending. A stream that runs dry before it is reached raises
  // EIdNoDataToRead, and one that grows meanwhile is not read past it.
  const int64_t amount = std::max<int64_t>(stream.Size() - stream.Position(), 0);
  BeginWork(TWorkMode::kWrite, amount);
  try {
    std::vector<char> block(static_cast<size_t>(send_buffer_size_));
    int64_t done = 0;
    for (;;) {
      size_t want = static_cast<size_t>(std::min<int64_t>(amount - done, send_buffer_size_));
      if (want == 0) break;
      size_t got = stream.Read(block.data(), want);
      if (got == 0) throw EIdNoDataToRead();
      WriteBytes(block.data(), static_cast<int64_t>(got));
      done += static_cast<int64_t>(got);
    }
  } catch (...) {
    // EndWork runs on both paths, so BeginWork and EndWork always come in pairs.
    EndWork(TWorkMode::kWrite);
    throw;
  }
  EndWork(TWorkMode::kWrite);
}

void TIdTCPConnection::ReceiveStream(Stream& stream, int64_t byte_count) {
  const bool until_disconnect = byte_count < 0;
  // The size is set ahead for a known count; the final SetSize trims it when the data ends early.
  if (!until_disconnect) stream.SetSize(stream.Position() + byte_count);
  BeginWork(TWorkMode::kRead, until_disconnect ? 0 : byte_count);
  try {
    // Until the peer's close there is no count; files beyond 2 GiB must not be cut short.
    int64_t wanted = until_disconnect ? std::numeric_limits<int64_t>::max() : byte_count;
    // Bytes already buffered by line reads belong to the stream and are taken first.
    size_t from_buffer =
        static_cast<size_t>(std::min<int64_t>(wanted, static_cast<int64_t>(input_buffer_.size())));
    if (from_buffer > 0) {
      stream.Write(input_buffer_.data(), from_buffer);
      input_buffer_.erase(0, from_buffer);
      wanted -= static_cast<int64_t>(from_buffer);
    }
    std::vector<char> block(receive_chunk_.size());
    while (IsConnected() && wanted > 0) {
      size_t ask =
          static_cast<size_t>(std::min<int64_t>(wanted, static_cast<int64_t>(block.size())));
      // Without a count, raise is false: the peer's close returns 0 and IsConnected ends the loop.
      // With a count, a close before the end raises EIdConnClosedGracefully.
      int64_t got = ReceiveOnce(block.data(), ask, !until_disconnect, kBoundedWait);
      if (got > 0) stream.Write(block.data(), static_cast<size_t>(got));
      wanted -= got;
    }
  } catch (...) {
    EndWork(TWorkMode::kRead);
    throw;
  }
  EndWork(TWorkMode::kRead);
  if (stream.Size() > stream.Position()) stream.SetSize(stream.Position());
}

}  // namespace duduved
