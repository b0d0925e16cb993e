#include "wordlist/text_line.h"

#include <algorithm>
#include <cstring>

#include "platform/inout_error.h"

namespace duduved {
namespace {

void Check(int code) {
  if (code != 0) throw EInOutError(code);
}

}  // namespace

bool TextLineReader::ReadTextLine(std::string& line) {
  line.clear();
  if (ended_) return false;
  if (file_.Available() == 0) {
    Check(file_.Refill());
    if (file_.Available() == 0) return ended_ = true, false;
  }
  if (*file_.ReadPtr() == '\x1a') return ended_ = true, false;

  for (;;) {
    const char* data = file_.ReadPtr();
    const size_t available = file_.Available();
    const auto* lf = static_cast<const char*>(std::memchr(data, '\n', available));
    if (lf != nullptr) {
      line.append(data, lf);
      file_.Consume(static_cast<size_t>(lf - data) + 1);
      break;
    }
    line.append(data, available);
    file_.Consume(available);
    Check(file_.Refill());
    if (file_.Available() == 0) break;  // the last line has no line end
  }
  // Every CR goes: the one before LF is part of the line end, any other is removed.
  if (std::memchr(line.data(), '\r', line.size()) != nullptr) {
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
  }
  return true;
}

bool TextLineReader::ReadTextLine(std::string_view& line) {
  const size_t available = file_.Available();
  if (!ended_ && available > 0 && *file_.ReadPtr() != '\x1a') {
    const char* data = file_.ReadPtr();
    const auto* lf = static_cast<const char*>(std::memchr(data, '\n', available));
    if (lf != nullptr) {
      const size_t length = static_cast<size_t>(lf - data);
      const void* cr = std::memchr(data, '\r', length);
      if (cr == nullptr || cr == lf - 1) {  // no CR, or just the one of a CR LF line end
        line = std::string_view(data, cr == nullptr ? length : length - 1);
        file_.Consume(length + 1);
        return true;
      }
    }
  }
  const bool more = ReadTextLine(scratch_);
  line = scratch_;
  return more;
}

void WriteTextLine(TextFile& file, std::string_view text) {
  Check(file.Write(text.data(), text.size()));
  Check(file.Write("\r\n", 2));
}

}  // namespace duduved
