/*
 * Holds the shared network helpers: a plain count of live components, conversion between IPv4
 * dotted text and host-order numbers, parsing and resolving of host texts into IpAddress values,
 * trimming, strict 32-bit integer parsing and socket error texts. ResolveHostAddresses tries fixed
 * forms before the system resolver, in the order localhost name, dotted quad, IPv6 literal.
 * DottedToAddress builds on StrToInt, so a bad field raises EConvertError.
 */
#include "net/socket_layer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "net/exceptions.h"
#include "platform/errors.h"
#include "platform/socket_api.h"

namespace duduved {
namespace {

// Changed only by Acquire and Release, which TIdComponent's constructor and destructor pair up.
int live_components = 0;

// A field of a dotted quad: 1 to 3 decimal digits, value at most 255.
bool IsByteField(const std::string& field) {
  if (field.empty() || field.size() > 3) return false;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
  }
  // The length check above keeps stoi within three digits, so it cannot overflow; leading zeros
  // pass, so "010" is 10.
  return std::stoi(field) <= 255;
}

struct ErrorText {
  int code;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
};

}  // namespace

void SocketLayer::Acquire() { ++live_components; }
void SocketLayer::Release() { --live_components; }
int SocketLayer::LiveComponents() { return live_components; }

// The text without the brackets of "[::1]".
std::string Unbracketed(const std::string& text) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

bool IsIPv6Literal(const std::string& text) {
  IpAddress address;
  return ParseIpAddress(Unbracketed(text), &address) && address.family == IpAddress::kIPv6;
}

std::vector<IpAddress> ResolveHostAddresses(const std::string& host) {
  // Nine is the length of LOCALHOST; only then is the upper-cased copy compared.
  if (host.size() == 9) {
    std::string upper;
    for (char c : host) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "LOCALHOST") return {IpAddress::FromV4(0x7F000001)};
  }
  if (IsDottedQuad(host)) return {IpAddress::FromV4(DottedToAddress(host))};
  IpAddress literal;
  if (ParseIpAddress(Unbracketed(host), &literal) && literal.family == IpAddress::kIPv6) {
    return {literal};
  }
  SocketApi& api = Sockets();
  std::vector<IpAddress> addresses;
  // A resolver failure raises its own error number; a success with no addresses raises
  // host-not-found instead.
  if (api.Resolve(host, &addresses) != 0) throw EIdSocketError(api.LastError());
  if (addresses.empty()) throw EIdSocketError(kSocketHostNotFound);
  return addresses;
}

std::string ResolveHost(const std::string& host) {
  if (IsDottedQuad(host)) return host;
  return IpAddressText(ResolveHostAddresses(host).front());
}

IpAddress TextToAddress(const std::string& text) {
  // A colon marks IPv6; anything else, including an empty text, takes the IPv4 path.
  if (text.find(':') != std::string::npos) {
    IpAddress address;
    if (!ParseIpAddress(Unbracketed(text), &address)) {
      throw EConvertError("'" + text + "' is not a valid integer value");
    }
    return address;
  }
  return IpAddress::FromV4(DottedToAddress(text));
}

bool IsDottedQuad(const std::string& text) {
  size_t start = 0;
  // Exactly three dots must come before the last field. "1.2.3.4.5" fails because its last field
  // "4.5" is not all digits, and "1.2.3" fails at the third find.
  for (int i = 0; i < 3; ++i) {
    size_t dot = text.find('.', start);
    if (dot == std::string::npos) return false;
    if (!IsByteField(text.substr(start, dot - start))) return false;
    start = dot + 1;
  }
  return IsByteField(text.substr(start));
}

std::string SocketErrorText(int code) {
  std::string message = "Socket Error # " + std::to_string(code) + "\r\n";
  // A code missing from the table leaves only the header and the CR LF, as for code 5.
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) {
      message += entry.text;
      break;
    }
  }
  return message;
}

uint32_t DottedToAddress(const std::string& dotted) {
  if (dotted.empty()) return 0;
  uint32_t addr = 0;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The fourth field runs to the end of the text. With too few dots the remaining fields come
    // out empty and StrToInt rejects them: "1.2" yields "1", "2", then "".
    size_t dot = i < 3 ? dotted.find('.', start) : std::string::npos;
    std::string field =
        dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    int32_t value = StrToInt(field);
    if (value < 0 || value > 255) {
      throw EConvertError("'" + field + "' is not a valid integer value");
    }
    addr = (addr << 8) | static_cast<uint32_t>(value);
    start = dot == std::string::npos ? dotted.size() : dot + 1;
  }
  return addr;
}

std::string AddressToDotted(uint32_t addr) {
  // The reverse of DottedToAddress: the top byte is printed first.
  return std::to_string(addr >> 24) + "." + std::to_string((addr >> 16) & 0xFF) + "." +
         std::to_string((addr >> 8) & 0xFF) + "." + std::to_string(addr & 0xFF);
}

std::string TrimText(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

EIdSocketError::EIdSocketError(int code) : EIdException(SocketErrorText(code)), code_(code) {}

int32_t StrToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    char c = text[i];
    if (c < '0' || c > '9') break;
    // Leading zeros may make any number of digits; a value past 32 bits only has to stay too
    // large, and stopping there keeps it from overflowing.
    if (value <= std::numeric_limits<uint32_t>::max()) value = value * 10 + (c - '0');
  }
  // Negating after the loop lets "-2147483648" reach the int32 minimum, while "2147483648" is
  // rejected.
  if (negative) value = -value;
  if (digits == 0 || i != text.size() || value > std::numeric_limits<int32_t>::max() ||
      value < std::numeric_limits<int32_t>::min()) {
    throw EConvertError("'" + text + "' is not a valid integer value");
  }
  return static_cast<int32_t>(value);
}

}  // namespace duduved
