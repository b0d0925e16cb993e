// Lower-casing of word-list bytes in both code pages.
// - Windows-1252: the length stays; exactly the capitals A-Z, 0xC0-0xDE but 0xD7, 0x8A, 0x8C, 0x8E
//   and 0x9F change; no capital is left; lower-casing twice changes nothing more.
// - UTF-8: valid text stays valid with as many code points as before (one code point maps to
//   one); lower-casing twice changes nothing more; any bytes, valid or not, are taken.
// - Both: the word of a line (clean.h) is the lower-cased entry before the first "/", and the
//   program-text upper-casing and comparison take any bytes.
//
// Input: one byte of flags (the lowest bit picks the code page), then the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "wordlist/clean.h"

namespace duduved::fuzz {
namespace {

bool IsCp1252Capital(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x8A ||
         c == 0x8C || c == 0x8E || c == 0x9F;
}

// The number of code points of well-formed UTF-8, or -1: shortest forms only, no surrogates,
// nothing above U+10FFFF.
int64_t CodePointsOfValidUtf8(const std::string& text) {
  int64_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      n = 1, cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4, cp = c & 0x07;
    } else {
      return -1;
    }
    if (i + n > text.size()) return -1;
    for (size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return -1;
      cp = (cp << 6) | (b & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return -1;
    }
    i += n;
  }
  return count;
}

void CheckCp1252(const std::string& text) {
  std::string lower = text;
  LowerInPlace(lower, CodePage::kCp1252);
  FUZZ_CHECK(lower.size() == text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto before = static_cast<unsigned char>(text[i]);
    const auto after = static_cast<unsigned char>(lower[i]);
    FUZZ_CHECK(!IsCp1252Capital(after));
    FUZZ_CHECK((before != after) == IsCp1252Capital(before));
  }
  std::string twice = lower;
  LowerInPlace(twice, CodePage::kCp1252);
  FUZZ_CHECK(twice == lower);
}

void CheckUtf8(const std::string& text) {
  std::string lower = text;
  LowerInPlace(lower, CodePage::kUtf8);
  const int64_t code_points = CodePointsOfValidUtf8(text);
  if (code_points >= 0) FUZZ_CHECK(CodePointsOfValidUtf8(lower) == code_points);
  std::string twice = lower;
  LowerInPlace(twice, CodePage::kUtf8);
  FUZZ_CHECK(twice == lower);
}

void CheckWordOfLine(const std::string& line, CodePage code_page) {
  std::string word;
  CleanWord(line, code_page, word);
  std::string expected = line.substr(0, line.find('/'));
  LowerInPlace(expected, code_page);
  FUZZ_CHECK(word == expected);
}

}  // namespace
}  // namespace duduved::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace duduved;
  using namespace duduved::fuzz;
  if (size < 1) return 0;
  const CodePage code_page = CodePageOfFlags(data[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (code_page == CodePage::kCp1252) {
    CheckCp1252(text);
  } else {
    CheckUtf8(text);
  }
  CheckWordOfLine(text, code_page);
  FUZZ_CHECK(SameTextIgnoringCase(text, UpperProgramText(text)));
  return 0;
}
