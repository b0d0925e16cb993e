// The FTP client's reply reading, fed through the socket seam: the input is everything the server
// says on the control connection, cut into receives of a chosen size. The client logs in, asks for
// a size, fetches and stores a file, as far as the replies let it. Properties: a failure is one of
// the network layer's exceptions (or the conversion error of a bad passive reply) and never
// anything else; every reply it took consists of non-empty trimmed lines without a line end and
// no longer than the line limit, and one of several lines begins with a code and "-"; the client
// sends nothing but its command lines; a fetch that succeeds holds what the data connection gave.
//
// Input: one byte of flags (the lowest bit: passive; the rest: the receive size, 1 to 128), then
// the server's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fake_sockets.h"
#include "fuzz_support.h"
#include "net/exceptions.h"
#include "net/ftp.h"
#include "net/stream.h"

namespace duduved::fuzz {
namespace {

constexpr char kFileContents[] = "file contents";

bool IsTrimmed(const std::string& line) {
  return !line.empty() && static_cast<unsigned char>(line.front()) > ' ' &&
         static_cast<unsigned char>(line.back()) > ' ';
}

void CheckReply(const TIdFTP& ftp) {
  const auto& lines = ftp.ReplyLines();
  for (const std::string& line : lines) {
    FUZZ_CHECK(IsTrimmed(line));
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(line.size() <= TIdTCPConnection::kMaxLineLength);
  }
  if (lines.size() > 1) FUZZ_CHECK(lines.front().size() > 3 && lines.front()[3] == '-');
}

// Runs one step; false when it failed in one of the expected ways.
template <typename Step>
bool Run(TIdFTP& ftp, const Step& step) {
  try {
    step();
  } catch (const EIdException&) {
    CheckReply(ftp);
    return false;
  } catch (const EConvertError&) {
    return false;
  }
  CheckReply(ftp);
  return true;
}

// Every line sent is a command: printable up to its CR LF.
void CheckSent(const std::string& sent) {
  size_t pos = 0;
  while (pos < sent.size()) {
    const size_t end = sent.find("\r\n", pos);
    FUZZ_CHECK(end != std::string::npos);
    for (size_t i = pos; i < end; ++i) {
      FUZZ_CHECK(sent[i] != '\r' && sent[i] != '\n' && sent[i] != '\0');
    }
    pos = end + 2;
  }
}

}  // namespace
}  // namespace duduved::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace duduved;
  using namespace duduved::fuzz;
  if (size < 1) return 0;
  const bool passive = (data[0] & 1) != 0;
  const size_t piece = (data[0] >> 1) + 1;
  FakeSockets sockets(std::string(reinterpret_cast<const char*>(data + 1), size - 1), piece,
                      kFileContents);

  TIdFTP ftp;
  ftp.SetHost("127.0.0.1");
  ftp.SetUser("user");
  ftp.SetPassword("secret");
  ftp.SetPassive(passive);
  if (Run(ftp, [&] { ftp.ConnectServer(true); })) {
    Run(ftp, [&] { ftp.RemoteFileSize("file"); });
    MemoryStream fetched;
    if (Run(ftp, [&] { ftp.FetchFile("file", fetched); })) {
      FUZZ_CHECK(fetched.Data() == kFileContents);
    }
    FUZZ_CHECK(ftp.DataConnection() == nullptr);
    MemoryStream source("abc");
    Run(ftp, [&] { ftp.StoreFile(source, "copy"); });
    FUZZ_CHECK(ftp.DataConnection() == nullptr);
  } else {
    FUZZ_CHECK(!ftp.IsConnected());
  }
  CheckSent(sockets.ControlSent());
  return 0;
}
