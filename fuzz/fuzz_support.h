// Helpers shared by the fuzz targets: a findings check that stops the run, a scratch folder for
// targets that need real files, and the word-list reading rules written out plainly, as the
// oracle the fast readers are compared with.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/filesystem.h"

namespace duduved::fuzz {

// A broken property is a finding: say which and abort, so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

// A folder of this process for the files a target writes; removed with its files at exit.
class ScratchFolder {
 public:
  static const ScratchFolder& Get() {
    static const ScratchFolder folder;
    return folder;
  }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  ScratchFolder() {
    // Outputs are synced when replaced: in memory that costs nothing, on a disk most of the run.
    const char* base = std::getenv("TMPDIR");
    std::string folder = base != nullptr && *base != '\0' ? base : "/tmp";
    if (base == nullptr && FolderExists("/dev/shm")) folder = "/dev/shm";
    std::string pattern = folder + "/duduved-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  std::string path_;
};

inline void WriteFileOrDie(const std::string& name, std::string_view bytes) {
  FUZZ_CHECK(ReplaceFileWhole(name, std::string(bytes), 0600) == 0);
}

inline std::string ReadFileOrDie(const std::string& name) {
  std::string bytes;
  FUZZ_CHECK(ReadWholeFile(name, &bytes) == 0);
  return bytes;
}

// Leading and trailing bytes up to 0x20 removed.
inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// The lines of a word list: the input ends at the end or at a Ctrl-Z that starts a line; a line
// ends at LF; every CR is dropped (the one before LF ends the line, any other is removed); a
// line end at the very end makes no empty line after it.
inline std::vector<std::string> ReferenceLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size() && bytes[pos] != '\x1a') {
    const size_t lf = bytes.find('\n', pos);
    const size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    std::string line;
    for (size_t i = pos; i < end; ++i) {
      if (bytes[i] != '\r') line += bytes[i];
    }
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

// The word of a line: the entry before the first "/", lower-cased in the code page.
inline std::string ReferenceWord(const std::string& line, CodePage code_page) {
  std::string word = line.substr(0, line.find('/'));
  LowerInPlace(word, code_page);
  return word;
}

// The lines of an output text file whose every line ends with CR LF; aborts on anything else.
inline std::vector<std::string> CrLfLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    FUZZ_CHECK(end != std::string_view::npos);
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// The first byte of the input picks the code page (its lowest bit); the rest is the text.
inline CodePage CodePageOfFlags(unsigned char flags) {
  return (flags & 1) != 0 ? CodePage::kUtf8 : CodePage::kCp1252;
}

}  // namespace duduved::fuzz
