/*
 * Ties each component's lifetime to the socket layer's count. For each work mode it keeps a
 * nesting level, an expected total and a running position, which the three work calls update and
 * report through the optional event handlers.
 */
#include "net/id_component.h"

#include "net/socket_layer.h"

namespace duduved {

TIdComponent::TIdComponent() { SocketLayer::Acquire(); }

TIdComponent::~TIdComponent() { SocketLayer::Release(); }

const WorkState& TIdComponent::GetWorkState(TWorkMode mode) const {
  return work_[static_cast<int>(mode)];
}

void TIdComponent::BeginWork(TWorkMode mode, int64_t expected_total) {
  WorkState& state = work_[static_cast<int>(mode)];
  // Only the step from level 0 to 1 resets the position and stores the total; a nested BeginWork
  // only raises the level.
  if (++state.level == 1) {
    state.expected_total = expected_total;
    state.position = 0;
    if (OnWorkBegin) OnWorkBegin(this, mode, expected_total);
  }
}

void TIdComponent::DoWork(TWorkMode mode, int64_t count) {
  WorkState& state = work_[static_cast<int>(mode)];
  if (state.level < 1) return;
  state.position += count;
  if (OnWork) OnWork(this, mode, state.position);
}

void TIdComponent::EndWork(TWorkMode mode) {
  WorkState& state = work_[static_cast<int>(mode)];
  // Taken before the decrement, so an EndWork with no bracket open leaves the level at 0 and fires
  // nothing.
  bool outermost = state.level == 1;
  if (state.level > 0) --state.level;
  if (outermost && OnWorkEnd) OnWorkEnd(this, mode);
}

void TIdComponent::DoStatus(TIdStatus status, const std::string& argument) {
  if (OnStatus) OnStatus(this, status, StatusText(status, argument));
}

std::string StatusText(TIdStatus status, const std::string& argument) {
  switch (status) {
    case TIdStatus::kResolving:
      return "Resolving hostname " + argument + ".";
    case TIdStatus::kConnecting:
      return "Connecting to " + argument + ".";
    case TIdStatus::kConnected:
      return "Connected.";
    case TIdStatus::kDisconnecting:
      return "Disconnecting from " + argument + ".";
    case TIdStatus::kDisconnected:
      return "Not connected.";
    case TIdStatus::kText:
      break;
  }
  return argument;
}

}  // namespace duduved
