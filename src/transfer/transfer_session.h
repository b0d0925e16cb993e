// A front end's link to the FTP server: the session owns the FTP client, hands the client's
// events to the front end's view, carries the settings that replace the stored ones for the run,
// and keeps why the last operation failed. A front end makes one session with its view and runs
// SendFil and HentFil (transfer/transfer.h) through it; it never sees the client itself.
#pragma once

#include <memory>
#include <string>

#include "transfer/ftp_settings.h"

namespace duduved {

class TIdFTP;
class TransferView;

class TransferSession {
 public:
  // `view` must outlive the session. `override_values` lies over FtpSettings in every operation.
  explicit TransferSession(TransferView& view, FtpSettingsOverride override_values = {});
  ~TransferSession();
  TransferSession(const TransferSession&) = delete;
  TransferSession& operator=(const TransferSession&) = delete;

  TransferView& View() const { return view_; }
  const FtpSettingsOverride& Override() const { return override_; }
  // The FTP client, its OnConnected, OnDisconnected, OnWorkBegin and OnWork going to the view's
  // handlers (tests look at it and listen to its events).
  TIdFTP& Client() const { return *client_; }

  // Why the last operation failed, in the words of the network layer or the server: the message
  // of the failure behind LastFtpError ("Socket Error # 10061", CR LF, "Connection refused.";
  // a refused login's reply line), the server's reply to the size query of a remote file it
  // did not find, or the fetch's own words: "received N of M bytes", "the remote file is empty;
  // PATH left unchanged", a rename or delete beside the local file that failed. Empty when the
  // operation had no such failure.
  const std::string& LastFailureCause() const { return last_failure_cause_; }
  // Whether the last connection to the server (the transfer's control and data connections) ran
  // under TLS. FtpSettings' "tls" and "cafile" reach the client as it connects.
  bool Encrypted() const;

 private:
  friend bool SendFil(TransferSession& session, const std::string& path);
  friend bool HentFil(TransferSession& session, const std::string& path);

  TransferView& view_;
  FtpSettingsOverride override_;
  std::unique_ptr<TIdFTP> client_;
  std::string last_failure_cause_;
};

}  // namespace duduved
