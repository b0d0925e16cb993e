// Replaces the global operator new and delete of the program it is built into, so that
// allocation_meter.h can tell the bytes held. Each block carries its size in a header in front.
#include "support/allocation_meter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace duduved::testing {
namespace {

// The header is alignof(std::max_align_t) bytes, so block + kHeader keeps malloc's alignment; with
// 16, a 10-byte request mallocs 26 bytes.
constexpr size_t kHeader = alignof(std::max_align_t);

std::atomic<size_t> g_held{0};
std::atomic<size_t> g_peak{0};

void* Take(size_t size) {
  auto* block = static_cast<char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<size_t*>(block) = size;
  // fetch_add returns the total before this block, so adding size gives the total that includes
  // it.
  const size_t held = g_held.fetch_add(size) + size;
  size_t peak = g_peak.load();
  // compare_exchange_weak reloads peak when it fails, so the loop ends once this thread stores
  // held or another thread has stored a peak at least as large.
  while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
  }
  return block + kHeader;
}

void Give(void* p) {
  if (p == nullptr) return;
  // Steps back over the header to the malloc'd block and the size recorded there by Take.
  char* block = static_cast<char*>(p) - kHeader;
  g_held.fetch_sub(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

void* TakeOrThrow(size_t size) {
  if (void* p = Take(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

size_t HeldBytes() { return g_held.load(); }
size_t PeakHeldBytes() { return g_peak.load(); }
// The peak restarts from the bytes held now, not from zero.
void ResetPeakHeldBytes() { g_peak.store(g_held.load()); }

}  // namespace duduved::testing

void* operator new(size_t size) { return duduved::testing::TakeOrThrow(size); }
void* operator new[](size_t size) { return duduved::testing::TakeOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return duduved::testing::Take(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return duduved::testing::Take(size);
}
void operator delete(void* p) noexcept { duduved::testing::Give(p); }
void operator delete[](void* p) noexcept { duduved::testing::Give(p); }
// The size passed in is ignored; the one in the block's header is subtracted.
void operator delete(void* p, size_t) noexcept { duduved::testing::Give(p); }
void operator delete[](void* p, size_t) noexcept { duduved::testing::Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { duduved::testing::Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { duduved::testing::Give(p); }
