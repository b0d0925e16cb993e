#include "transfer/transfer_view.h"

#include "net/ftp.h"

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
  SetPanelText(kCountPanel, std::to_string(AWorkCount));
  RepaintStatusBar();
}

void ConnectTransferEvents(TIdFTP& client, TransferView& view) {
  client.OnConnected = [&view](TIdComponent*) { view.IdFTP1Connected(); };
  client.OnDisconnected = [&view](TIdComponent*) { view.IdFTP1Disconnected(); };
  // The data connection raises the work events; its sender is not looked at.
  client.OnWorkBegin = [&view](TIdComponent*, TWorkMode mode, int64_t count_max) {
    view.IdFTP1WorkBegin(mode, count_max);
  };
  client.OnWork = [&view](TIdComponent*, TWorkMode mode, int64_t count) {
    view.IdFTP1Work(mode, count);
  };
}

}  // namespace duduved
