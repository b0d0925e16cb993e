// The sort of a word list, compared with a plain sort of the cleaned lines: every line read by the
// reading rules, cut at its first "/", lower-cased in the code page, dropped when empty, cut to
// 255 bytes, and sorted by byte value; the output is those words, each followed by CR LF.
//
// Input: one byte of flags, then the word list. The lowest bit of the flags picks the code page;
// the next two the sort's workers (1 to 4), and with more than one the list is shared among them
// whatever its size, so the threaded path runs on small lists too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "wordlist/sort.h"

namespace {

// The sort's workers from the flags: 1 to 4, on any list when more than one.
duduved::SortOptions OptionsOfFlags(uint8_t flags) {
  duduved::SortOptions options;
  options.workers = 1 + ((flags >> 1) & 3);
  options.parallel_from = 0;
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace duduved;
  using namespace duduved::fuzz;
  if (size < 1) return 0;
  const CodePage code_page = CodePageOfFlags(data[0]);
  std::string list(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> words;
  for (const std::string& line : ReferenceLines(list)) {
    std::string word = ReferenceWord(line, code_page);
    if (word.empty()) continue;
    if (word.size() > kSortWordCapacity) word.resize(kSortWordCapacity);
    words.push_back(std::move(word));
  }
  // std::string compares its bytes as unsigned char: byte-value order.
  std::sort(words.begin(), words.end());
  std::string expected;
  for (const std::string& word : words) expected += word + "\r\n";

  const ScratchFolder& folder = ScratchFolder::Get();
  const std::string input_name = folder.Path("list.dic");
  const std::string output_name = folder.Path("sorted.txt");
  WriteFileOrDie(input_name, list);
  SetWordListCodePage(code_page);
  std::vector<std::string> phases;
  SortWordList(
      input_name, output_name, [&](const std::string& text) { phases.push_back(text); }, {},
      OptionsOfFlags(data[0]));
  FUZZ_CHECK(ReadFileOrDie(output_name) == expected);
  FUZZ_CHECK((phases ==
              std::vector<std::string>{kPhaseReading, kPhaseSorting, kPhaseWriting, kPhaseDone}));
  return 0;
}
