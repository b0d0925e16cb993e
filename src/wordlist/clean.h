// Cleaning a word-list line into a word: the entry before the first "/", lower-cased.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace duduved {

// `word` := the part of `line` before its first "/", lower-cased in `code_page`.
inline void CleanWord(std::string_view line, CodePage code_page, std::string& word) {
  const void* slash = std::memchr(line.data(), '/', line.size());
  const size_t length = slash == nullptr
                            ? line.size()
                            : static_cast<size_t>(static_cast<const char*>(slash) - line.data());
  if (code_page == CodePage::kCp1252) {
    static const unsigned char* const table = Cp1252LowerTable();
    word.resize(length);
    const auto* in = reinterpret_cast<const unsigned char*>(line.data());
    for (size_t i = 0; i < length; ++i) word[i] = static_cast<char>(table[in[i]]);
    return;
  }
  word.assign(line.data(), length);
  LowerInPlace(word, code_page);
}

}  // namespace duduved
