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
  std::string head = line.substr(0, 3);
  std::string upper = head;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "+OK") return 1;
  if (line.compare(0, 4, "-ERR") == 0) return 0;
  try {
    return static_cast<int16_t>(StrToInt(head));
  } catch (const EConvertError&) {
    return 0;
  }
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

void CheckCommandText(const std::string& text) {
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    throw EIdException("A command may not hold CR, LF or NUL.");
  }
}

TIdTCPConnection::TIdTCPConnection() : receive_chunk_(kDefaultBufferSize) {}

TIdTCPConnection::~TIdTCPConnection() { CloseSocketQuietly(); }

void TIdTCPConnection::SetRecvBufferSize(int size) {
  receive_chunk_.assign(static_cast<size_t>(std::max(size, 1)), 0);
}

void TIdTCPConnection::SetSendBufferSize(int size) { send_buffer_size_ = std::max(size, 1); }

void TIdTCPConnection::ResetConnection() {
  tls_.reset();
  tls_cut_short_ = false;
  binding_ = SocketRecord();
  input_buffer_.clear();
  peer_closed_ = false;
}

void TIdTCPConnection::AttachSocket(int socket) {
  binding_.socket = socket;
  binding_.open = true;
}

void TIdTCPConnection::ReadName(int (SocketApi::*name)(int, IpAddress*, uint16_t*), std::string* ip,
                                int* port_out) {
  IpAddress addr;
  uint16_t port = 0;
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

int TIdTCPConnection::CheckSocketResult(int expected) {
  int err = Sockets().LastError();
  if (expected != 0 && err == expected) return err;
  throw EIdSocketError(err);
}

void TIdTCPConnection::CloseSocketQuietly() {
  if (tls_ != nullptr) {
    if (binding_.socket >= 0) tls_->SendCloseNotify();
    tls_cut_short_ = tls_->CutShort();
  }
  tls_.reset();
  if (binding_.socket >= 0) {
    Sockets().ShutdownSend(binding_.socket);
    Sockets().Close(binding_.socket);
  }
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
  if (!wait_for_peer || peer_closed_) return;
  Sockets().ShutdownSend(binding_.socket);
  std::vector<char> scratch(4096);
  try {
    while (binding_.open && !peer_closed_) {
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
  if (!peer_closed_ && binding_.open) return;
  if (binding_.open) CloseConnection();
  if (raise && (ignore_buffer || input_buffer_.empty())) throw EIdConnClosedGracefully();
}

void TIdTCPConnection::CloseConnection() {
  if (!binding_.open) return;
  DoStatus(TIdStatus::kDisconnecting, binding_.peer_ip);
  CloseSocketQuietly();  // errors of shutdown and close change nothing here
  peer_closed_ = true;
  DoStatus(TIdStatus::kDisconnected);
  if (OnDisconnected) OnDisconnected(this);
}

int64_t TIdTCPConnection::ReceiveOnce(char* target, size_t size, bool raise, int timeout_ms) {
  CheckDisconnect(raise, false);
  if (!binding_.open) return 0;
  SocketApi& api = Sockets();
  char* into = target != nullptr ? target : receive_chunk_.data();
  size_t ask = target != nullptr ? size : std::min(size, receive_chunk_.size());
  // No wait is without a bound: any negative time-out means the connection's own.
  const bool bounded = timeout_ms < 0;
  const int wait_ms = bounded ? read_timeout_ : timeout_ms;
  int64_t count = 0;
  // The receive is tried first and the wait comes only when nothing is there: in a bulk transfer
  // data is nearly always waiting, and a readiness call per block would double the system calls.
  for (bool try_first = true;; try_first = false) {
    if (!try_first) {
      int ready = WaitForTransport(true, wait_ms);
      if (ready < 0) CheckSocketResult(0);
      if (ready == 0) {
        if (bounded) throw EIdSocketError(kSocketTimedOut);
        return 0;
      }
    }
    count = TransportRecv(into, ask);
    if (count >= 0) break;
    if (api.LastError() == kSocketWouldBlock) continue;  // nothing there yet: wait
    CheckSocketResult(kSocketShutDown);
    count = 0;
    CloseConnection();
    if (input_buffer_.empty()) throw EIdSocketError(kSocketShutDown);
    break;
  }
  if (count == 0) peer_closed_ = true;
  if (target == nullptr) {
    input_buffer_.append(into, static_cast<size_t>(count));
  } else {
    DoWork(TWorkMode::kRead, count);
  }
  CheckDisconnect(raise, false);
  return count;
}

std::string TIdTCPConnection::ReadLine(const std::string& terminator, int timeout_ms) {
  const std::string term = terminator.empty() ? std::string("\n") : terminator;
  line_timed_out_ = false;
  size_t search_from = 0;
  size_t found;
  for (;;) {
    found = input_buffer_.find(term, search_from);
    if (found != std::string::npos) break;
    if (input_buffer_.size() >= kMaxLineLength) {
      throw EIdProtocolReplyError(
          0, "Line longer than " + std::to_string(kMaxLineLength) + " bytes without an end.");
    }
    // Only the tail can start a terminator that the next bytes complete.
    search_from = input_buffer_.size() >= term.size() ? input_buffer_.size() - term.size() + 1 : 0;
    CheckDisconnect(true, true);
    if (ReceiveOnce(nullptr, receive_chunk_.size(), true, timeout_ms) == 0 && binding_.open) {
      line_timed_out_ = true;
      return "";
    }
    // A close by the peer is raised by the CheckDisconnect at the top of the next round.
  }
  std::string line = input_buffer_.substr(0, found);
  size_t taken = found + term.size();
  input_buffer_.erase(0, taken);
  DoWork(TWorkMode::kRead, static_cast<int64_t>(taken));
  if (terminator.empty() && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string TIdTCPConnection::ReadNonEmptyLine() {
  for (;;) {
    std::string line = TrimText(ReadLine());
    if (!line.empty()) return line;
  }
}

int16_t TIdTCPConnection::ReadReply(const ReplyCodes& allowed) {
  reply_lines_.clear();
  reply_lines_.push_back(ReadNonEmptyLine());
  const std::string& first = reply_lines_.front();
  if (first.size() > 3 && first[3] == '-') {
    const std::string end_marker = first.substr(0, 3) + " ";
    for (;;) {
      std::string line = ReadNonEmptyLine();
      reply_lines_.push_back(line);
      if (line.size() < 4 || StartsWithIgnoringCase(line, end_marker)) break;
    }
  }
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
}

void TIdTCPConnection::WriteBytes(const char* data, int64_t count) {
  if (count <= 0) return;
  CheckDisconnect(true, true);
  SocketApi& api = Sockets();
  int64_t sent = 0;
  while (sent < count) {
    CheckDisconnect(true, true);  // a work event handler may have closed the connection
    int ready = WaitForTransport(false, write_timeout_);
    if (ready < 0) CheckSocketResult(0);
    if (ready == 0) throw EIdSocketError(kSocketTimedOut);
    int64_t n = TransportSend(data + sent, static_cast<size_t>(count - sent));
    if (n == 0) peer_closed_ = true;
    CheckDisconnect(true, false);
    if (n < 0) {
      if (api.LastError() == kSocketWouldBlock) continue;
      CheckSocketResult(kSocketShutDown);
      CloseConnection();
      throw EIdSocketError(kSocketShutDown);
    }
    sent += n;
    DoWork(TWorkMode::kWrite, n);
  }
}

void TIdTCPConnection::SendStream(Stream& stream, bool from_start) {
  if (from_start) stream.SetPosition(0);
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
    EndWork(TWorkMode::kWrite);
    throw;
  }
  EndWork(TWorkMode::kWrite);
}

void TIdTCPConnection::ReceiveStream(Stream& stream, int64_t byte_count) {
  const bool until_disconnect = byte_count < 0;
  if (!until_disconnect) stream.SetSize(stream.Position() + byte_count);
  BeginWork(TWorkMode::kRead, until_disconnect ? 0 : byte_count);
  try {
    // Until the peer's close there is no count; files beyond 2 GiB must not be cut short.
    int64_t wanted = until_disconnect ? std::numeric_limits<int64_t>::max() : byte_count;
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
