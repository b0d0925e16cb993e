#include "wordlist/convert.h"

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/textfil.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/inout_error.h"
#include "wordlist/clean.h"
#include "wordlist/text_line.h"

namespace duduved {

TConversionStats ConversionStats;
std::string PreviousWord;
RecordBytes RecordBuffer{};

namespace {

constexpr size_t kInputBufferSize = size_t{1} << 20;
// Large output buffers: every hand-over to a writer thread wakes it, and a wake-up costs.
constexpr size_t kOutputBufferSize = size_t{1} << 20;

[[noreturn]] void ThrowCounterOverflow() {
  throw EInOutError(kErrorCounterOverflow, "Word list too large: a counter passed 2147483647");
}

// The counters are 32-bit in the design and in the record's Number: past that, stop cleanly.
inline void CountOne(int32_t& counter) {
  if (counter == std::numeric_limits<int32_t>::max()) ThrowCounterOverflow();
  ++counter;
}

inline void SetCount(int32_t& counter, size_t value) {
  if (value > static_cast<size_t>(std::numeric_limits<int32_t>::max())) ThrowCounterOverflow();
  counter = static_cast<int32_t>(value);
}

// Most lines of a word list are short: the common ones are cleaned, compared and copied 32 bytes
// at a time (SSE2), the rest byte by byte. Word buffers keep this many bytes of room behind a word.
constexpr size_t kWordSlack = 32;

#if defined(__SSE2__)
inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// The top bits of the 32 bytes in `lo`, `hi`: bit i for byte i.
inline uint32_t MaskOf(__m128i lo, __m128i hi) {
  const auto low = static_cast<uint32_t>(_mm_movemask_epi8(lo));
  const auto high = static_cast<uint32_t>(_mm_movemask_epi8(hi));
  return low | high << 16;
}

// Bit i is set where byte i of the 32 in `lo`, `hi` is `c`.
inline uint32_t Matches(__m128i lo, __m128i hi, char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  return MaskOf(_mm_cmpeq_epi8(lo, wanted), _mm_cmpeq_epi8(hi, wanted));
}

// The lowest `n` bits (n at most 32).
inline uint32_t LowBits(size_t n) { return n >= 32 ? ~uint32_t{0} : (uint32_t{1} << n) - 1; }

// 0xFF in bytes from `first` to `first` + `span`, as unsigned numbers.
inline __m128i InRange(__m128i v, unsigned char first, unsigned char span) {
  const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(first)));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(span))), offset);
}

// The Windows-1252 lower-casing of A-Z and of 0xC0-0xDE but 0xD7: every capital but the four
// between 0x8A and 0x9F, which are left to the table.
inline __m128i LowerMostCapitals(__m128i v) {
  const __m128i accented = _mm_andnot_si128(
      _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xD7))), InRange(v, 0xC0, 0xDE - 0xC0));
  const __m128i capital = _mm_or_si128(InRange(v, 'A', 'Z' - 'A'), accented);
  return _mm_add_epi8(v, _mm_and_si128(capital, _mm_set1_epi8(0x20)));
}

// kWordSlack bytes of 0xFF and as many of 0: from kWordSlack - n on, the mask of n bytes.
constexpr std::array<char, 2 * kWordSlack> kPrefixMask = [] {
  std::array<char, 2 * kWordSlack> mask{};
  for (size_t i = 0; i < kWordSlack; ++i) mask[i] = static_cast<char>(0xFF);
  return mask;
}();
#endif

// Whether the first `size` bytes at `a` and `b` are equal; both have kWordSlack bytes behind them.
inline bool SameBytes(const char* a, const char* b, size_t size) {
#if defined(__SSE2__)
  if (size <= kWordSlack) {
    const __m128i same_lo = _mm_cmpeq_epi8(Load(a), Load(b));
    const __m128i same_hi = _mm_cmpeq_epi8(Load(a + 16), Load(b + 16));
    return (~MaskOf(same_lo, same_hi) & LowBits(size)) == 0;
  }
#endif
  return std::memcmp(a, b, size) == 0;
}

