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

void TransferView::IdFTP1WorkBegin(int32_t work_mode, int64_t /*work_count_max*/) {
  if (work_mode == kWorkModeRead) {
    SetPanelText(kStatusPanel, kPanelDownloading);
  } else if (work_mode == kWorkModeWrite) {
    SetPanelText(kStatusPanel, kPanelUploading);
  }
  RepaintStatusBar();
}

void TransferView::IdFTP1Work(int32_t /*work_mode*/, int64_t work_count) {
  SetProgressPosition(work_count);
  // Repainted even when the position was refused.
  RepaintProgress();
  SetPanelText(kCountPanel, std::to_string(work_count));
  RepaintStatusBar();
}

}  // namespace duduved
