// The direction of a transfer, shared by the network layer that moves the bytes and the transfer
// views that show them, which must not see the network layer.
#pragma once

namespace duduved {

// 0: reading (a fetch), 1: writing (a store).
enum class TWorkMode { kRead = 0, kWrite = 1 };

}  // namespace duduved
