/*
 * Turns the FTP client's events into status bar and progress bar changes through the view's own
 * virtual setters, so every view shows them the same way.
 */
#include "transfer/transfer_view.h"

namespace duduved {

void TransferView::IdFTP1Connected() {
  SetPanelText(kStatusPanel, kPanelConnected);
  RepaintStatusBar();
}

void TransferView::IdFTP1Disconnected() {
  SetPanelText(kStatusPanel, kPanelDisconnected);
  RepaintStatusBar();
}

void TransferView::IdFTP1WorkBegin(TWorkMode AWorkMode, int64_t /*AWorkCountMax*/) {
  if (AWorkMode == TWorkMode::kRead) {
    SetPanelText(kStatusPanel, kPanelDownloading);
  } else if (AWorkMode == TWorkMode::kWrite) {
    SetPanelText(kStatusPanel, kPanelUploading);
  }
  RepaintStatusBar();
}

void TransferView::IdFTP1Work(TWorkMode /*AWorkMode*/, int64_t AWorkCount) {
  SetProgressPosition(AWorkCount);
  // Repainted even when the position was refused.
  RepaintProgress();
  // The count panel shows the raw count even when the bar refused it, for example a count beyond
  // the maximum the operation set.
  SetPanelText(kCountPanel, std::to_string(AWorkCount));
  RepaintStatusBar();
}

}  // namespace duduved
