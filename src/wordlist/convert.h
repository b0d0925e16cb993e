// The conversion of a word list into the corrected file (one cleaned word per line) and the
// record file (one 44-byte record per written word, see record.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "wordlist/record.h"

namespace duduved {

struct TConversionStats {
  int32_t NonEmptyLines = 0;  // lines read whose length is not 0
  int32_t WrittenWords = 0;   // words written = records written = Number of the last record
  int32_t LongestLine = 0;    // longest line in bytes as read, before the cut at "/"
  int32_t LongestWord = 0;    // longest cleaned word, before the 39-byte cut of the record
  int32_t RecordCount = 0;    // whole records in the record file when the run closed it
};

// The counters of the last run of this process (all 0 at start); the main window shows them.
extern TConversionStats ConversionStats;
// The cleaned word of the last non-empty line of the current run.
extern std::string PreviousWord;
// The one buffer every record of the process is built in; bytes behind a word keep what
// earlier, longer words left there.
extern RecordBytes RecordBuffer;

// Called with the cleaned word each time a run finds a word longer than every earlier one.
using LongestWordFn = std::function<void(const std::string& word)>;
// Called now and then during long work with the bytes done and the bytes in all.
using ProgressFn = std::function<void(int64_t done, int64_t total)>;

struct ConversionResult {
  bool began = false;  // the word list was opened and the corrected file created
  TConversionStats stats;
};

// Runs one conversion. Names that are one file (the word list and an output, or the two outputs)
// raise EInOutError (kErrorSameFile) before any file is touched. A word list that cannot be
// opened, or a corrected file that cannot be created, is shown in its "FEIL" box and the run does
// not begin (nothing is written, counters untouched). Any other file error raises EInOutError with
// the counters as far as they got; every file the run opened is closed by then. The outputs are
// replaced whole: each keeps its old content unless it was written to the end.
ConversionResult ConvertWordList(const std::string& word_list, const std::string& corrected_file,
                                 const std::string& record_file,
                                 const LongestWordFn& on_longest_word = {},
                                 const ProgressFn& on_progress = {});

// Raises EInOutError (kErrorSameFile) when `a` and `b` name one file (file_identity.h): "`pair`
// er samme fil: `a` og `b`", where `pair` says which two they are ("Ordlisten og korrigert fil").
void RefuseSameFile(const std::string& a, const std::string& b, const std::string& pair);

// Back to the state of a fresh process: counters 0, PreviousWord empty, RecordBuffer zeroed.
void ResetWordListState();

}  // namespace duduved
