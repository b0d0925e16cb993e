// The program's text-line rules for reading word lists, and the line writer.
//
// A line ends at LF; a CR directly before the LF belongs to the line end, and a CR that is not
// followed by LF is removed from the line. A Ctrl-Z (0x1A) at the start of a line ends the input;
// elsewhere it is an ordinary byte. The last line needs no line end, and a line end at the very
// end of the file makes no extra empty line. Lines have no length limit.
//
// TextLineReader reads a file through its buffer; InMemoryLineReader reads an input held whole in
// memory by the same rules.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/textfil.h"

namespace duduved {

// The byte that ends the input where it starts a line.
inline constexpr char kEndOfInput = '\x1a';

// Removes the CRs from a line taken up to its LF, in place, and returns the new length: the CR of
// a CR LF line end and every other CR alike.
inline size_t RemoveCarriageReturns(char* line, size_t length) {
  auto* out = static_cast<char*>(std::memchr(line, '\r', length));
  if (out == nullptr) return length;
  for (const char* in = out + 1; in < line + length; ++in) {
    if (*in != '\r') *out++ = *in;
  }
  return static_cast<size_t>(out - line);
}

class TextLineReader {
 public:
  // `file` is open for reading and must outlive the reader.
  explicit TextLineReader(TextFile& file) : file_(file) {}

  // The next line without its line end in `line`; false at the end of the input.
  // A read error raises EInOutError.
  bool ReadTextLine(std::string& line);

  // The same, as a view that stays valid until the next call: a line that lies whole in the
  // file's buffer is not copied.
  bool ReadTextLine(std::string_view& line);

 private:
  TextFile& file_;
  bool ended_ = false;
  std::string scratch_;
};

// Where an input held whole in `bytes` ends: at the first Ctrl-Z that starts a line, or at the
// end of `bytes`.
size_t TextInputEnd(std::string_view bytes);

// Reads the lines of [begin, end), bytes in memory that the reader may rewrite: a line's CRs are
// removed in place. `begin` is the start of a line, and `end` is the end of the input
// (TextInputEnd) or lies just after a line end, so that parts of one input can be read at once.
class InMemoryLineReader {
 public:
  InMemoryLineReader(char* begin, char* end) : next_(begin), end_(end) {}

  // The next line without its line end: `length` bytes at `line`, inside [begin, end); false
  // when the bytes are used up.
  bool ReadTextLine(char*& line, size_t& length) {
    if (next_ == end_) return false;
    auto* lf = static_cast<char*>(std::memchr(next_, '\n', static_cast<size_t>(end_ - next_)));
    char* const line_end = lf != nullptr ? lf : end_;
    line = next_;
    length = RemoveCarriageReturns(next_, static_cast<size_t>(line_end - next_));
    next_ = lf != nullptr ? lf + 1 : end_;
    return true;
  }

  // Where the next line starts; all bytes before it are read and free to be overwritten.
  char* Next() const { return next_; }

 private:
  char* next_;
  char* const end_;
};

// Writes the text's bytes and CR LF; a write error raises EInOutError.
void WriteTextLine(TextFile& file, std::string_view text);

}  // namespace duduved
