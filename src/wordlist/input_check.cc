#include "wordlist/input_check.h"

#include <algorithm>

#include "platform/file.h"

namespace duduved {
namespace {

constexpr int64_t kHeadBytes = int64_t{1} << 20;
constexpr int64_t kBlockBytes = int64_t{64} << 10;
constexpr int64_t kSpreadBlocks = 8;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at `p` (at most `left` bytes there), 0 when it is
// malformed, -1 when it may be whole but is cut off after `left` bytes.
int Utf8FormLength(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  int length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) >= left) return -1;
    const unsigned char b = p[i];
    if (i == 1 ? (b < low || b > high) : !IsContinuation(b)) return 0;
  }
  return length;
}

}  // namespace

void CountSampleBytes(std::string_view block, bool starts_file, bool ends_file,
                      InputSample* sample) {
  const auto* p = reinterpret_cast<const unsigned char*>(block.data());
  size_t i = 0;
  if (!starts_file) {
    while (i < block.size() && i < 3 && IsContinuation(p[i])) ++i;
  }
  for (; i < block.size();) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c == 0) ++sample->nul;
      ++sample->bytes;
      ++i;
      continue;
    }
    const int length = Utf8FormLength(p + i, block.size() - i);
    if (length < 0 && !ends_file) break;  // the rest lies beyond the block
    if (length > 0) {
      sample->bytes += length;
      sample->non_ascii += length;
      sample->in_utf8_forms += length;
      i += static_cast<size_t>(length);
    } else {
      ++sample->bytes;
      ++sample->non_ascii;
      ++i;
    }
  }
}

int SampleWordList(const std::string& name, InputSample* sample) {
  File file(0);
  if (const int code = file.Open(name, File::Mode::kRead)) return code;
  int error = 0;
  const int64_t size = file.Size(&error);
  if (size < 0) return error;
  // The head, then blocks at even steps over the rest.
  std::vector<std::pair<int64_t, int64_t>> blocks = {{0, std::min(size, kHeadBytes)}};
  const int64_t rest = size - kHeadBytes;
  if (rest > 0) {
    if (rest <= kSpreadBlocks * kBlockBytes) {
      blocks.front().second = size;
    } else {
      // The last block ends at the file's end.
      for (int64_t k = 0; k < kSpreadBlocks; ++k) {
        blocks.emplace_back(kHeadBytes + (rest - kBlockBytes) * k / (kSpreadBlocks - 1),
                            kBlockBytes);
      }
    }
  }
  std::string bytes;
  for (const auto& [offset, length] : blocks) {
    bytes.resize(static_cast<size_t>(length));
    size_t got = 0;
    if (const int code = file.ReadAt(bytes.data(), bytes.size(), offset, &got)) return code;
    CountSampleBytes(std::string_view(bytes.data(), got), offset == 0, offset + length >= size,
                     sample);
  }
  return file.Close();
}

std::vector<InputConcern> JudgeSample(const InputSample& sample, CodePage code_page) {
  std::vector<InputConcern> concerns;
  if (sample.nul > 0) concerns.push_back(InputConcern::kHoldsNul);
  if (code_page == CodePage::kCp1252 && sample.in_utf8_forms * 2 > sample.non_ascii) {
    concerns.push_back(InputConcern::kLooksUtf8);
  }
  if (code_page == CodePage::kUtf8 && sample.in_utf8_forms < sample.non_ascii) {
    concerns.push_back(InputConcern::kNotUtf8);
  }
  return concerns;
}

}  // namespace duduved
