// The sorted copy of a word list: every non-empty cleaned line (the entry before "/", lower-cased,
// cut to 255 bytes), duplicates and digit-initial words kept, in byte-value order, one per line
// with CR LF.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "wordlist/convert.h"

namespace duduved {

// Called with "Leser inn fil ...", "Sorterer ...", "Skriver til fil ..." and "Ferdig.".
using SortPhaseFn = std::function<void(const std::string& text)>;

inline constexpr char kPhaseReading[] = "Leser inn fil ...";
inline constexpr char kPhaseSorting[] = "Sorterer ...";
inline constexpr char kPhaseWriting[] = "Skriver til fil ...";
inline constexpr char kPhaseDone[] = "Ferdig.";

// The longest word the sorted copy keeps.
inline constexpr size_t kSortWordCapacity = 255;

// The processors the system reports, at least 1 and at most 2.
unsigned DefaultSortWorkers();

// How the work on a large list is shared among threads; the output is the same for every choice.
struct SortOptions {
  // Threads that read, clean and sort a list of at least `parallel_from` bytes. A smaller list,
  // or a count of 0 or 1, is done on the calling thread alone.
  unsigned workers = DefaultSortWorkers();
  size_t parallel_from = size_t{1} << 20;
};

// Reads `word_list` whole, sorts it and writes it to `output`, replacing that file whole. Names
// that are one file raise EInOutError (kErrorSameFile) before any file is touched; an output that
// cannot be made ends the run before the list is read. Any file error raises EInOutError; the
// output then keeps its old content.
// `on_progress` counts the bytes read while reading and the bytes written while writing.
void SortWordList(const std::string& word_list, const std::string& output,
                  const SortPhaseFn& on_phase = {}, const ProgressFn& on_progress = {},
                  const SortOptions& options = {});

}  // namespace duduved
