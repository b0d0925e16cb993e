// Cleaning a word-list line into a word: the entry before the first "/", lower-cased.
#pragma once

#include <cstring>
#include <string>

#include "platform/codepage.h"

namespace duduved {

// `word` := the part of `line` before its first "/", lower-cased in `code_page`.
inline void CleanWord(const std::string& line, CodePage code_page, std::string& word) {
  const void* slash = std::memchr(line.data(), '/', line.size());
  const size_t length = slash == nullptr
                            ? line.size()
                            : static_cast<size_t>(static_cast<const char*>(slash) - line.data());
  word.assign(line.data(), length);
  LowerInPlace(word, code_page);
}

}  // namespace duduved
