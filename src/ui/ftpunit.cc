#include "ui/ftpunit.h"

#include <QResizeEvent>
#include <QShowEvent>
#include <limits>

#include "transfer/ftp_settings.h"
#include "transfer/transfer.h"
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
  setAttribute(Qt::WA_QuitOnClose, false);
  move(408, 424);

  ui_->StatusBar1->SetPanelWidths({60, 50});
  ui_->StatusBar1->Panel(kCountPanel)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ui_->StatusBar1->SetPanelText(kCountPanel, QStringLiteral("0"));
  ui_->StatusBar1->SetPanelText(kStatusPanel, QString::fromUtf8(kPanelReady));

}

TFTPform::~TFTPform() = default;

void TFTPform::SendFil(const std::string& path) { duduved::SendFil(session_, path); }

void TFTPform::HentFil(const std::string& path) { duduved::HentFil(session_, path); }

void TFTPform::FormShow() {
  setWindowTitle(FromProgramText(FtpSettings.host));
  ui_->ftpfil->setText(QString());
  ui_->ftpfil->repaint();
}

void TFTPform::ShowView() { show(); }

void TFTPform::HideView() { hide(); }

void TFTPform::SetCaption(const std::string& text) { setWindowTitle(FromProgramText(text)); }

void TFTPform::SetFileLabel(const std::string& text) {
  ui_->ftpfil->setText(FromProgramText(text));
  ui_->ftpfil->repaint();
}

bool TFTPform::SetProgressMax(int64_t maximum) {
  if (maximum < ui_->ProgressBar1->minimum() || maximum > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  ui_->ProgressBar1->setMaximum(static_cast<int>(maximum));
  return true;
}

bool TFTPform::SetProgressPosition(int64_t position) {
  if (position < ui_->ProgressBar1->minimum() || position > ui_->ProgressBar1->maximum()) {
    return false;
  }
  ui_->ProgressBar1->setValue(static_cast<int>(position));
  return true;
}

void TFTPform::RepaintProgress() { ui_->ProgressBar1->repaint(); }

void TFTPform::SetPanelText(int panel, const std::string& text) {
  ui_->StatusBar1->SetPanelText(panel, FromProgramText(text));
}

void TFTPform::RepaintStatusBar() { ui_->StatusBar1->repaint(); }

void TFTPform::RepaintNow() { repaint(); }

void TFTPform::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

void TFTPform::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The status bar keeps to the bottom edge, over the whole width.
  ui_->StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
}

}  // namespace duduved
