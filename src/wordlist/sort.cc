#include "wordlist/sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/textfil.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/inout_error.h"
#include "wordlist/clean.h"
#include "wordlist/text_line.h"

namespace duduved {
namespace {

constexpr size_t kIoBufferSize = 1 << 20;
constexpr int64_t kProgressEvery = 1 << 16;

void Check(int code) {
  if (code != 0) throw EInOutError(code);
}

// All words of a run in one arena, each stored as a length byte and its bytes; the index holds
// where each word starts. Offset is 32-bit while the arena is below 4 GiB.
template <typename Offset>
struct SortList {
  std::vector<unsigned char> arena;
  std::vector<Offset> index;
};

// Orders two words from byte `depth` on, both known to agree before it.
template <typename Offset>
struct WordLess {
  const unsigned char* arena;
  size_t depth;
  bool operator()(Offset x, Offset y) const {
    const unsigned char* a = arena + x;
    const unsigned char* b = arena + y;
    const size_t la = a[0];
    const size_t lb = b[0];
    const size_t common = std::min(la, lb);
    if (common > depth) {
      const int c = std::memcmp(a + 1 + depth, b + 1 + depth, common - depth);
      if (c != 0) return c < 0;
    }
    return la < lb;
  }
};

// Most-significant-byte radix sort. Byte `depth` of every word is fetched once into `keys`
// (0 for a word that ends before it, byte + 1 otherwise), the words are distributed through
// `scratch`, and each bucket of unfinished words is sorted on the next byte. Small buckets go to
// a comparison sort.
template <typename Offset>
class RadixSorter {
 public:
  RadixSorter(const unsigned char* arena, size_t n) : arena_(arena), scratch_(n), keys_(n) {}

  void Sort(Offset* words, size_t n, size_t depth) {
    while (n > 1) {
      if (n < kSmallBucket) {
        std::sort(words, words + n, WordLess<Offset>{arena_, depth});
        return;
      }
      size_t count[257] = {};
      uint16_t* keys = keys_.data();
      for (size_t i = 0; i < n; ++i) {
        const unsigned char* w = arena_ + words[i];
        const uint16_t key = depth < w[0] ? static_cast<uint16_t>(w[1 + depth] + 1) : 0;
        keys[i] = key;
        ++count[key];
      }
      // All words share this byte: go on with the next one without moving anything.
      const size_t first_key = keys[0];
      if (count[first_key] == n) {
        if (first_key == 0) return;  // all equal
        ++depth;
        continue;
      }
      size_t start[257];
      size_t sum = 0;
      for (size_t k = 0; k < 257; ++k) {
        start[k] = sum;
        sum += count[k];
      }
      Offset* out = scratch_.data();
      size_t next[257];
      std::memcpy(next, start, sizeof next);
      for (size_t i = 0; i < n; ++i) out[next[keys[i]]++] = words[i];
      std::memcpy(words, out, n * sizeof(Offset));
      // Bucket 0 holds words that ended: they are equal and in place.
      for (size_t k = 1; k < 257; ++k) {
        if (count[k] > 1) Sort(words + start[k], count[k], depth + 1);
      }
      return;
    }
  }

 private:
  static constexpr size_t kSmallBucket = 48;
  const unsigned char* arena_;
  std::vector<Offset> scratch_;
  std::vector<uint16_t> keys_;
};

template <typename Offset>
void ReadSortList(TextFile& input, int64_t total_bytes, SortList<Offset>& list,
                  const ProgressFn& on_progress) {
  // The cleaned words with their length bytes take no more room than the lines with their line
  // ends, so one reservation serves the whole file (a UTF-8 case mapping that grows may still
  // make the arena grow).
  list.arena.reserve(static_cast<size_t>(total_bytes) + 2);
  const CodePage code_page = WordListCodePage();
  TextLineReader reader(input);
  std::string line;
  std::string word;
  int64_t lines_read = 0;
  while (reader.ReadTextLine(line)) {
    if (on_progress && ++lines_read % kProgressEvery == 0) {
      on_progress(input.BytesRead(), total_bytes);
    }
    CleanWord(line, code_page, word);
    if (word.empty()) continue;
    const size_t length = std::min(word.size(), kSortWordCapacity);
    list.index.push_back(static_cast<Offset>(list.arena.size()));
    list.arena.push_back(static_cast<unsigned char>(length));
    list.arena.insert(list.arena.end(), word.begin(),
                      word.begin() + static_cast<ptrdiff_t>(length));
  }
}

template <typename Offset>
void SortWordNodes(SortList<Offset>& list) {
  if (list.index.size() < 2) return;
  RadixSorter<Offset> sorter(list.arena.data(), list.index.size());
  sorter.Sort(list.index.data(), list.index.size(), 0);
}

template <typename Offset>
void WriteSortList(const std::string& output, SortList<Offset>& list,
                   const ProgressFn& on_progress) {
  File out(kIoBufferSize);
  Check(out.Open(output, File::Mode::kRewrite));
  // Lines are gathered in a block of our own and handed to the file layer a block at a time.
  std::vector<char> block;
  block.reserve(kIoBufferSize + kSortWordCapacity + 2);
  const size_t total = list.index.size();
  for (size_t i = 0; i < total; ++i) {
    const unsigned char* w = list.arena.data() + list.index[i];
    block.insert(block.end(), w + 1, w + 1 + w[0]);
    block.push_back('\r');
    block.push_back('\n');
    if (block.size() >= kIoBufferSize) {
      Check(out.Write(block.data(), block.size()));
      block.clear();
      if (on_progress) on_progress(static_cast<int64_t>(i), static_cast<int64_t>(total));
    }
  }
  Check(out.Write(block.data(), block.size()));
  Check(out.Close());
  list.index.clear();
  list.arena.clear();
}

template <typename Offset>
void RunSort(TextFile& input, int64_t total_bytes, const std::string& output,
             const std::function<void(const char*)>& phase, const ProgressFn& on_progress) {
  SortList<Offset> list;
  ReadSortList(input, total_bytes, list, on_progress);
  Check(input.Close());
  phase(kPhaseSorting);
  SortWordNodes(list);
  phase(kPhaseWriting);
  WriteSortList(output, list, on_progress);
}

}  // namespace

void SortWordList(const std::string& word_list, const std::string& output,
                  const SortPhaseFn& on_phase, const ProgressFn& on_progress) {
  const std::function<void(const char*)> phase = [&](const char* text) {
    if (on_phase) on_phase(text);
  };
  phase(kPhaseReading);
  TextFile input(kIoBufferSize);
  Check(input.Open(word_list, File::Mode::kRead));
  const int64_t total_bytes = std::max<int64_t>(FileSize(word_list), 0);
  // Case mapping can make a UTF-8 word at most half as long again, so below 2 GiB of input the
  // arena stays below 4 GiB.
  if (total_bytes < (int64_t{1} << 31)) {
    RunSort<uint32_t>(input, total_bytes, output, phase, on_progress);
  } else {
    RunSort<uint64_t>(input, total_bytes, output, phase, on_progress);
  }
  phase(kPhaseDone);
}

}  // namespace duduved
