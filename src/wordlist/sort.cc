#include "wordlist/sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "frame/textfil.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/inout_error.h"

namespace duduved {
namespace {

// The output is gathered in blocks that stay in the cache and goes out through a buffer of a few
// blocks, which a writer thread hands to the system while the next one fills.
constexpr size_t kBlockSize = size_t{64} << 10;
constexpr size_t kOutputBufferSize = 4 * kBlockSize;
// Lists smaller than this are read and sorted on one thread.
constexpr size_t kParallelFrom = 1 << 20;
constexpr unsigned char kCtrlZ = 0x1A;
// The list is read in pieces of this size, so that progress can be told.
constexpr size_t kReadPiece = size_t{8} << 20;

void Check(int code) {
  if (code != 0) throw EInOutError(code);
}

// The words of a run live in one arena: the word list's own bytes, read whole, with every line
// rewritten in place into its cleaned word followed by one length byte. A word is named by the
// position of its length byte. With the length behind the word, a word is never longer than the
// line it was made of, so the rewriting never overtakes the reading. A UTF-8 word that grows
// when lower-cased and has no room goes to a spill area appended behind the list's bytes.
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

struct Arena {
  std::vector<unsigned char, NoInitAllocator<unsigned char>> bytes;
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

size_t WorkerCount(size_t bytes) {
  return bytes >= kParallelFrom && std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

// Reads the whole word list into the arena and fixes the end of the input: the end of the file or
// a Ctrl-Z at the start of a line.
void ReadWholeList(File& input, Arena& arena, const ProgressFn& on_progress) {
  const auto size = static_cast<size_t>(std::max<int64_t>(FileSize(input.Name()), 0));
  // One byte behind the list is kept free: the last word may need it (see CleanChunk).
  arena.bytes.resize(size + 1);
  char* bytes = reinterpret_cast<char*>(arena.bytes.data());
  // A large list is read in two halves at once: the copying and the page faults of the fresh
  // arena are shared by both cores.
  size_t have = 0;
  if (WorkerCount(size) > 1) {
    const size_t half[3] = {0, size / 2, size};
    size_t got[2] = {0, 0};
    RunInParallel(2, [&](size_t w) {
      Check(input.ReadAt(bytes + half[w], half[w + 1] - half[w], static_cast<int64_t>(half[w]),
                         &got[w]));
    });
    have = got[0] < half[1] ? got[0] : half[1] + got[1];  // a file that shrank ends early
    if (on_progress) on_progress(static_cast<int64_t>(have), static_cast<int64_t>(size));
  }
  for (;;) {
    size_t got = 0;
    const size_t wanted = std::min(arena.bytes.size() - 1 - have, kReadPiece);
    Check(input.ReadAt(bytes + have, wanted, static_cast<int64_t>(have), &got));
    have += got;
    if (on_progress) on_progress(static_cast<int64_t>(have), static_cast<int64_t>(size));
    if (got == wanted && have < arena.bytes.size() - 1) continue;
    if (have < arena.bytes.size() - 1) break;
    // Full: the file may have grown since its size was taken.
    char probe[1 << 16];
    Check(input.ReadAt(probe, sizeof probe, static_cast<int64_t>(have), &got));
    if (got == 0) break;
    arena.bytes.resize(arena.bytes.size() + std::max(arena.bytes.size() / 2, sizeof probe));
    bytes = reinterpret_cast<char*>(arena.bytes.data());
    std::memcpy(bytes + have, probe, got);
    have += got;
  }
  arena.bytes.resize(have + 1);
  const unsigned char* data = arena.bytes.data();
  size_t end = have;
  for (size_t pos = 0; pos < have;) {
    const void* z = std::memchr(data + pos, kCtrlZ, have - pos);
    if (z == nullptr) break;
    const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(z) - data);
    if (at == 0 || data[at - 1] == '\n') {
      end = at;
      break;
    }
    pos = at + 1;
  }
  arena.size = end;
  // What follows the end of the input is never used; spilled words go right behind it.
  arena.bytes.resize(end + 1);
}

// One part of the list, ending after a line end (or at the end of the input).
template <typename Offset>
struct Chunk {
  size_t begin = 0;
  size_t end = 0;
  size_t lines = 0;
  Offset* index = nullptr;  // room for `lines` words
  size_t words = 0;
  std::vector<unsigned char> spill;
  std::vector<size_t> spilled;  // which of this chunk's words live in the spill area
  size_t output_bytes = 0;      // the chunk's words with their line ends
};

size_t CountLines(const unsigned char* data, size_t begin, size_t end) {
  const auto lf = static_cast<size_t>(std::count(data + begin, data + end, '\n'));
  return lf + ((end > begin && data[end - 1] != '\n') ? 1 : 0);
}

// The Windows-1252 form in one pass over each entry, everything the loop needs kept in locals:
// the bytes it writes may alias anything, so fields of `chunk` would be read again per byte.
template <typename Offset>
void CleanChunkCp1252(unsigned char* data, Chunk<Offset>& chunk) {
  const unsigned char* const lower = kCp1252Lower.data();
  Offset* const index = chunk.index;
  const size_t end = chunk.end;
  size_t words = 0;
  size_t output_bytes = 0;
  size_t w = chunk.begin;
  size_t p = chunk.begin;
  while (p < end) {
    // The entry, lower-cased and without its CRs, goes to w; reading stays ahead of writing.
    size_t length = 0;
    for (; p < end; ++p) {
      const unsigned char c = data[p];
      if (c == '\n' || c == '/') break;
      if (c != '\r' && length < kSortWordCapacity) data[w + length++] = lower[c];
    }
    if (p < end && data[p] == '/') {
      const void* lf = std::memchr(data + p, '\n', end - p);
      p = lf != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - data) : end;
    }
    ++p;  // past the line end
    if (length > 0) {
      data[w + length] = static_cast<unsigned char>(length);
      index[words++] = static_cast<Offset>(w + length);
      output_bytes += length + 2;
      w += length + 1;
    }
  }
  chunk.words = words;
  chunk.output_bytes = output_bytes;
}

// The UTF-8 form: a word may grow when lower-cased, and one without room goes to the spill area.
template <typename Offset>
void CleanChunkUtf8(unsigned char* data, Chunk<Offset>& chunk) {
  size_t w = chunk.begin;
  size_t p = chunk.begin;
  std::string word;
  while (p < chunk.end) {
    const auto* lf = static_cast<const unsigned char*>(std::memchr(data + p, '\n', chunk.end - p));
    const size_t line_end = lf != nullptr ? static_cast<size_t>(lf - data) : chunk.end;
    const size_t next = lf != nullptr ? line_end + 1 : chunk.end;
    const void* slash = std::memchr(data + p, '/', line_end - p);
    const size_t entry_end =
        slash != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(slash) - data)
                         : line_end;
    word.assign(reinterpret_cast<const char*>(data + p), entry_end - p);
    word.erase(std::remove(word.begin(), word.end(), '\r'), word.end());
    LowerInPlace(word, CodePage::kUtf8);
    const size_t length = std::min(word.size(), kSortWordCapacity);
    if (length > 0) {
      chunk.output_bytes += length + 2;
      // The last line of the list may use the one byte the arena has behind the list.
      const size_t room_end = lf != nullptr ? next : chunk.end + 1;
      if (w + length + 1 <= room_end) {
        std::memcpy(data + w, word.data(), length);
        data[w + length] = static_cast<unsigned char>(length);
        chunk.index[chunk.words++] = static_cast<Offset>(w + length);
        w += length + 1;
      } else {
        chunk.spill.insert(chunk.spill.end(), word.begin(),
                           word.begin() + static_cast<ptrdiff_t>(length));
        chunk.spill.push_back(static_cast<unsigned char>(length));
        chunk.spilled.push_back(chunk.words);
        chunk.index[chunk.words++] = static_cast<Offset>(chunk.spill.size() - 1);
      }
    }
    p = next;
  }
}

// Rewrites the chunk's lines into words and lists them in `chunk.index`.
template <typename Offset>
void CleanChunk(unsigned char* data, CodePage code_page, Chunk<Offset>& chunk) {
  if (code_page == CodePage::kCp1252) {
    CleanChunkCp1252(data, chunk);
  } else {
    CleanChunkUtf8(data, chunk);
  }
}

// The words of the list, in list order, and the size of the sorted output.
template <typename T>
using UninitVector = std::vector<T, NoInitAllocator<T>>;

template <typename Offset>
struct WordIndex {
  UninitVector<Offset> words;
  int64_t output_bytes = 0;
};

template <typename Offset>
WordIndex<Offset> CleanAllLines(Arena& arena, CodePage code_page) {
  unsigned char* data = arena.bytes.data();
  std::vector<Chunk<Offset>> chunks(WorkerCount(arena.size));
  size_t begin = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    size_t end = arena.size;
    if (i + 1 < chunks.size()) {
      const size_t middle = begin + (arena.size - begin) / (chunks.size() - i);
      const void* lf = std::memchr(data + middle, '\n', arena.size - middle);
      end = lf != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - data) + 1
                          : arena.size;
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
  RunInParallel(chunks.size(), [&](size_t i) { CleanChunk(data, code_page, chunks[i]); });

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

// Fetches byte `depth` of every word into `keys` (0 for a word that ends before it, byte + 1
// otherwise) and counts the words of each key. The words lie anywhere in the arena: each one is
// asked for some way ahead, so the loop does not wait for memory word by word.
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

// Most-significant-byte radix sort. Byte `depth` of every word is fetched once into `keys`
// (0 for a word that ends before it, byte + 1 otherwise), the words are distributed through
// `scratch`, and each bucket is sorted on the next byte; small buckets go to a comparison sort.
// `scratch` and `keys` have room for n entries; sorts of disjoint ranges may run at once.
template <typename Offset>
class RadixSorter {
 public:
  explicit RadixSorter(const unsigned char* arena) : arena_(arena) {}

  void Sort(Offset* words, Offset* scratch, uint16_t* keys, size_t n, size_t depth) const {
    size_t count[257];
    size_t start[257];
    while (n > 1) {
      if (n < kSmallBucket) {
        std::sort(words, words + n, WordLess<Offset>{arena_, depth});
        return;
      }
      if (!Partition(words, scratch, keys, n, depth, count, start)) {
        if (count[0] == n) return;  // all equal
        ++depth;                    // all share this byte
        continue;
      }
      for (size_t k = 1; k < 257; ++k) {
        if (count[k] > 1) {
          Sort(words + start[k], scratch + start[k], keys + start[k], count[k], depth + 1);
        }
      }
      return;
    }
  }

  // Distributes the words on byte `depth`; false (nothing moved) when they all fall in one
  // bucket. Bucket 0 holds the words that ended: they are equal and in their final place.
  bool Partition(Offset* words, Offset* scratch, uint16_t* keys, size_t n, size_t depth,
                 size_t* count, size_t* start) const {
    CountKeys(arena_, words, keys, n, depth, count);
    if (count[keys[0]] == n) return false;
    size_t next[257];
    size_t sum = 0;
    for (size_t k = 0; k < 257; ++k) {
      start[k] = next[k] = sum;
      sum += count[k];
    }
    for (size_t i = 0; i < n; ++i) scratch[next[keys[i]]++] = words[i];
    std::memcpy(words, scratch, n * sizeof(Offset));
    return true;
  }

 private:
  static constexpr size_t kSmallBucket = 48;
  const unsigned char* arena_;
};

// Sorts the index. With two workers, the first byte that tells the words apart splits them into
// buckets, each worker distributing half of the words; then the buckets are shared out, the
// largest first to the least loaded worker.
template <typename Offset>
void SortWordNodes(const Arena& arena, UninitVector<Offset>& index) {
  const size_t n = index.size();
  if (n < 2) return;
  const unsigned char* data = arena.bytes.data();
  const RadixSorter<Offset> sorter(data);
  UninitVector<Offset> scratch(n);
  UninitVector<uint16_t> keys(n);
  Offset* words = index.data();
  if (WorkerCount(arena.size) == 1) {
    sorter.Sort(words, scratch.data(), keys.data(), n, 0);
    return;
  }
  constexpr size_t kWorkers = 2;
  const size_t half[kWorkers + 1] = {0, n / 2, n};
  size_t count[kWorkers][257];
  size_t depth = 0;
  size_t total[257];
  for (;; ++depth) {
    RunInParallel(kWorkers, [&](size_t w) {
      CountKeys(data, words + half[w], keys.data() + half[w], half[w + 1] - half[w], depth,
                count[w]);
    });
    for (size_t k = 0; k < 257; ++k) total[k] = count[0][k] + count[1][k];
    if (total[keys[0]] < n) break;
    if (total[0] == n) return;  // all equal
  }
  size_t start[257];
  size_t next[kWorkers][257];
  size_t sum = 0;
  for (size_t k = 0; k < 257; ++k) {
    start[k] = sum;
    next[0][k] = sum;
    next[1][k] = sum + count[0][k];
    sum += total[k];
  }
  RunInParallel(kWorkers, [&](size_t w) {
    for (size_t i = half[w]; i < half[w + 1]; ++i) scratch[next[w][keys[i]]++] = words[i];
  });
  RunInParallel(kWorkers, [&](size_t w) {
    std::memcpy(words + half[w], scratch.data() + half[w],
                (half[w + 1] - half[w]) * sizeof(Offset));
  });

  std::vector<size_t> buckets;
  for (size_t k = 1; k < 257; ++k) {
    if (total[k] > 1) buckets.push_back(k);
  }
  std::sort(buckets.begin(), buckets.end(),
            [&](size_t a, size_t b) { return total[a] > total[b]; });
  std::vector<size_t> shares[kWorkers];
  size_t load[kWorkers] = {0, 0};
  for (size_t k : buckets) {
    const size_t w = load[0] <= load[1] ? 0 : 1;
    shares[w].push_back(k);
    load[w] += total[k];
  }
  RunInParallel(kWorkers, [&](size_t w) {
    for (size_t k : shares[w]) {
      sorter.Sort(words + start[k], scratch.data() + start[k], keys.data() + start[k], total[k],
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
  const unsigned char* data = arena.bytes.data();
  int64_t written = 0;
  for (size_t i = 0; i < index.size(); ++i) {
    if (i + 16 < index.size()) __builtin_prefetch(data + index[i + 16]);  // as in CountKeys
    const unsigned char* word = BytesOf(data, index[i]);
    block.insert(block.end(), word, word + LengthOf(data, index[i]));
    block.push_back('\r');
    block.push_back('\n');
    if (block.size() >= kBlockSize) {
      Check(out.Write(block.data(), block.size()));
      written += static_cast<int64_t>(block.size());
      block.clear();
      if (on_progress) on_progress(written, output_bytes);
    }
  }
  Check(out.Write(block.data(), block.size()));
  Check(out.Close());
}

template <typename Offset>
void RunSort(Arena& arena, File& output, const std::function<void(const char*)>& phase,
             const ProgressFn& on_progress) {
  WordIndex<Offset> index = CleanAllLines<Offset>(arena, WordListCodePage());
  phase(kPhaseSorting);
  SortWordNodes(arena, index.words);
  phase(kPhaseWriting);
  WriteSortList(output, arena, index.words, index.output_bytes, on_progress);
}

}  // namespace

void SortWordList(const std::string& word_list, const std::string& output,
                  const SortPhaseFn& on_phase, const ProgressFn& on_progress) {
  const std::function<void(const char*)> phase = [&](const char* text) {
    if (on_phase) on_phase(text);
  };
  RefuseSameFile(word_list, output, "Ordlisten og den sorterte filen");
  phase(kPhaseReading);
  Arena arena;
  File out(kOutputBufferSize);
  {
    File input(0);
    Check(input.Open(word_list, File::Mode::kRead));
    // Made before the list is read, so that an output that cannot be written ends the run before
    // the work; the old output stays until the new one is complete.
    Check(out.Open(output, File::Mode::kReplace));
    ReadWholeList(input, arena, on_progress);
    Check(input.Close());
  }
  // Case mapping can make a UTF-8 word at most half as long again, so below 2 GiB of input the
  // arena with its spill area stays below 4 GiB and 32-bit positions do.
  if (arena.size < (size_t{1} << 31)) {
    RunSort<uint32_t>(arena, out, phase, on_progress);
  } else {
    RunSort<uint64_t>(arena, out, phase, on_progress);
  }
  phase(kPhaseDone);
}

}  // namespace duduved
