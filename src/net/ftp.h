// The FTP client: one control connection, a login, the representation type, a size query and
// one file fetched or stored at a time over its own data connection, active ("PORT ") or
// passive ("PASV"), in plain text or, with UseTLS, under explicit TLS. Every operation blocks
// until done and reports failure by an exception. Every reply is bounded in size and time (the
// connection's ReplyTimeout and MaxReplySize), and a data connection that stalls is ended
// (SetStallBound).
//
// Threads: the client belongs to the thread that runs its operations. AbortTransfer is the one
// call another thread may make, at any time; it only sets a flag, and the transfer thread does
// the rest.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "net/tcp_client.h"

namespace duduved {

class Stream;

enum TIdFTPTransferType { ftBinary, ftASCII };

class TIdFTP : public TIdTCPClient {
 public:
  static constexpr int kDefaultPort = 21;
  static constexpr int kDefaultDataTimeout = 60000;
  static constexpr int kDefaultAcceptTimeout = 30000;
  static constexpr int64_t kDefaultStallBytes = 1024;
  static constexpr int kDefaultStallWindow = 60000;

  TIdFTP();
  ~TIdFTP() override;

  // Connects, reads the greeting (220), with UseTLS secures the connection (below) and, with
  // `login`, sends "user " (230 or 331), "pass " after 331 (230), the type command (200) and
  // "syst" (200, 215, 500). Any failure closes the connection and passes on. User and Password
  // holding CR, LF or NUL are refused first.
  void ConnectServer(bool login = true);
  // The size the server gives for the file ("SIZE "), or -1 for any reply but 213 or a size that
  // is not a 32-bit number.
  int32_t RemoteFileSize(const std::string& remote_path);
  // The remote file into the local one, which is created (or emptied) before any command.
  // EIdFTPFileAlreadyExists when it exists and `can_overwrite` is false.
  void FetchFile(const std::string& remote_path, const std::string& local_path,
                 bool can_overwrite = false);
  // The remote file into `dest` from its position ("retr ").
  void FetchFile(const std::string& remote_path, Stream& dest);
  // The local file to the remote path: "STOR ", "APPE " with `append`, "STOU " for an empty path.
  void StoreFile(const std::string& local_path, const std::string& remote_path,
                 bool append = false);
  void StoreFile(Stream& source, const std::string& remote_path, bool append = false);
  // Ends the transfer in progress: its thread sends "ABOR" (no reply read), closes the data
  // connection and reads the end-of-transfer reply, and the fetch or store returns without an
  // exception. Thread-safe: it only sets a flag, which the transfer looks at before every receive
  // or send and at least each kAbortCheckMs while it waits on the data connection (for the
  // server to connect, for data or for room to send). A request while no transfer runs is
  // dropped when the next one starts.
  void AbortTransfer() { abort_requested_.store(true); }

  const std::string& User() const { return user_; }
  void SetUser(const std::string& user) { user_ = user; }
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& password) { password_ = password; }
  bool Passive() const { return passive_; }
  void SetPassive(bool passive) { passive_ = passive; }
  TIdFTPTransferType TransferType() const { return transfer_type_; }
  // Ignored during a transfer; sends the type command at once when connected.
  void SetTransferType(TIdFTPTransferType type);
  // What "syst" answered: the last line from its fourth character, or "Unknown" after 500.
  const std::string& SystemDescription() const { return system_description_; }
  // TLS required: after the greeting "AUTH TLS" (234), the handshake (TLS 1.2 or newer) with the
  // server's certificate checked against Host, then "PBSZ 0" and "PROT P" (200 each), all before
  // the user name is sent; every data connection is TLS too, resuming the control connection's
  // session. Any refusal raises EIdTlsError with its cause; there is no plain fall-back.
  bool UseTLS() const { return use_tls_; }
  void SetUseTLS(bool use) { use_tls_ = use; }
  // A PEM file of certificates trusted beside the system's; empty: none.
  const std::string& CAFile() const { return ca_file_; }
  void SetCAFile(const std::string& path) { ca_file_ = path; }
  // Whether the connection that is open (or was open last) runs under TLS, control and data.
  bool Encrypted() const { return encrypted_; }
  // The data connection of the transfer in progress, or nullptr.
  TIdTCPConnection* DataConnection() const { return data_connection_.get(); }
  // Milliseconds without any data (or room to send) on a data connection.
  int DataTimeout() const { return data_timeout_; }
  void SetDataTimeout(int ms) { data_timeout_ = std::max(ms, 0); }
  // Milliseconds the active mode waits for the server's data connection.
  int AcceptTimeout() const { return accept_timeout_; }
  void SetAcceptTimeout(int ms) { accept_timeout_ = std::max(ms, 0); }
  // A data connection on which fewer than `min_bytes` moved within any `window_ms` is ended by
  // EIdSocketError 10060, so a server cannot keep a transfer alive with a byte now and then.
  int64_t StallBytes() const { return stall_bytes_; }
  int StallWindow() const { return stall_window_; }
  void SetStallBound(int64_t min_bytes, int window_ms) {
    stall_bytes_ = std::max<int64_t>(min_bytes, 0);
    stall_window_ = std::max(window_ms, 0);
  }

 private:
  void TransferActive(const std::string& command, Stream& stream, bool store);
  void TransferPassive(const std::string& command, Stream& stream, bool store);
  void PrepareDataConnection(TIdTCPConnection& data);
  // After all data moved (`data_done`) or `failure` (may be null) or an abort ended the
  // transfer: "ABOR" when an abort ended it, the data connection destroyed, then the failure
  // passes on or the end-of-transfer reply is read. `tls_cut_short`: the data connection ended
  // without close_notify, which only a reply saying the transfer is complete (226, 250) excuses.
  void EndTransfer(std::exception_ptr failure, bool data_done, bool tls_cut_short);
  void ReadEndOfTransfer(bool tls_cut_short);
  // AUTH TLS, the handshake, PBSZ and PROT (ConnectServer).
  void NegotiateTls();
  // TLS on a data connection that is up, when the control connection has it.
  void SecureDataConnection(TIdTCPConnection& data);
  // Ends the data connection's TLS; true when the peer had ended it without close_notify.
  bool EndDataTls(TIdTCPConnection& data, bool store);

  std::string user_;
  std::string password_;
  bool passive_ = false;
  TIdFTPTransferType transfer_type_ = ftBinary;
  std::string system_description_;
  std::unique_ptr<TIdTCPConnection> data_connection_;
  int data_timeout_ = kDefaultDataTimeout;
  int accept_timeout_ = kDefaultAcceptTimeout;
  int64_t stall_bytes_ = kDefaultStallBytes;
  int stall_window_ = kDefaultStallWindow;
  std::atomic<bool> abort_requested_{false};
  bool use_tls_ = false;
  std::string ca_file_;
  bool encrypted_ = false;
  std::unique_ptr<TlsContext> tls_context_;
};

}  // namespace duduved
