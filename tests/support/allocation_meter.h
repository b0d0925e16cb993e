// The bytes a test program holds through operator new, for tests of how much memory a piece of
// work takes. Only a program built with allocation_meter.cc among its sources counts; the count
// covers every thread.
#pragma once

#include <cstddef>

namespace duduved::testing {

// The bytes held now.
size_t HeldBytes();
// The most held at any moment since the last ResetPeakHeldBytes (or the start).
size_t PeakHeldBytes();
void ResetPeakHeldBytes();

}  // namespace duduved::testing