// Puts the word of `size` bytes at `word` (with kWordSlack bytes behind it) and `number` into
// `record` as StoreWordRecord does.
inline void StoreRecord(RecordBytes& record, const char* word, size_t size, int32_t number) {
#if defined(__SSE2__)
  if (size <= kWordSlack) {
    uint8_t* const bytes = record.data() + 1;
    for (size_t half = 0; half < kWordSlack; half += 16) {
      const __m128i take = Load(kPrefixMask.data() + kWordSlack - size + half);
      const __m128i blend = _mm_or_si128(_mm_and_si128(take, Load(word + half)),
                                         _mm_andnot_si128(take, Load(bytes + half)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + half), blend);
    }
    record[0] = static_cast<uint8_t>(size);
    StoreRecordNumber(record, number);
    return;
  }
#endif
  StoreWordRecord(record, std::string_view(word, size), number);
}

// Takes a run's lines in order as cleaned words: counts them, drops the words that are not
// written and writes the others to both outputs. The counters, the previous word and the record
// buffer live here during the run and go to the process-wide ones at Publish.
class WordSink {
 public:
  WordSink(File& corrected, File& records, const LongestWordFn& on_longest_word)
      : corrected_(corrected), records_(records), on_longest_word_(on_longest_word) {
    record_ = RecordBuffer;
  }

  // Room for a word of `size` bytes and kWordSlack bytes behind it.
  char* WordSpace(size_t size) {
    // The two swap places at every word: both get the room.
    if (word_.size() < size + kWordSlack) {
      word_.resize(size + kWordSlack);
      previous_.resize(size + kWordSlack);
    }
    return word_.data();
  }

  // Where the next word goes: WordSpace() as last made.
  char* Word() { return word_.data(); }

  // A line as read, its line end and CRs removed.
  void TakeLine(std::string_view line, CodePage code_page) {
    if (code_page == CodePage::kCp1252) {
      TakeWord(CleanCp1252Word(line.data(), line.size(), WordSpace(line.size())), line.size());
      return;
    }
    CleanWord(line, code_page, utf8_word_);
    std::memcpy(WordSpace(utf8_word_.size()), utf8_word_.data(), utf8_word_.size());
    TakeWord(utf8_word_.size(), line.size());
  }

  // The cleaned word of `size` bytes now in WordSpace(), from a line of `line_size` bytes.
  void TakeWord(size_t size, size_t line_size) {
    if (line_size > static_cast<size_t>(stats_.LongestLine)) {
      SetCount(stats_.LongestLine, line_size);
    }
    // An empty line keeps the previous word.
    if (line_size == 0) return;
    CountOne(stats_.NonEmptyLines);
    char* const word = word_.data();
    if (size > static_cast<size_t>(stats_.LongestWord)) {
      SetCount(stats_.LongestWord, size);
      if (on_longest_word_) on_longest_word_(std::string(word, size));
    }
    // An entry that is empty (the line begins with "/") has nothing to write.
    const bool digit_initial = size > 0 && word[0] >= '1' && word[0] <= '9';
    const bool repeated = size == previous_size_ && SameBytes(word, previous_.data(), size);
    if (size > 0 && !digit_initial && !repeated) {
      word[size] = '\r';
      word[size + 1] = '\n';
      CheckInOut(size + 2 <= kWordSlack ? corrected_.WriteShort<kWordSlack>(word, size + 2)
                                        : corrected_.Write(word, size + 2));
      CountOne(stats_.WrittenWords);
      StoreRecord(record_, word, size, stats_.WrittenWords);
      CheckInOut(records_.Write(reinterpret_cast<const char*>(record_.data()), kRecordSize));
    }
    word_.swap(previous_);
    previous_size_ = size;
  }

  TConversionStats& Stats() { return stats_; }

  // Makes the run's counters, previous word and record buffer those of the process.
  void Publish() {
    ConversionStats = stats_;
    PreviousWord.assign(previous_.data(), previous_size_);
    RecordBuffer = record_;
  }

