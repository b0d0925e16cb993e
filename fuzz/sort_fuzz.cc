// The sort of a word list, compared with a plain sort of the cleaned lines: every line read by the
// reading rules, cut at its first "/", lower-cased in the code page, dropped when empty, cut to
// 255 bytes, and sorted by byte value; the output is those words, each followed by CR LF.
//
// Input: one byte of flags (the lowest bit picks the code page), then the word list. Built with
// FUZZ_LARGE_LIST (the target sort_large), the list, ended by a line end, is repeated until it is
// large enough for the sort to share its work between two threads; such a run takes a good part
// of a second, so the plain target keeps to small lists.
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

// From this size on (1 MiB), the sort reads, cleans and sorts a list on two threads.
constexpr size_t kLargeList = size_t{1} << 20;
#ifdef FUZZ_LARGE_LIST
constexpr bool kRepeatList = true;
#else
constexpr bool kRepeatList = false;
#endif

// Whether a Ctrl-Z starts a line of the list, which ends the input there.
bool EndsEarly(std::string_view list) {
  return (!list.empty() && list[0] == '\x1a') || list.find("\n\x1a") != std::string_view::npos;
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
  // A large list is the input, ended by a line end, again and again: every copy has the words of
  // the first, so each word stands as often as there are copies.
  size_t copies = 1;
  if (kRepeatList && !list.empty() && !EndsEarly(list)) {
    if (list.back() != '\n') list += '\n';
    const std::string piece = list;
    for (; list.size() < kLargeList; ++copies) list += piece;
  }
  // std::string compares its bytes as unsigned char: byte-value order.
  std::sort(words.begin(), words.end());
  std::string expected;
  for (const std::string& word : words) {
    for (size_t i = 0; i < copies; ++i) expected += word + "\r\n";
  }

  const ScratchFolder& folder = ScratchFolder::Get();
  const std::string input_name = folder.Path("list.dic");
  const std::string output_name = folder.Path("sorted.txt");
  WriteFileOrDie(input_name, list);
  SetWordListCodePage(code_page);
  std::vector<std::string> phases;
  SortWordList(input_name, output_name, [&](const std::string& text) { phases.push_back(text); });
  FUZZ_CHECK(ReadFileOrDie(output_name) == expected);
  FUZZ_CHECK((phases ==
              std::vector<std::string>{kPhaseReading, kPhaseSorting, kPhaseWriting, kPhaseDone}));
  return 0;
}
