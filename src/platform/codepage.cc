#include "platform/codepage.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace duduved {
namespace {

CodePage g_word_list_code_page = CodePage::kCp1252;

constexpr std::array<unsigned char, 256> MakeCp1252LowerTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c + 32);
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) table[c] = static_cast<unsigned char>(c + 32);
  }
  table[0x8A] = 0x9A;  // Š
  table[0x8C] = 0x9C;  // Œ
  table[0x8E] = 0x9E;  // Ž
  table[0x9F] = 0xFF;  // Ÿ
  return table;
}

enum class CaseMap { kLower, kUpper };

// Appends the mapping of every well-formed code point of `text` to `out`, ASCII bytes by table
// and the rest through ICU, until `out` holds `limit` bytes or more (it may pass `limit` by one
// code point).
void AppendMapped(std::string_view text, CaseMap map, size_t limit, std::string& out) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t length = text.size();
  size_t i = 0;
  while (i < length && out.size() < limit) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      char c = static_cast<char>(b);
      if (map == CaseMap::kLower && b >= 'A' && b <= 'Z') c = static_cast<char>(b + 32);
      if (map == CaseMap::kUpper && b >= 'a' && b <= 'z') c = static_cast<char>(b - 32);
      out.push_back(c);
      ++i;
      continue;
    }
    // A sequence is never longer than U8_MAX_LENGTH, so ICU is shown no more than that: its
    // 32-bit positions then hold for texts of any size.
    const int32_t window = static_cast<int32_t>(std::min<size_t>(length - i, U8_MAX_LENGTH));
    const uint8_t* const sequence = bytes + i;
    int32_t used = 0;
    UChar32 cp;
    U8_NEXT(sequence, used, window, cp);
    if (cp < 0) {  // malformed: keep the bytes ICU skipped as they are
      out.append(text.substr(i, static_cast<size_t>(used)));
      i += static_cast<size_t>(used);
      continue;
    }
    i += static_cast<size_t>(used);
    const UChar32 mapped = map == CaseMap::kLower ? u_tolower(cp) : u_toupper(cp);
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, mapped);  // a mapped code point always fits U8_MAX_LENGTH
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
}

std::string MapUtf8(std::string_view text, CaseMap map) {
  std::string out;
  out.reserve(text.size());
  AppendMapped(text, map, std::string::npos, out);
  return out;
}

bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

const std::array<unsigned char, 256> kCp1252Lower = MakeCp1252LowerTable();

CodePage WordListCodePage() { return g_word_list_code_page; }

void SetWordListCodePage(CodePage code_page) { g_word_list_code_page = code_page; }

bool ParseCodePage(std::string_view text, CodePage* code_page) {
  std::string lower;
  for (char c : text) lower.push_back(AsciiLower(c));
  if (lower == "cp1252" || lower == "1252" || lower == "windows-1252") {
    *code_page = CodePage::kCp1252;
    return true;
  }
  if (lower == "utf-8" || lower == "utf8" || lower == "65001") {
    *code_page = CodePage::kUtf8;
    return true;
  }
  return false;
}

void LowerInPlace(std::string& text, CodePage code_page) {
  if (code_page == CodePage::kCp1252) {
    for (char& c : text) c = static_cast<char>(kCp1252Lower[static_cast<unsigned char>(c)]);
    return;
  }
  if (IsAscii(text)) {
    for (char& c : text) c = AsciiLower(c);
    return;
  }
  text = MapUtf8(text, CaseMap::kLower);
}

void LowerPrefix(std::string_view text, CodePage code_page, size_t limit, std::string& out) {
  out.resize(std::min(text.size(), limit));
  char* const to = out.data();
  if (code_page == CodePage::kCp1252) {
    for (size_t i = 0; i < out.size(); ++i) {
      to[i] = static_cast<char>(kCp1252Lower[static_cast<unsigned char>(text[i])]);
    }
    return;
  }
  // ASCII maps byte for byte; from the first other byte on, code point by code point.
  size_t i = 0;
  for (; i < out.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) break;
    to[i] = AsciiLower(c);
  }
  if (i == out.size()) return;
  out.resize(i);
  AppendMapped(text.substr(i), CaseMap::kLower, limit, out);
  if (out.size() > limit) out.resize(limit);
}

void CharLowerBuffA(std::string& text) { LowerInPlace(text, g_word_list_code_page); }

std::string UpperProgramText(std::string_view text) { return MapUtf8(text, CaseMap::kUpper); }

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return UpperProgramText(a) == UpperProgramText(b);
}

}  // namespace duduved
