#include "wordlist/convert.h"

#include <limits>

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
// Output buffers small enough to stay in the cache while the writer thread hands them on.
constexpr size_t kOutputBufferSize = size_t{128} << 10;
constexpr int64_t kProgressEveryLines = 1 << 16;

// The counters are 32-bit in the design and in the record's Number: past that, stop cleanly.
int32_t CheckedCount(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) {
    throw EInOutError(kErrorCounterOverflow, "Word list too large: a counter passed 2147483647");
  }
  return static_cast<int32_t>(value);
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
  TConversionStats& stats = ConversionStats;
  TextLineReader reader(input);
  std::string_view line;
  std::string word;
  int64_t lines_read = 0;
  while (reader.ReadTextLine(line)) {
    if (on_progress && ++lines_read % kProgressEveryLines == 0) {
      on_progress(input.BytesRead(), total_bytes);
    }
    if (static_cast<int64_t>(line.size()) > stats.LongestLine) {
      stats.LongestLine = CheckedCount(static_cast<int64_t>(line.size()));
    }
    if (line.empty()) continue;
    stats.NonEmptyLines = CheckedCount(int64_t{stats.NonEmptyLines} + 1);

    CleanWord(line, code_page, word);
    if (static_cast<int64_t>(word.size()) > stats.LongestWord) {
      stats.LongestWord = CheckedCount(static_cast<int64_t>(word.size()));
      if (on_longest_word) on_longest_word(word);
    }
    // An entry that is empty (the line begins with "/") has nothing to write.
    const bool digit_initial = !word.empty() && word[0] >= '1' && word[0] <= '9';
    if (!word.empty() && !digit_initial && word != PreviousWord) {
      WriteTextLine(corrected, word);
      stats.WrittenWords = CheckedCount(int64_t{stats.WrittenWords} + 1);
      StoreWordRecord(RecordBuffer, word, stats.WrittenWords);
      CheckInOut(records.Write(reinterpret_cast<const char*>(RecordBuffer.data()), kRecordSize));
    }
    PreviousWord.swap(word);
  }
  if (on_progress) on_progress(input.BytesRead(), total_bytes);

  CloseTextFile(input);
  // A write that fails while the buffer goes out is a write error, not a failing close. Both
  // outputs are written to the end before either takes the place of the old file.
  CheckInOut(corrected.Flush());
  int size_error = 0;
  const int64_t size = records.Size(&size_error);
  CheckInOut(size_error);
  stats.RecordCount = CheckedCount(RecordCountForSize(size));
  CloseTextFile(corrected);
  CheckInOut(records.Close());
  return {true, stats};
}

void ResetWordListState() {
  ConversionStats = TConversionStats{};
  PreviousWord.clear();
  RecordBuffer.fill(0);
}

}  // namespace duduved