 private:
  File& corrected_;
  File& records_;
  const LongestWordFn& on_longest_word_;
  TConversionStats stats_;
  RecordBytes record_;
  // The word being taken and the one before, each with kWordSlack bytes of room behind it.
  std::string word_;
  std::string previous_;
  size_t previous_size_ = 0;
  std::string utf8_word_;
};

// Which bytes end the run of a word's bytes in a Windows-1252 line: "/", LF and CR.
constexpr std::array<bool, 256> kWordStop = [] {
  std::array<bool, 256> stop{};
  stop['/'] = stop['\n'] = stop['\r'] = true;
  return stop;
}();

// Cleans the line at `p`, which has an LF, byte by byte into `word`. Returns the byte after the
// LF; *size is the word's length, *line_size the line's without its CRs.
const unsigned char* CleanLineBytewise(const unsigned char* p, char* word, size_t* size,
                                       size_t* line_size) {
  const unsigned char* const lower = kCp1252Lower.data();
  const unsigned char* q = p;
  size_t n = 0;
  size_t crs = 0;
  unsigned char c;
  for (;;) {
    c = *q++;
    if (kWordStop[c]) {
      if (c != '\r') break;
      ++crs;
      continue;
    }
    word[n++] = static_cast<char>(lower[c]);
  }
  if (c == '/') {
    for (; *q != '\n'; ++q) crs += *q == '\r';
    ++q;
  }
  *size = n;
  *line_size = static_cast<size_t>(q - 1 - p) - crs;
  return q;
}

#if defined(__SSE2__)
// The same for a line that lies whole in the kWordSlack bytes at `p` (all readable) and has no CR
// inside its word; `word` has kWordSlack bytes of room. Returns nullptr for any other line.
inline const unsigned char* CleanShortLine(const unsigned char* p, char* word, size_t* size,
                                           size_t* line_size) {
  const __m128i lo = Load(p);
  const __m128i hi = Load(p + 16);
  const uint32_t lf = Matches(lo, hi, '\n');
  if (lf == 0) return nullptr;
  const int line_end = __builtin_ctz(lf);
  const uint32_t in_line = LowBits(static_cast<size_t>(line_end));
  const uint32_t slash = Matches(lo, hi, '/') & in_line;
  const int entry_end = slash != 0 ? __builtin_ctz(slash) : line_end;
  const uint32_t in_entry = LowBits(static_cast<size_t>(entry_end));
  const uint32_t cr = Matches(lo, hi, '\r') & in_line;
  // CRs in the entry must be its last bytes (as in a CR LF line end).
  const uint32_t cr_in_entry = cr & in_entry;
  const int word_end = cr_in_entry != 0 ? __builtin_ctz(cr_in_entry) : entry_end;
  const uint32_t in_word = LowBits(static_cast<size_t>(word_end));
  if (cr_in_entry != (in_entry & ~in_word)) return nullptr;
  if ((MaskOf(lo, hi) & in_word) != 0) {
    const uint32_t rare = MaskOf(InRange(lo, 0x8A, 0x9F - 0x8A), InRange(hi, 0x8A, 0x9F - 0x8A));
    if ((rare & in_word) != 0) return nullptr;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(word), LowerMostCapitals(lo));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(word + 16), LowerMostCapitals(hi));
  size_t crs = 0;
  for (uint32_t bits = cr; bits != 0; bits &= bits - 1) ++crs;
  *size = static_cast<size_t>(word_end);
  *line_size = static_cast<size_t>(line_end) - crs;
  return p + line_end + 1;
}
#endif

