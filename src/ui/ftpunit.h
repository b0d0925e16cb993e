// The transfer window: the file name, a progress bar and a two-panel status bar while a file
// goes to or comes from the FTP server. It is the desktop program's transfer view.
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
  // The outcome is in the log and in LastFtpError.
  void SendFil(const std::string& path);
  void HentFil(const std::string& path);

  // Caption from the host of FtpSettings, file label emptied; each time the window is shown.
  void FormShow();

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

}  // namespace duduved
