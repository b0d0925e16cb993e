// Cleaning a word-list line into a word: the entry before the first "/", lower-cased. The
// conversion and the sort both clean through here; the sort keeps only a word's first bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace duduved {

// The cleaned word of the `size` bytes at `line` in Windows-1252, written to `out`; returns its
// length. The cleaning goes byte for byte there, so the word is never longer than the line and
// the first n bytes of a line give the first n bytes of its word. `out` may be `line` itself or
// lie before it: each byte is read before anything is written over it.
inline size_t CleanCp1252Word(const char* line, size_t size, char* out) {
  const unsigned char* const lower = kCp1252Lower.data();
  size_t n = 0;
  for (; n < size; ++n) {
    const auto c = static_cast<unsigned char>(line[n]);
    if (c == '/') break;
    out[n] = static_cast<char>(lower[c]);
  }
  return n;
}

// `word` := the part of `line` before its first "/", lower-cased in `code_page`.
inline void CleanWord(std::string_view line, CodePage code_page, std::string& word) {
  if (code_page == CodePage::kCp1252) {
    word.resize(line.size());
    word.resize(CleanCp1252Word(line.data(), line.size(), word.data()));
    return;
  }
  word.assign(line.substr(0, line.find('/')));
  LowerInPlace(word, code_page);
}

// `word` := the first `limit` bytes of the word CleanWord makes of `line`. Only that much is
// lower-cased, so a line of any length costs `limit` bytes here, not a copy of the line.
inline void CleanWordPrefix(std::string_view line, CodePage code_page, size_t limit,
                            std::string& word) {
  LowerPrefix(line.substr(0, line.find('/')), code_page, limit, word);
}

}  // namespace duduved
