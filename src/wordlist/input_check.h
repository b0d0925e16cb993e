// A quick look at a word list before a run: whether its bytes fit the chosen code page and
// whether it is text at all. Only a sample is read (the first MiB and a few blocks spread over
// the rest), so the look costs no noticeable time on a list of any size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace duduved {

// Counts over the bytes looked at.
struct InputSample {
  int64_t bytes = 0;
  int64_t non_ascii = 0;      // bytes 0x80 to 0xFF
  int64_t in_utf8_forms = 0;  // non-ASCII bytes that belong to well-formed UTF-8 sequences
  int64_t nul = 0;            // NUL bytes
};

// Adds the counts of one block of a file. Where the block does not start at the file's start,
// continuation bytes at its front belong to a sequence before it and are skipped; where it does
// not end at the file's end, a sequence cut off at its back is not counted.
void CountSampleBytes(std::string_view block, bool starts_file, bool ends_file,
                      InputSample* sample);

// Reads the sample of the regular file `name` and counts it. Returns 0 or the file error number.
int SampleWordList(const std::string& name, InputSample* sample);

enum class InputConcern {
  kHoldsNul,   // NUL bytes: probably not a word list (or UTF-16)
  kLooksUtf8,  // Windows-1252 chosen, but most non-ASCII bytes form UTF-8 sequences
  kNotUtf8,    // UTF-8 chosen, but some bytes are not UTF-8
};

// What the sample says against reading the list in `code_page`, the gravest first.
std::vector<InputConcern> JudgeSample(const InputSample& sample, CodePage code_page);

}  // namespace duduved
