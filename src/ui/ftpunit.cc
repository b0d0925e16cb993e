/*
 * Builds the transfer window and implements the transfer view on it. Each view call runs on the
 * window's thread: the calls that show, hide or return an answer wait for it, and the rest are
 * queued. The two operations reach the transfer module through the window's session, whose client
 * events come back to the view's handlers. The file also builds the one-line outcome text for the
 * main window.
 */
#include "ui/ftpunit.h"

#include <QResizeEvent>
#include <QShowEvent>
#include <limits>

#include "frame/fileutil.h"
#include "transfer/ftp_settings.h"
#include "transfer/transfer.h"
#include "ui/cross_thread.h"
#include "ui/handler_guard.h"
#include "ui/qt_text.h"
#include "ui/window_style.h"
#include "ui_ftpunit.h"

namespace duduved {

TFTPform::TFTPform(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TFTPform>()), session_(*this) {
  ui_->setupUi(this);
  setWindowFlags(kMinimizeOnlyWindow);
  setFont(DesignFont());
  // Closing the transfer window does not end the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  move(408, 424);

  ui_->StatusBar1->SetPanelWidths({60, 50});
  ui_->StatusBar1->Panel(kCountPanel)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ui_->StatusBar1->SetPanelText(kCountPanel, QStringLiteral("0"));
  ui_->StatusBar1->SetPanelText(kStatusPanel, QString::fromUtf8(kPanelReady));
}

TFTPform::~TFTPform() = default;

bool TFTPform::SendFil(const std::string& path) { return duduved::SendFil(session_, path); }

bool TFTPform::HentFil(const std::string& path) { return duduved::HentFil(session_, path); }

void TFTPform::FormShow() {
  setWindowTitle(FromProgramText(FtpSettings.host));
  ui_->ftpfil->setText(QString());
  ui_->ftpfil->repaint();
}

// Showing runs FormShow, which reads FtpSettings: the transfer waits meanwhile.
void TFTPform::ShowView() {
  CallOnThreadOf(this, [this] { show(); });
}

void TFTPform::HideView() {
  CallOnThreadOf(this, [this] { hide(); });
}

void TFTPform::SetCaption(const std::string& text) {
  PostToThreadOf(this, [this, text] { setWindowTitle(FromProgramText(text)); });
}

void TFTPform::SetFileLabel(const std::string& text) {
  PostToThreadOf(this, [this, text] {
    ui_->ftpfil->setText(FromProgramText(text));
    ui_->ftpfil->repaint();
  });
}

bool TFTPform::SetProgressMax(int64_t maximum) {
  return CallOnThreadOf(this, [this, maximum] {
    // Checked against the bar's minimum and the largest int the bar can hold, so 5000000000 is
    // refused and the maximum stays as it was.
    if (maximum < ui_->ProgressBar1->minimum() || maximum > std::numeric_limits<int32_t>::max()) {
      return false;
    }
    ui_->ProgressBar1->setMaximum(static_cast<int>(maximum));
    return true;
  });
}

bool TFTPform::SetProgressPosition(int64_t position) {
  return CallOnThreadOf(this, [this, position] {
    // The range is read on the window's thread, so the check uses the maximum most recently set by
    // SetProgressMax.
    if (position < ui_->ProgressBar1->minimum() || position > ui_->ProgressBar1->maximum()) {
      return false;
    }
    ui_->ProgressBar1->setValue(static_cast<int>(position));
    return true;
  });
}

void TFTPform::RepaintProgress() {
  PostToThreadOf(this, [this] { ui_->ProgressBar1->repaint(); });
}

void TFTPform::SetPanelText(int panel, const std::string& text) {
  PostToThreadOf(
      this, [this, panel, text] { ui_->StatusBar1->SetPanelText(panel, FromProgramText(text)); });
}

void TFTPform::RepaintStatusBar() {
  PostToThreadOf(this, [this] { ui_->StatusBar1->repaint(); });
}

void TFTPform::RepaintNow() {
  PostToThreadOf(this, [this] { repaint(); });
}

void TFTPform::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a show that the program asks for runs FormShow. A spontaneous one, coming from the window
  // system, leaves the caption and the label alone.
  if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

void TFTPform::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The status bar keeps to the bottom edge, over the whole width.
  ui_->StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
}

std::string TransferOutcomeText(bool send, const std::string& path, bool succeeded,
                                int32_t error_number, const std::string& cause) {
  const std::string name = FileNamePart(path);
  if (succeeded) return (send ? "Sendt: " : "Hentet: ") + name;
  std::string text = (send ? "Sending av " : "Henting av ") + name + " mislyktes";
  if (error_number != 0) text += " (feil nr. " + std::to_string(error_number) + ")";
  // Line ends become single blanks, and a line end right after a blank adds none. "Socket Error #
  // 10061\r\nConnection refused." gives "Socket Error # 10061 Connection refused."
  std::string one_line;
  for (const char c : cause) {
    if (c == '\r' || c == '\n') {
      if (!one_line.empty() && one_line.back() != ' ') one_line += ' ';
    } else {
      one_line += c;
    }
  }
  while (!one_line.empty() && one_line.back() == ' ') one_line.pop_back();
  if (!one_line.empty()) {
    text += ": " + one_line;
  } else if (error_number == 0) {
    text += ": se loggfilen";
  }
  return text;
}

}  // namespace duduved
