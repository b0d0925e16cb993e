// The program's text-line rules for reading word lists, and the line writer.
//
// A line ends at LF; a CR directly before the LF belongs to the line end, and a CR that is not
// followed by LF is removed from the line. A Ctrl-Z (0x1A) at the start of a line ends the input;
// elsewhere it is an ordinary byte. The last line needs no line end, and a line end at the very
// end of the file makes no extra empty line. Lines have no length limit.
#pragma once

#include <string>
#include <string_view>

#include "frame/textfil.h"

namespace duduved {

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

// Writes the text's bytes and CR LF; a write error raises EInOutError.
void WriteTextLine(TextFile& file, std::string_view text);

}  // namespace duduved
