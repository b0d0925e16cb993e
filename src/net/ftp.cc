#include "net/ftp.h"

#include <vector>

#include "net/exceptions.h"
#include "net/simple_server.h"
#include "net/socket_layer.h"
#include "net/stream.h"
#include "net/tls.h"
#include "platform/errors.h"
#include "platform/file.h"

namespace duduved {
namespace {

std::string TypeCommand(TIdFTPTransferType type) {
  return std::string("type ") + (type == ftBinary ? "I" : "A");
}

// The argument of the port command for an address and port: "10,0,0,7,4,0".
std::string PortArgument(const std::string& ip, int port) {
  std::string text = ip;
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  return text + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

// A byte of the port in a 227 reply: a decimal integer from 0 to 255. Any other piece raises
// EConvertError, the error of every malformed 227 reply (a large number would overflow the port).
int PassivePortByte(const std::string& piece) {
  const int32_t value = StrToInt(piece);
  if (value < 0 || value > 255) throw EConvertError("'" + piece + "' is not a valid integer value");
  return value;
}

// The argument of the extended port command (IPv6): "|2|::1|1024|".
std::string ExtendedPortArgument(const std::string& ip, int port) {
  return "|2|" + ip + "|" + std::to_string(port) + "|";
}

// The port of a 229 reply line, "... (|||1025|)": the fourth field between the delimiters (the
// first character inside the parentheses). A port that is not a decimal integer raises
// EConvertError.
int ParseExtendedPassivePort(const std::string& line) {
  std::string text = TrimText(line);
  size_t open = text.find('(');
  size_t close = text.rfind(')');
  text = open != std::string::npos && close != std::string::npos && close > open + 1
             ? text.substr(open + 1, close - open - 1)
             : std::string();
  std::vector<std::string> fields;
  if (!text.empty()) {
    const char delimiter = text[0];
    size_t start = 1;
    for (size_t at; (at = text.find(delimiter, start)) != std::string::npos; start = at + 1) {
      fields.push_back(text.substr(start, at - start));
    }
  }
  fields.resize(std::max<size_t>(fields.size(), 3));
  const int32_t port = StrToInt(fields[2]);
  if (port <= 0 || port > 65535) {
    throw EConvertError("'" + fields[2] + "' is not a valid integer value");
  }
  return port;
}

// The port of a 227 reply line; a port piece that is not a byte raises EConvertError. The
// address pieces are not followed: the data connection goes to the control connection's peer.
int ParsePassivePort(const std::string& line) {
  std::string text = TrimText(line);
  size_t open = text.find('(');
  size_t close = text.find(')');
  if (open != std::string::npos && close != std::string::npos) {
    text = close > open ? text.substr(open + 1, close - open - 1) : std::string();
  } else {
    size_t blank = text.rfind(' ');
    text = blank == std::string::npos ? text : text.substr(blank + 1);
  }
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    pieces.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  pieces.resize(std::max<size_t>(pieces.size(), 6));
  return PassivePortByte(pieces[4]) * 256 + PassivePortByte(pieces[5]);
}

}  // namespace

TIdFTP::TIdFTP() { SetPort(kDefaultPort); }

TIdFTP::~TIdFTP() = default;

void TIdFTP::ConnectServer(bool login) {
  try {
    if (login) {  // refused like every other failure here: the connection is closed
      CheckCommandText(user_);
      CheckCommandText(password_);
    }
    encrypted_ = false;
    Connect();
    ReadReply({220});
    if (use_tls_) NegotiateTls();
    if (!login) return;
    if (SendCommand("user " + user_, ReplyCodes{230, 331}) == 331) {
      SendCommand("pass " + password_, ReplyCodes{230});
    }
    SendCommand(TypeCommand(transfer_type_), ReplyCodes{200});
    if (SendCommand("syst", ReplyCodes{200, 215, 500}) == 500) {
      system_description_ = "Unknown";
    } else {
      const std::string& last = ReplyLines().back();
      system_description_ = last.size() > 3 ? last.substr(3) : std::string();
    }
  } catch (...) {
    try {
      CloseConnection();
    } catch (...) {
      // The failure that ended the login is the one to report.
    }
    throw;
  }
}

void TIdFTP::NegotiateTls() {
  // A CA file that cannot be read fails before anything is asked of the server.
  tls_context_ = std::make_unique<TlsContext>(ca_file_);
  if (SendCommand("AUTH TLS", int16_t{-1}) != 234) throw EIdTlsError("server does not offer TLS");
  // Bytes behind the 234 came in clear and would be read as if they came under TLS.
  if (!InputBuffer().empty()) {
    throw EIdTlsError("server sent more in clear after accepting TLS");
  }
  StartTls(*tls_context_, Host());
  if (SendCommand("PBSZ 0", int16_t{-1}) != 200 || SendCommand("PROT P", int16_t{-1}) != 200) {
    throw EIdTlsError("server does not encrypt data connections: " + ReplyLines().back());
  }
  encrypted_ = true;
}

void TIdFTP::SecureDataConnection(TIdTCPConnection& data) {
  if (!Encrypted()) return;
  // Taken now, after replies have been read under TLS: with TLS 1.3 the session ticket comes
  // after the handshake, and servers may refuse a data connection that does not resume it.
  data.StartTls(*tls_context_, Host(), Tls()->Session());
}

bool TIdFTP::EndDataTls(TIdTCPConnection& data, bool store) {
  if (!Encrypted()) return false;
  data.EndTls(store);  // after a fetch the peer's end has closed the connection already
  return data.TlsCutShort();
}

int32_t TIdFTP::RemoteFileSize(const std::string& remote_path) {
  if (SendCommand("SIZE " + remote_path, int16_t{-1}) != 213) return -1;
  std::string joined;
  for (const std::string& line : ReplyLines()) joined += line + "\r\n";
  joined = TrimText(joined);
  size_t blank = joined.find(' ');
  if (blank == std::string::npos) return -1;  // "213" alone carries no size
  try {
    return StrToInt(joined.substr(blank + 1));
  } catch (const EConvertError&) {
    return -1;
  }
}

void TIdFTP::FetchFile(const std::string& remote_path, const std::string& local_path,
                       bool can_overwrite) {
  CheckCommandText(remote_path);
  if (!can_overwrite && FileExists(local_path)) throw EIdFTPFileAlreadyExists();
  FileStream file(local_path, FileStream::Mode::kCreate);
  FetchFile(remote_path, file);
  file.Flush();  // a write that fails must fail the fetch, not the destructor
}

void TIdFTP::FetchFile(const std::string& remote_path, Stream& dest) {
  const std::string command = "retr " + remote_path;
  CheckCommandText(command);
  if (passive_) {
    TransferPassive(command, dest, false);
  } else {
    TransferActive(command, dest, false);
  }
}

void TIdFTP::StoreFile(const std::string& local_path, const std::string& remote_path, bool append) {
  CheckCommandText(remote_path);
  FileStream file(local_path, FileStream::Mode::kOpenRead);
  StoreFile(file, remote_path, append);
}

void TIdFTP::StoreFile(Stream& source, const std::string& remote_path, bool append) {
  std::string command;
  if (remote_path.empty()) {
    command = "STOU ";
  } else {
    command = (append ? "APPE " : "STOR ") + remote_path;
  }
  CheckCommandText(command);
  if (passive_) {
    TransferPassive(command, source, true);
  } else {
    TransferActive(command, source, true);
  }
}

void TIdFTP::PrepareDataConnection(TIdTCPConnection& data) {
  data.OnWorkBegin = OnWorkBegin;
  data.OnWork = OnWork;
  data.OnWorkEnd = OnWorkEnd;
  data.SetRecvBufferSize(RecvBufferSize());
  data.SetSendBufferSize(SendBufferSize());
  data.SetReadTimeout(data_timeout_);
  data.SetWriteTimeout(data_timeout_);
  data.SetStallBound(stall_bytes_, stall_window_);
  abort_requested_.store(false);
  data.WatchAbortFlag(&abort_requested_);
}

void TIdFTP::TransferActive(const std::string& command, Stream& stream, bool store) {
  auto owned = std::make_unique<TIdSimpleServer>();
  TIdSimpleServer& data = *owned;
  PrepareDataConnection(data);
  data.SetAcceptTimeout(accept_timeout_);
  // Only the server at the other end of the control connection may connect.
  data.SetAcceptFrom(Binding().peer_ip);
  data.SetBoundIP(Binding().local_ip);
  data.SetBoundPort(0);
  data_connection_ = std::move(owned);
  std::exception_ptr failure;
  bool data_done = false;
  bool tls_cut_short = false;
  try {
    data.StartListening();
    if (IsIPv6Literal(data.Binding().local_ip)) {  // the IPv4-only command cannot carry it
      SendCommand(
          "EPRT " + ExtendedPortArgument(data.Binding().local_ip, data.Binding().local_port),
          ReplyCodes{200});
    } else {
      SendCommand("PORT " + PortArgument(data.Binding().local_ip, data.Binding().local_port),
                  ReplyCodes{200});
    }
    SendCommand(command, ReplyCodes{125, 150});
    if (data.AcceptConnection()) {
      SecureDataConnection(data);
      if (store) {
        data.SendStream(stream, true);
      } else {
        data.ReceiveStream(stream);
      }
      tls_cut_short = EndDataTls(data, store);
      data_done = true;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  EndTransfer(failure, data_done, tls_cut_short);
}

void TIdFTP::TransferPassive(const std::string& command, Stream& stream, bool store) {
  // The address of a 227 reply is not followed: the data go to the control connection's peer, so
  // a server cannot send the client to a third host. The extended reply of IPv6 has no address.
  int port = 0;
  if (IsIPv6Literal(Binding().peer_ip)) {
    SendCommand("EPSV", ReplyCodes{229});
    port = ParseExtendedPassivePort(ReplyLines().back());
  } else {
    SendCommand("PASV", ReplyCodes{227});
    port = ParsePassivePort(ReplyLines().back());
  }
  WriteLine(command);
  auto owned = std::make_unique<TIdTCPClient>();
  TIdTCPClient& data = *owned;
  PrepareDataConnection(data);
  data.SetSocksInfo(SocksInfo());
  data.SetConnectTimeout(ConnectTimeout());
  data.SetHost(Binding().peer_ip);
  data.SetPort(port);
  data_connection_ = std::move(owned);
  std::exception_ptr failure;
  bool data_done = false;
  bool tls_cut_short = false;
  try {
    data.Connect();
    ReadReply(store ? ReplyCodes{110, 125, 150} : ReplyCodes{125, 150});
    SecureDataConnection(data);
    if (store) {
      try {
        data.SendStream(stream, false);
      } catch (const EIdSocketError& e) {
        if (e.SocketErrorCode() != kSocketNotSocket) throw;
      }
    } else {
      data.ReceiveStream(stream);
    }
    tls_cut_short = EndDataTls(data, store);
    data_done = true;
    data.CloseConnection();
  } catch (...) {
    failure = std::current_exception();
  }
  EndTransfer(failure, data_done, tls_cut_short);
}

void TIdFTP::EndTransfer(std::exception_ptr failure, bool data_done, bool tls_cut_short) {
  // Once all data moved there is nothing to abort, and an "ABOR" would draw a reply that nobody
  // reads.
  const bool aborted = !data_done && abort_requested_.load();
  try {
    // The server hears of the abort before its data connection goes.
    if (aborted && Binding().open) WriteLine("ABOR");
  } catch (...) {
    data_connection_.reset();
    throw;
  }
  data_connection_.reset();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const EIdSocketError&) {
      // After an abort, the data connection's end (the abort's own 10004, or the server dropping
      // the connection) is the abort's doing; the end-of-transfer reply tells the rest.
      if (!aborted) throw;
    } catch (const EIdConnClosedGracefully&) {
      if (!aborted) throw;
    }
  }
  StartReplyClock();  // the closing reply is due from the end of the data
  ReadEndOfTransfer(tls_cut_short);
}

void TIdFTP::ReadEndOfTransfer(bool tls_cut_short) {
  const int16_t code = ReadReply(ReplyCodes{225, 226, 250, 426});
  if (code == 426) ReadReply(ReplyCodes{226});
  if (tls_cut_short && code != 226 && code != 250) {
    throw EIdTlsError(
        "the data connection ended without a TLS close and the server did not "
        "confirm the transfer");
  }
}

void TIdFTP::SetTransferType(TIdFTPTransferType type) {
  if (type == transfer_type_ || data_connection_ != nullptr) return;
  transfer_type_ = type;
  if (Binding().open) SendCommand(TypeCommand(type), ReplyCodes{200});
}

}  // namespace duduved
