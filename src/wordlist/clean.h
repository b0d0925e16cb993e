// Cleaning a word-list line into a word: the entry before the first "/", lower-cased.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace duduved {

// `word` := the part of `line` before its first "/", lower-cased in `code_page`.
inline void CleanWord(std::string_view line, CodePage code_page, std::string& word) {
  if (code_page == CodePage::kCp1252) {
    // One pass that copies, lower-cases and stops at the "/".
    const unsigned char* table = kCp1252Lower.data();
    const size_t size = line.size();
    word.resize(size);
    const auto* in = reinterpret_cast<const unsigned char*>(line.data());
    auto* out = reinterpret_cast<unsigned char*>(word.data());
    size_t n = 0;
    for (; n < size; ++n) {
      const unsigned char c = in[n];
      if (c == '/') break;
      out[n] = table[c];
    }
    word.resize(n);
    return;
  }
  const size_t slash = line.find('/');
  word.assign(line.substr(0, slash));
  LowerInPlace(word, code_page);
}

}  // namespace duduved
