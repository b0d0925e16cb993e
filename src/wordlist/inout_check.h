// The word-list modules' one way from a file layer's return code to the in/out error that ends
// the operation.
#pragma once

#include "platform/inout_error.h"

namespace duduved {

// Raises EInOutError for a code other than 0.
inline void CheckInOut(int code) {
  if (code != 0) throw EInOutError(code);
}

}  // namespace duduved
