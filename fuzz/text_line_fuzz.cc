// The word-list line reader and the conversion built on it.
//
// Input: one byte of flags (the lowest bit picks the code page, the next six a reader buffer of
// 1 to 63 bytes or, for 0, the default one), one byte whose bits choose per line between the
// copying and the viewing read, then the word list.
// - The reader gives exactly the lines of the reading rules, whatever the buffer size and
//   however the two reads are mixed.
// - ConvertWordList on the list: the record file holds 44 bytes per written word; record k has
//   the Number k and a length byte of 1 to 39 that matches the k-th corrected word, whose first
//   bytes it holds; the corrected words and the counters are those of the cleaning rules (entry
//   before "/", lower-cased, empty and digit-initial words and a repeat of the word before
//   dropped).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/textfil.h"
#include "fuzz_support.h"
#include "platform/codepage.h"
#include "platform/env.h"
#include "platform/message_sink.h"
#include "wordlist/convert.h"
#include "wordlist/record.h"
#include "wordlist/text_line.h"

namespace duduved::fuzz {
namespace {

void CheckReader(const std::string& name, const std::vector<std::string>& expected,
                 size_t buffer_size, unsigned char read_kinds) {
  TextFile file(buffer_size);
  FUZZ_CHECK(file.Open(name, File::Mode::kRead) == 0);
  TextLineReader reader(file);
  size_t n = 0;
  for (;; ++n) {
    const bool as_view = ((read_kinds >> (n % 8)) & 1) != 0;
    std::string copy;
    std::string_view view;
    const bool more = as_view ? reader.ReadTextLine(view) : reader.ReadTextLine(copy);
    if (!more) break;
    FUZZ_CHECK(n < expected.size());
    FUZZ_CHECK((as_view ? std::string(view) : copy) == expected[n]);
  }
  FUZZ_CHECK(n == expected.size());
  std::string after;
  FUZZ_CHECK(!reader.ReadTextLine(after));  // the end stays the end
  FUZZ_CHECK(file.Close() == 0);
}

struct Expected {
  std::vector<std::string> words;
  TConversionStats stats;
};

Expected ExpectedConversion(const std::vector<std::string>& lines, CodePage code_page) {
  Expected e;
  std::string previous;
  for (const std::string& line : lines) {
    e.stats.LongestLine = std::max(e.stats.LongestLine, static_cast<int32_t>(line.size()));
    if (line.empty()) continue;
    ++e.stats.NonEmptyLines;
    std::string word = ReferenceWord(line, code_page);
    e.stats.LongestWord = std::max(e.stats.LongestWord, static_cast<int32_t>(word.size()));
    if (!word.empty() && !(word[0] >= '1' && word[0] <= '9') && word != previous) {
      e.words.push_back(word);
    }
    previous = word;
  }
  e.stats.WrittenWords = static_cast<int32_t>(e.words.size());
  e.stats.RecordCount = e.stats.WrittenWords;
  return e;
}

void CheckConversion(const std::string& name, const std::vector<std::string>& lines,
                     CodePage code_page) {
  const ScratchFolder& folder = ScratchFolder::Get();
  const std::string corrected = folder.Path("corrected.txt");
  const std::string records = folder.Path("records.rdb");
  SetWordListCodePage(code_page);
  std::vector<std::string> longest_words;
  const ConversionResult result = ConvertWordList(
      name, corrected, records, [&](const std::string& word) { longest_words.push_back(word); });
  FUZZ_CHECK(result.began);

  const Expected expected = ExpectedConversion(lines, code_page);
  const TConversionStats& s = result.stats;
  FUZZ_CHECK(s.NonEmptyLines == expected.stats.NonEmptyLines);
  FUZZ_CHECK(s.WrittenWords == expected.stats.WrittenWords);
  FUZZ_CHECK(s.LongestLine == expected.stats.LongestLine);
  FUZZ_CHECK(s.LongestWord == expected.stats.LongestWord);
  FUZZ_CHECK(s.RecordCount == s.WrittenWords);
  for (size_t i = 1; i < longest_words.size(); ++i) {
    FUZZ_CHECK(longest_words[i].size() > longest_words[i - 1].size());
  }
  FUZZ_CHECK(longest_words.empty() ||
             static_cast<int32_t>(longest_words.back().size()) == s.LongestWord);

  const std::vector<std::string> words = CrLfLines(ReadFileOrDie(corrected));
  FUZZ_CHECK(words == expected.words);
  const std::string record_bytes = ReadFileOrDie(records);
  FUZZ_CHECK(record_bytes.size() == kRecordSize * static_cast<size_t>(s.WrittenWords));
  for (size_t k = 0; k < words.size(); ++k) {
    const auto* record = reinterpret_cast<const uint8_t*>(record_bytes.data() + k * kRecordSize);
    const size_t length = record[0];
    FUZZ_CHECK(length >= 1 && length <= kWordCapacity);
    FUZZ_CHECK(length == std::min(words[k].size(), kWordCapacity));
    FUZZ_CHECK(words[k].compare(0, length, reinterpret_cast<const char*>(record + 1), length) == 0);
    uint32_t number = 0;
    for (size_t i = 0; i < 4; ++i) number |= uint32_t{record[kNumberOffset + i]} << (8 * i);
    FUZZ_CHECK(number == k + 1);
  }
}

}  // namespace
}  // namespace duduved::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A failing open would show a box; here it is a finding, caught by `began`.
  class QuietEnv : public duduved::EnvWrapper {
   public:
    using EnvWrapper::EnvWrapper;
    void MessageBox(const std::string&, const std::string&) override {}
    void ErrorBox(const std::string&, const std::string&) override {}
  };
  static QuietEnv env(&duduved::CurrentEnv());
  duduved::InstallEnv(&env);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace duduved;
  using namespace duduved::fuzz;
  if (size < 2) return 0;
  const unsigned char flags = data[0];
  const unsigned char read_kinds = data[1];
  const std::string_view list(reinterpret_cast<const char*>(data + 2), size - 2);
  const CodePage code_page = CodePageOfFlags(flags);
  const size_t buffer_size = (flags >> 1) & 63;

  const std::string name = ScratchFolder::Get().Path("list.dic");
  WriteFileOrDie(name, list);
  const std::vector<std::string> lines = ReferenceLines(list);
  CheckReader(name, lines, buffer_size == 0 ? File::kDefaultBufferSize : buffer_size, read_kinds);
  CheckConversion(name, lines, code_page);
  return 0;
}
