// The 227 reply to "PASV", fed through the socket seam. Its text is the input (line ends taken
// out, so that it is one line). The port is read from the part between the first "(" and the
// first ")", or without both of them from the text after the last blank: cut at ",", the fifth
// and sixth pieces are its two bytes. When both are decimal integers from 0 to 255 the data
// connection goes to that port (port 0 is refused as an unusable address); otherwise the reply
// raises the conversion error and no data connection is opened.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_sockets.h"
#include "fuzz_support.h"
#include "net/exceptions.h"
#include "net/ftp.h"
#include "net/stream.h"
#include "reply_parsers.h"

namespace duduved::fuzz {
namespace {

constexpr char kData[] = "file contents";
constexpr int kErrorAddressNotAvailable = 10049;

// The port a 227 line names, or nothing when it names none.
std::optional<int> ExpectedPort(std::string_view line) {
  line = TrimBlanks(line);
  const size_t open = line.find('(');
  const size_t close = line.find(')');
  std::string_view inner;
  if (open != std::string_view::npos && close != std::string_view::npos) {
    if (close > open) inner = line.substr(open + 1, close - open - 1);
  } else {
    const size_t blank = line.rfind(' ');
    inner = blank == std::string_view::npos ? line : line.substr(blank + 1);
  }
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    const size_t comma = inner.find(',', start);
    pieces.push_back(inner.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (pieces.size() < 6) return std::nullopt;
  const auto high = DecimalInteger(pieces[4], 0, 255);
  const auto low = DecimalInteger(pieces[5], 0, 255);
  if (!high || !low) return std::nullopt;
  return static_cast<int>(*high * 256 + *low);
}

}  // namespace
}  // namespace duduved::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace duduved;
  using namespace duduved::fuzz;
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '\r' && data[i] != '\n') text += static_cast<char>(data[i]);
  }
  const std::string line = "227 " + text;
  FakeSockets sockets("220 ready\r\n" + line + "\r\n150 sending\r\n226 done\r\n", 4096, kData);
  TIdFTP ftp;
  ftp.SetHost("127.0.0.1");
  ftp.SetPassive(true);
  ftp.ConnectServer(false);

  const std::optional<int> expected = ExpectedPort(line);
  MemoryStream fetched;
  try {
    ftp.FetchFile("file", fetched);
    FUZZ_CHECK(expected.has_value() && *expected != 0);
    FUZZ_CHECK(sockets.DataPorts() == std::vector<uint16_t>{static_cast<uint16_t>(*expected)});
    FUZZ_CHECK(fetched.Data() == kData);
  } catch (const EConvertError&) {
    FUZZ_CHECK(!expected.has_value());
    FUZZ_CHECK(sockets.DataPorts().empty());
  } catch (const EIdSocketError& e) {
    FUZZ_CHECK(expected == 0);
    FUZZ_CHECK(e.SocketErrorCode() == kErrorAddressNotAvailable);
  }
  return 0;
}
