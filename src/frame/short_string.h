// Short strings: the program's texts of at most 255 bytes (settings keys and values, folder paths,
// dialog texts, FTP settings); a longer text is cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace duduved {

inline constexpr size_t kShortStringSize = 255;

inline std::string CutShort(std::string_view text) {
  return std::string(text.substr(0, kShortStringSize));
}

}  // namespace duduved
