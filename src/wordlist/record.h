// The record file: fixed 44-byte word records, no header, no trailer; record k (from 1) starts
// at byte 44 * (k - 1).
//
//   byte 0       length n of the word, 1 to 39
//   bytes 1..39  the first n bytes of the cleaned word; bytes n+1..39 carry no meaning
//   bytes 40..43 Number: the record's ordinal, signed 32-bit little-endian, 1 for the first
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace duduved {

inline constexpr size_t kWordCapacity = 39;
inline constexpr size_t kRecordSize = 1 + kWordCapacity + 4;
inline constexpr size_t kNumberOffset = 1 + kWordCapacity;

using RecordBytes = std::array<uint8_t, kRecordSize>;

// Stores `number` as the record's Number.
inline void StoreRecordNumber(RecordBytes& record, int32_t number) {
  const auto value = static_cast<uint32_t>(number);
  for (size_t i = 0; i < 4; ++i) record[kNumberOffset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Stores the length byte, the first min(length, 39) bytes of `word` and `number` into `record`;
// the bytes behind the word keep what they held.
inline void StoreWordRecord(RecordBytes& record, std::string_view word, int32_t number) {
  const size_t n = word.size() < kWordCapacity ? word.size() : kWordCapacity;
  record[0] = static_cast<uint8_t>(n);
  std::memcpy(record.data() + 1, word.data(), n);
  StoreRecordNumber(record, number);
}

// The number of whole records in a file of `size` bytes.
inline int64_t RecordCountForSize(int64_t size) { return size / static_cast<int64_t>(kRecordSize); }

}  // namespace duduved
