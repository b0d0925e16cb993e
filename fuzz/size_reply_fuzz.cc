// The reply to "SIZE", fed through the socket seam; the input is the server's reply (one line or
// several). A reply whose code is not 213 gives -1. Otherwise the reply's lines, each followed by
// CR LF, are joined and trimmed, everything up to and including the first blank goes, and the rest
// read as a signed 32-bit decimal integer is the size; text that is no such integer gives -1. A
// reply that never ends raises one of the network layer's exceptions.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fake_sockets.h"
#include "fuzz_support.h"
#include "net/exceptions.h"
#include "net/ftp.h"
#include "reply_parsers.h"

namespace duduved::fuzz {
namespace {

int64_t ExpectedSize(const TIdFTP& ftp) {
  if (ftp.ReplyCode() != 213) return -1;
  std::string joined;
  for (const std::string& line : ftp.ReplyLines()) joined += line + "\r\n";
  const std::string_view text = TrimBlanks(joined);
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return -1;
  return DecimalInteger(text.substr(blank + 1), std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max())
      .value_or(-1);
}

}  // namespace
}  // namespace duduved::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace duduved;
  using namespace duduved::fuzz;
  FakeSockets sockets("220 ready\r\n" + std::string(reinterpret_cast<const char*>(data), size),
                      4096);
  TIdFTP ftp;
  ftp.SetHost("127.0.0.1");
  ftp.ConnectServer(false);
  try {
    const int32_t file_size = ftp.RemoteFileSize("file");
    FUZZ_CHECK(file_size == ExpectedSize(ftp));
  } catch (const EIdException&) {
    // The reply did not end before the server closed, or a line was too long.
  }
  return 0;
}
