// The reading of a decimal integer that the FTP reply parsers rely on, written out plainly as the
// oracle of the 227 and SIZE targets: leading blanks, an optional sign, at least one decimal digit
// and nothing after them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace duduved::fuzz {

inline std::optional<int64_t> DecimalInteger(std::string_view text, int64_t min, int64_t max) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > max - min) return std::nullopt;  // far out of range; no overflow
  }
  if (negative) value = -value;
  if (value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace duduved::fuzz
