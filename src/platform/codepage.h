// Lower- and upper-casing of byte strings, the only place where the code page of a text matters.
//
// Word lists are bytes in the word-list code page (Windows-1252 by default, or UTF-8); the
// program's own texts (settings, messages, file names) are always UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace duduved {

enum class CodePage { kCp1252 = 1252, kUtf8 = 65001 };

// The code page of word lists for this process; Windows-1252 until set.
CodePage WordListCodePage();
void SetWordListCodePage(CodePage code_page);

// Parses "cp1252", "1252", "utf-8", "utf8" or "65001" (letter case ignored); false when unknown.
bool ParseCodePage(std::string_view text, CodePage* code_page);

// Lower-cases `text` in place in the given code page. Windows-1252: A-Z, the accented capitals
// 0xC0-0xDE except 0xD7, and 0x8A, 0x8C, 0x8E, 0x9F. UTF-8: every well-formed code point through
// the Unicode simple case mapping; malformed bytes stay as they are. Pure ASCII takes a fast path.
void LowerInPlace(std::string& text, CodePage code_page);

// out := the first `limit` bytes of `text` lower-cased as LowerInPlace does it; a cut may split a
// UTF-8 sequence. Only what the prefix needs is mapped, so the cost follows `limit`, not the text.
void LowerPrefix(std::string_view text, CodePage code_page, size_t limit, std::string& out);

// The Windows-1252 lower-casing as a table of 256 bytes, for loops that copy and lower at once.
extern const std::array<unsigned char, 256> kCp1252Lower;

// The word-list lower-casing: LowerInPlace with WordListCodePage().
void CharLowerBuffA(std::string& text);

// Upper-cases a program text (UTF-8) for case-insensitive comparisons: ASCII and every other
// well-formed code point through the same case mapping (so æ, ø, å match Æ, Ø, Å).
std::string UpperProgramText(std::string_view text);

// Case-insensitive equality of two program texts, by UpperProgramText.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace duduved
