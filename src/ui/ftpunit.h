// The transfer window: the file name, a progress bar and a two-panel status bar while a file
// goes to or comes from the FTP server. It is the desktop program's transfer view; a transfer may
// run on a worker thread, and the view's calls then go over to the window's thread.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "transfer/transfer_session.h"
#include "transfer/transfer_view.h"

namespace Ui {
class TFTPform;
}

namespace duduved {

class TFTPform : public QWidget, public TransferView {
  Q_OBJECT

 public:
  static constexpr int kStatusBarHeight = 19;

  // Installs the hook through which the transfer module shows the server settings dialog, and
  // opens the window's transfer session, whose client's events go to the handlers.
  explicit TFTPform(QWidget* parent = nullptr);
  ~TFTPform() override;

  // The window's two operations: the full local path to the server, or from it into place.
  // The outcome is in the log, in LastFtpError and in the session's LastFailureCause; the result
  // says whether the file went across (and, for a fetch, took the place of `path`). They may run
  // on any one thread at a time.
  bool SendFil(const std::string& path);
  bool HentFil(const std::string& path);

  // Caption from the host of FtpSettings, file label emptied; each time the window is shown.
  void FormShow();

  // Called from another thread, the view waits for the calls that show or hide the window or
  // give a result; the rest are queued in order.
  void ShowView() override;
  void HideView() override;
  void SetCaption(const std::string& text) override;
  void SetFileLabel(const std::string& text) override;
  bool SetProgressMax(int64_t maximum) override;
  bool SetProgressPosition(int64_t position) override;
  void RepaintProgress() override;
  void SetPanelText(int panel, const std::string& text) override;
  void RepaintStatusBar() override;
  void RepaintNow() override;

  Ui::TFTPform* Form() const { return ui_.get(); }
  // The session that holds the window's FTP client (IdFTP1).
  TransferSession& Session() { return session_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<Ui::TFTPform> ui_;
  TransferSession session_;
};

// What the main window's status bar and error box say after a transfer of `path`: "Sendt: " or
// "Hentet: " and the file name; or that the sending or fetching failed, with the error number
// (when not 0) and the cause (its line ends made blanks), or a pointer to the log when there is
// neither.
std::string TransferOutcomeText(bool send, const std::string& path, bool succeeded,
                                int32_t error_number, const std::string& cause);

}  // namespace duduved