// Takes the Windows-1252 lines that lie whole in the input's buffer, cleaning each where it lies
// (no copy of the line, no second pass for its CRs), and consumes them. Returns true when a Ctrl-Z
// at the start of a line ended the input.
bool TakeBufferedCp1252Lines(File& input, WordSink& sink) {
  const char* const begin = input.ReadPtr();
  const auto* last_lf = static_cast<const char*>(memrchr(begin, '\n', input.Available()));
  if (last_lf == nullptr) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(begin);
  const auto* const end = reinterpret_cast<const unsigned char*>(last_lf + 1);
  sink.WordSpace(static_cast<size_t>(end - p));
  bool ended = false;
  while (p < end) {
    if (*p == kEndOfInput) {
      ended = true;
      break;
    }
    char* const word = sink.Word();
    size_t size = 0;
    size_t line_size = 0;
    const unsigned char* next = nullptr;
#if defined(__SSE2__)
    if (end - p >= static_cast<ptrdiff_t>(kWordSlack)) {
      next = CleanShortLine(p, word, &size, &line_size);
    }
#endif
    if (next == nullptr) next = CleanLineBytewise(p, word, &size, &line_size);
    p = next;
    sink.TakeWord(size, line_size);
  }
  input.Consume(static_cast<size_t>(reinterpret_cast<const char*>(p) - begin));
  return ended;
}

}  // namespace

void RefuseSameFile(const std::string& a, const std::string& b, const std::string& pair) {
  if (IsSameFile(IdentifyFile(a), IdentifyFile(b))) {
    throw EInOutError(kErrorSameFile, pair + " er samme fil: " + a + " og " + b);
  }
}

ConversionResult ConvertWordList(const std::string& word_list, const std::string& corrected_file,
                                 const std::string& record_file,
                                 const LongestWordFn& on_longest_word,
                                 const ProgressFn& on_progress) {
  RefuseSameFile(word_list, corrected_file, "Ordlisten og korrigert fil");
  RefuseSameFile(word_list, record_file, "Ordlisten og recordfilen");
  RefuseSameFile(corrected_file, record_file, "Korrigert fil og recordfilen");
  TextFile input(kInputBufferSize);
  if (OpenForReading(input, word_list) != 0) return {false, ConversionStats};

  ConversionStats = TConversionStats{};
  PreviousWord.clear();
  TextFile corrected(kOutputBufferSize);
  if (OpenForRewrite(corrected, corrected_file) != 0) {
    CloseTextFile(input);
    return {false, ConversionStats};
  }

  File records(kOutputBufferSize);
  CheckInOut(records.Open(record_file, File::Mode::kReplace));
  // The outputs are about four times the input's size: writing them is most of the run's work.
  corrected.WriteInBackground();
  records.WriteInBackground();

  const int64_t total_bytes = FileSize(word_list);
  const CodePage code_page = WordListCodePage();
  WordSink sink(corrected, records, on_longest_word);
  try {
    TextLineReader reader(input);
    std::string_view line;
    int64_t reported = -1;
    for (;;) {
      if (on_progress && input.BytesRead() != reported) {
        reported = input.BytesRead();
        on_progress(reported, total_bytes);
      }
      if (code_page == CodePage::kCp1252 && TakeBufferedCp1252Lines(input, sink)) break;
      // The line that runs past the buffer's end, the last one when it has no line end, or any
      // line of a UTF-8 list.
      if (!reader.ReadTextLine(line)) break;
      sink.TakeLine(line, code_page);
    }
    if (on_progress) on_progress(input.BytesRead(), total_bytes);

    CloseTextFile(input);
    // A write that fails while the buffer goes out is a write error, not a failing close. Both
    // outputs are written to the end before either takes the place of the old file.
    CheckInOut(corrected.Flush());
    int size_error = 0;
    const int64_t size = records.Size(&size_error);
    CheckInOut(size_error);
    SetCount(sink.Stats().RecordCount, static_cast<size_t>(RecordCountForSize(size)));
    CloseTextFile(corrected);
    CheckInOut(records.Close());
  } catch (...) {
    sink.Publish();
    throw;
  }
  sink.Publish();
  return {true, ConversionStats};
}

void ResetWordListState() {
  ConversionStats = TConversionStats{};
  PreviousWord.clear();
  RecordBuffer.fill(0);
}

}  // namespace duduved
