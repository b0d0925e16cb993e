#include "wordlist/sort.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/inout_error.h"
#include "wordlist/clean.h"
#include "wordlist/text_line.h"

namespace duduved {

unsigned DefaultSortWorkers() { return std::clamp(std::thread::hardware_concurrency(), 1u, 2u); }

namespace {

// The output is gathered in blocks that stay in the cache and goes out through a buffer of a few
// blocks, which a writer thread hands to the system while the next one fills.
constexpr size_t kBlockSize = size_t{64} << 10;
constexpr size_t kOutputBufferSize = 4 * kBlockSize;
// The list is read in pieces of this size, so that progress can be told.
constexpr size_t kReadPiece = size_t{8} << 20;

// Leaves new elements uninitialised: the arena is filled by reading and the index arrays by the
// work itself, so zeroing them first would only cost time.
template <typename T>
struct NoInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = NoInitAllocator<U>;
  };
  NoInitAllocator() = default;
  template <typename U>
  NoInitAllocator(const NoInitAllocator<U>&) {}
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using UninitVector = std::vector<T, NoInitAllocator<T>>;

// The words of a run live in one arena: the word list's own bytes, read whole, with every line
// rewritten in place into its cleaned word followed by one length byte. A word is named by the
// position of its length byte. With the length behind the word, a word is never longer than the
// line it was made of, so the rewriting never overtakes the reading. A UTF-8 word that grows
// when lower-cased and has no room goes to a spill area appended behind the list's bytes.
struct Arena {
  UninitVector<char> bytes;
  size_t size = 0;  // bytes of the word list in use, up to the end of the input
};

template <typename Offset>
inline size_t LengthOf(const unsigned char* arena, Offset word) {
  return arena[word];
}
template <typename Offset>
inline const unsigned char* BytesOf(const unsigned char* arena, Offset word) {
  return arena + word - arena[word];
}

// Runs `work(i)` for i in [0, n), the first on the calling thread and each other on its own.
// Every worker is waited for; the first error of any of them is raised afterwards.
template <typename Work>
void RunInParallel(size_t n, const Work& work) {
  if (n == 1) {  // the radix sort's every bucket comes here: no thread, no allocation
    work(0);
    return;
  }
  std::vector<std::exception_ptr> errors(n);
  const auto guarded = [&](size_t i) {
    try {
      work(i);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  try {
    for (size_t i = 1; i < n; ++i) threads.emplace_back(guarded, i);
  } catch (...) {
    // No thread for the rest: they run here, one after the other.
    for (size_t i = threads.size() + 1; i < n; ++i) guarded(i);
  }
  guarded(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// The threads for a list of `bytes` bytes.
size_t WorkerCount(const SortOptions& options, size_t bytes) {
  return bytes >= options.parallel_from ? std::max<size_t>(options.workers, 1) : 1;
}

// Where part `i` of `parts` nearly equal parts of [0, n) begins.
inline size_t PartBegin(size_t n, size_t parts, size_t i) { return n * i / parts; }

// Reads the whole word list into the arena and fixes the end of the input.
void ReadWholeList(File& input, const SortOptions& options, Arena& arena,
                   const ProgressFn& on_progress) {
  const auto size = static_cast<size_t>(std::max<int64_t>(FileSize(input.Name()), 0));
  // One byte behind the list is kept free: the last word may need it (see CleanChunk).
  arena.bytes.resize(size + 1);
  char* bytes = arena.bytes.data();
  // A large list is read in parts at once: the copying and the page faults of the fresh arena
  // are shared by the workers.
  size_t have = 0;
  if (const size_t parts = WorkerCount(options, size); parts > 1) {
    std::vector<size_t> got(parts);
    RunInParallel(parts, [&](size_t i) {
      const size_t begin = PartBegin(size, parts, i);
      CheckInOut(input.ReadAt(bytes + begin, PartBegin(size, parts, i + 1) - begin,
                              static_cast<int64_t>(begin), &got[i]));
    });
    // A file that shrank ends with the first part that came short.
    for (size_t i = 0; i < parts; ++i) {
      have += got[i];
      if (got[i] < PartBegin(size, parts, i + 1) - PartBegin(size, parts, i)) break;
    }
    if (on_progress) on_progress(static_cast<int64_t>(have), static_cast<int64_t>(size));
  }
  for (;;) {
    size_t got = 0;
    const size_t wanted = std::min(arena.bytes.size() - 1 - have, kReadPiece);
    CheckInOut(input.ReadAt(bytes + have, wanted, static_cast<int64_t>(have), &got));
    have += got;
    if (on_progress) on_progress(static_cast<int64_t>(have), static_cast<int64_t>(size));
    if (got == wanted && have < arena.bytes.size() - 1) continue;
    if (have < arena.bytes.size() - 1) break;
    // Full: the file may have grown since its size was taken.
    char probe[1 << 16];
    CheckInOut(input.ReadAt(probe, sizeof probe, static_cast<int64_t>(have), &got));
    if (got == 0) break;
    arena.bytes.resize(arena.bytes.size() + std::max(arena.bytes.size() / 2, sizeof probe));
    bytes = arena.bytes.data();
    std::memcpy(bytes + have, probe, got);
    have += got;
  }
  arena.size = TextInputEnd(std::string_view(bytes, have));
  // What follows the end of the input is never used; spilled words go right behind it.
  arena.bytes.resize(arena.size + 1);
}

// One part of the list, ending after a line end (or at the end of the input).
template <typename Offset>
struct Chunk {
  size_t begin = 0;
  size_t end = 0;
  size_t lines = 0;
  Offset* index = nullptr;  // room for `lines` words
  size_t words = 0;
  std::vector<char> spill;
  std::vector<size_t> spilled;  // which of this chunk's words live in the spill area
  size_t output_bytes = 0;      // the chunk's words with their line ends
};

size_t CountLines(const char* data, size_t begin, size_t end) {
  const auto lf = static_cast<size_t>(std::count(data + begin, data + end, '\n'));
  return lf + ((end > begin && data[end - 1] != '\n') ? 1 : 0);
}

// Rewrites the chunk's lines into words, each cleaned and cut to kSortWordCapacity bytes, and
// lists the words that are not empty in `chunk.index`. What the loop needs is kept in locals: the
// bytes it writes may alias anything, so fields of `chunk` would be read again per byte.
template <typename Offset>
void CleanChunk(char* data, size_t input_end, CodePage code_page, Chunk<Offset>& chunk) {
  Offset* const index = chunk.index;
  size_t words = 0;
  size_t output_bytes = 0;
  size_t w = chunk.begin;  // where the next word goes; never after the line being read
  InMemoryLineReader lines(data + chunk.begin, data + chunk.end);
  char* line;
  size_t line_length;
  std::string word;
  while (lines.ReadTextLine(line, line_length)) {
    size_t length;
    if (code_page == CodePage::kCp1252) {
      // Cleaned in place; the first bytes of the line give the first bytes of its word.
      length = CleanCp1252Word(line, std::min(line_length, kSortWordCapacity), data + w);
    } else {
      // A UTF-8 word may grow when lower-cased: it is made aside and placed where it fits.
      // Only the bytes that are kept are made, however long the line.
      CleanWordPrefix(std::string_view(line, line_length), code_page, kSortWordCapacity, word);
      length = word.size();
      // The line's bytes and its line end are free; the last line of the input may also use the
      // one byte the arena keeps behind it.
      const auto next = static_cast<size_t>(lines.Next() - data);
      const size_t room_end = next == input_end ? next + 1 : next;
      if (length > 0 && w + length + 1 > room_end) {
        chunk.spill.insert(chunk.spill.end(), word.data(), word.data() + length);
        chunk.spill.push_back(static_cast<char>(length));
        chunk.spilled.push_back(words);
        index[words++] = static_cast<Offset>(chunk.spill.size() - 1);
        output_bytes += length + 2;
        continue;
      }
      std::memcpy(data + w, word.data(), length);
    }
    if (length == 0) continue;
    data[w + length] = static_cast<char>(length);
    index[words++] = static_cast<Offset>(w + length);
    output_bytes += length + 2;
    w += length + 1;
  }
  chunk.words = words;
  chunk.output_bytes = output_bytes;
}

// The words of the list, in list order, and the size of the sorted output.
template <typename Offset>
struct WordIndex {
  UninitVector<Offset> words;
  int64_t output_bytes = 0;
};

template <typename Offset>
WordIndex<Offset> CleanAllLines(Arena& arena, CodePage code_page, size_t workers) {
  char* data = arena.bytes.data();
  std::vector<Chunk<Offset>> chunks(workers);
  size_t begin = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    size_t end = arena.size;
    if (i + 1 < chunks.size()) {
      const size_t middle = begin + (arena.size - begin) / (chunks.size() - i);
      const void* lf = std::memchr(data + middle, '\n', arena.size - middle);
      end =
          lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - data) + 1 : arena.size;
    }
    chunks[i].begin = begin;
    chunks[i].end = end;
    begin = end;
  }
  RunInParallel(chunks.size(), [&](size_t i) {
    chunks[i].lines = CountLines(data, chunks[i].begin, chunks[i].end);
  });
  size_t lines = 0;
  for (const auto& chunk : chunks) lines += chunk.lines;
  UninitVector<Offset> index(lines);
  size_t at = 0;
  for (auto& chunk : chunks) {
    chunk.index = index.data() + at;
    at += chunk.lines;
  }
  RunInParallel(chunks.size(),
                [&](size_t i) { CleanChunk(data, arena.size, code_page, chunks[i]); });

  // Close the gaps between the chunks' lists and move spilled words behind the list.
  size_t words = 0;
  int64_t output_bytes = 0;
  for (auto& chunk : chunks) {
    output_bytes += static_cast<int64_t>(chunk.output_bytes);
    if (!chunk.spill.empty()) {
      const size_t base = arena.bytes.size();
      arena.bytes.insert(arena.bytes.end(), chunk.spill.begin(), chunk.spill.end());
      for (size_t k : chunk.spilled) chunk.index[k] = static_cast<Offset>(chunk.index[k] + base);
    }
    if (chunk.words > 0) {
      std::memmove(index.data() + words, chunk.index, chunk.words * sizeof(Offset));
    }
    words += chunk.words;
  }
  index.resize(words);
  return {std::move(index), output_bytes};
}

// Orders two words from byte `depth` on, both known to agree before it.
template <typename Offset>
struct WordLess {
  const unsigned char* arena;
  size_t depth;
  bool operator()(Offset x, Offset y) const {
    const size_t la = LengthOf(arena, x);
    const size_t lb = LengthOf(arena, y);
    const size_t common = std::min(la, lb);
    if (common > depth) {
      const int c =
          std::memcmp(BytesOf(arena, x) + depth, BytesOf(arena, y) + depth, common - depth);
      if (c != 0) return c < 0;
    }
    return la < lb;
  }
};

// The number of words of each key, a key being 0 for a word that ends before the byte looked at
// and the byte + 1 otherwise.
using KeyCounts = std::array<size_t, 257>;

// Fetches byte `depth` of every word into `keys` and counts the words of each key. The words lie
// anywhere in the arena: each one is asked for some way ahead, so the loop does not wait for
// memory word by word.
template <typename Offset>
void CountKeys(const unsigned char* arena, const Offset* words, uint16_t* keys, size_t n,
               size_t depth, size_t* count) {
  constexpr size_t kAhead = 16;
  std::fill(count, count + 257, 0);
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(arena + words[i + kAhead]);
    const size_t length = LengthOf(arena, words[i]);
    const uint16_t key =
        depth < length ? static_cast<uint16_t>(BytesOf(arena, words[i])[depth] + 1) : 0;
    keys[i] = key;
    ++count[key];
  }
}

// Most-significant-byte radix sort. Byte `depth` of every word is fetched once into `keys`, the
// words are distributed through `scratch`, and each bucket is sorted on the next byte; small
// buckets go to a comparison sort. `scratch` and `keys` have room for n entries; sorts of
// disjoint ranges may run at once.
template <typename Offset>
class RadixSorter {
 public:
  explicit RadixSorter(const unsigned char* arena) : arena_(arena) {}

  // Sorts the n words, which agree before byte `depth`, on the calling thread.
  void Sort(Offset* words, Offset* scratch, uint16_t* keys, size_t n, size_t depth) const {
    KeyCounts counts[1];
    size_t start[258];
    while (n > 1) {
      if (n < kSmallBucket) {
        std::sort(words, words + n, WordLess<Offset>{arena_, depth});
        return;
      }
      if (!Partition(words, scratch, keys, n, depth, 1, counts, start)) {
        if (start[1] == n) return;  // all ended: all equal
        ++depth;                    // all share this byte
        continue;
      }
      for (size_t k = 1; k < 257; ++k) {
        const size_t count = start[k + 1] - start[k];
        if (count > 1) {
          Sort(words + start[k], scratch + start[k], keys + start[k], count, depth + 1);
        }
      }
      return;
    }
  }

  // Distributes the n words on byte `depth`, so that bucket k (the words of key k) takes
  // [start[k], start[k + 1]); false, with nothing moved, when they all fall in one bucket. The
  // words are cut into `parts` slices that are counted and moved at once, slice i with
  // `counts[i]`. Bucket 0 holds the words that ended: they are equal and in their final place.
  bool Partition(Offset* words, Offset* scratch, uint16_t* keys, size_t n, size_t depth,
                 size_t parts, KeyCounts* counts, size_t* start) const {
    RunInParallel(parts, [&](size_t i) {
      const size_t begin = PartBegin(n, parts, i);
      CountKeys(arena_, words + begin, keys + begin, PartBegin(n, parts, i + 1) - begin, depth,
                counts[i].data());
    });
    // Within a bucket the words of each slice follow those of the slices before it: each
    // slice's counts become the places its next words go.
    size_t sum = 0;
    for (size_t k = 0; k < 257; ++k) {
      start[k] = sum;
      for (size_t i = 0; i < parts; ++i) {
        const size_t count = counts[i][k];
        counts[i][k] = sum;
        sum += count;
      }
    }
    start[257] = sum;
    if (start[keys[0] + 1] - start[keys[0]] == n) return false;
    RunInParallel(parts, [&](size_t i) {
      // In locals: the stores through `next` might otherwise change them, as far as the
      // compiler knows, and the bounds would be worked out again per word.
      size_t* const next = counts[i].data();
      const size_t end = PartBegin(n, parts, i + 1);
      for (size_t j = PartBegin(n, parts, i); j < end; ++j) scratch[next[keys[j]]++] = words[j];
    });
    RunInParallel(parts, [&](size_t i) {
      const size_t begin = PartBegin(n, parts, i);
      std::memcpy(words + begin, scratch + begin,
                  (PartBegin(n, parts, i + 1) - begin) * sizeof(Offset));
    });
    return true;
  }

 private:
  static constexpr size_t kSmallBucket = 48;
  const unsigned char* arena_;
};

// Sorts the index. With several workers, the first byte that tells the words apart splits them
// into buckets, all workers distributing the words at once; then the buckets are shared out, the
// largest first to the least loaded worker.
template <typename Offset>
void SortWordNodes(const Arena& arena, size_t workers, UninitVector<Offset>& index) {
  const size_t n = index.size();
  if (n < 2) return;
  const RadixSorter<Offset> sorter(reinterpret_cast<const unsigned char*>(arena.bytes.data()));
  UninitVector<Offset> scratch(n);
  UninitVector<uint16_t> keys(n);
  Offset* words = index.data();
  if (workers == 1) {
    sorter.Sort(words, scratch.data(), keys.data(), n, 0);
    return;
  }
  std::vector<KeyCounts> counts(workers);
  size_t start[258];
  size_t depth = 0;
  while (!sorter.Partition(words, scratch.data(), keys.data(), n, depth, workers, counts.data(),
                           start)) {
    if (start[1] == n) return;  // all ended: all equal
    ++depth;
  }
  const auto count = [&](size_t k) { return start[k + 1] - start[k]; };
  std::vector<size_t> buckets;
  for (size_t k = 1; k < 257; ++k) {
    if (count(k) > 1) buckets.push_back(k);
  }
  std::sort(buckets.begin(), buckets.end(),
            [&](size_t a, size_t b) { return count(a) > count(b); });
  std::vector<std::vector<size_t>> shares(workers);
  std::vector<size_t> load(workers);
  for (size_t k : buckets) {
    const auto w = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    shares[w].push_back(k);
    load[w] += count(k);
  }
  RunInParallel(workers, [&](size_t w) {
    for (size_t k : shares[w]) {
      sorter.Sort(words + start[k], scratch.data() + start[k], keys.data() + start[k], count(k),
                  depth + 1);
    }
  });
}

// `out` is open for replacing; it takes the output's place when it is closed.
template <typename Offset>
void WriteSortList(File& out, const Arena& arena, const UninitVector<Offset>& index,
                   int64_t output_bytes, const ProgressFn& on_progress) {
  out.WriteInBackground();  // the system copies one buffer while the next one fills
  // Lines are gathered in a small block of our own and handed to the file layer a block at a time.
  std::vector<char> block;
  block.reserve(kBlockSize + kSortWordCapacity + 2);
  const auto* data = reinterpret_cast<const unsigned char*>(arena.bytes.data());
  int64_t written = 0;
  for (size_t i = 0; i < index.size(); ++i) {
    if (i + 16 < index.size()) __builtin_prefetch(data + index[i + 16]);  // as in CountKeys
    const unsigned char* word = BytesOf(data, index[i]);
    block.insert(block.end(), word, word + LengthOf(data, index[i]));
    block.push_back('\r');
    block.push_back('\n');
    if (block.size() >= kBlockSize) {
      CheckInOut(out.Write(block.data(), block.size()));
      written += static_cast<int64_t>(block.size());
      block.clear();
      if (on_progress) on_progress(written, output_bytes);
    }
  }
  CheckInOut(out.Write(block.data(), block.size()));
  CheckInOut(out.Close());
}

template <typename Offset>
void RunSort(Arena& arena, File& output, size_t workers,
             const std::function<void(const char*)>& phase, const ProgressFn& on_progress) {
  WordIndex<Offset> index = CleanAllLines<Offset>(arena, WordListCodePage(), workers);
  phase(kPhaseSorting);
  SortWordNodes(arena, workers, index.words);
  phase(kPhaseWriting);
  WriteSortList(output, arena, index.words, index.output_bytes, on_progress);
}

}  // namespace

void SortWordList(const std::string& word_list, const std::string& output,
                  const SortPhaseFn& on_phase, const ProgressFn& on_progress,
                  const SortOptions& options) {
  const std::function<void(const char*)> phase = [&](const char* text) {
    if (on_phase) on_phase(text);
  };
  RefuseSameFile(word_list, output, "Ordlisten og den sorterte filen");
  phase(kPhaseReading);
  Arena arena;
  File out(kOutputBufferSize);
  {
    File input(0);
    CheckInOut(input.Open(word_list, File::Mode::kRead));
    // Made before the list is read, so that an output that cannot be written ends the run before
    // the work; the old output stays until the new one is complete.
    CheckInOut(out.Open(output, File::Mode::kReplace));
    ReadWholeList(input, options, arena, on_progress);
    CheckInOut(input.Close());
  }
  const size_t workers = WorkerCount(options, arena.size);
  // Case mapping can make a UTF-8 word at most half as long again, so below 2 GiB of input the
  // arena with its spill area stays below 4 GiB and 32-bit positions do.
  if (arena.size < (size_t{1} << 31)) {
    RunSort<uint32_t>(arena, out, workers, phase, on_progress);
  } else {
    RunSort<uint64_t>(arena, out, workers, phase, on_progress);
  }
  phase(kPhaseDone);
}

}  // namespace duduved
