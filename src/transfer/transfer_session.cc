/*
 * Builds the session's FTP client and routes four of its events to the view through a pointer to
 * it. The view must therefore outlive the session.
 */
#include "transfer/transfer_session.h"

#include <utility>

#include "net/ftp.h"
#include "transfer/transfer_view.h"

namespace duduved {

TransferSession::TransferSession(TransferView& view, FtpSettingsOverride override_values)
    : view_(view), override_(std::move(override_values)), client_(std::make_unique<TIdFTP>()) {
  // The lambdas capture this pointer and not `this`, so they depend only on the view.
  TransferView* shown = &view_;
  client_->OnConnected = [shown](TIdComponent*) { shown->IdFTP1Connected(); };
  client_->OnDisconnected = [shown](TIdComponent*) { shown->IdFTP1Disconnected(); };
  // The data connection raises the work events; its sender is not looked at.
  client_->OnWorkBegin = [shown](TIdComponent*, TWorkMode mode, int64_t count_max) {
    shown->IdFTP1WorkBegin(mode, count_max);
  };
  client_->OnWork = [shown](TIdComponent*, TWorkMode mode, int64_t count) {
    shown->IdFTP1Work(mode, count);
  };
}

bool TransferSession::Encrypted() const { return client_->Encrypted(); }

TransferSession::~TransferSession() = default;

}  // namespace duduved
