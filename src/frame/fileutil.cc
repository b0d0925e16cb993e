#include "frame/fileutil.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/short_string.h"
#include "platform/file.h"
#include "platform/filesystem.h"

namespace duduved {
namespace {

constexpr char kEncodedMarker = '~';
// Inner bytes an encoded value can carry: the marker and one more digit than bytes must fit.
constexpr size_t kMaxEncodedInner = kShortStringSize - 2;
static_assert(kMaxPasswordBytes + 2 == kShortStringSize && kMaxPasswordBytes == kMaxEncodedInner);
// Every digit but the last: the byte values the settings file keeps inside a line.
constexpr unsigned kInnerRadix = 253;
// The last digit: bytes above 0x20, which loading does not trim off the end of a value.
constexpr unsigned kLastRadix = 223;
constexpr unsigned char kLastDigitBase = 0x21;

bool IsLineBreaking(unsigned char byte) { return byte == 0 || byte == '\n' || byte == '\r'; }

// Loading trims such bytes off both ends of a value.
bool IsTrimmedAtLoading(unsigned char byte) { return byte <= 0x20; }

unsigned char InnerDigitByte(unsigned digit) {
  // 0, 10 and 13 are skipped: digit 0 is byte 1, digit 9 is byte 11, digit 11 is byte 14.
  unsigned byte = digit + 1;
  if (byte >= '\n') ++byte;
  if (byte >= '\r') ++byte;
  return static_cast<unsigned char>(byte);
}

unsigned InnerDigitValue(unsigned char byte) {
  unsigned digit = byte - 1u;
  if (byte > '\r') --digit;
  if (byte > '\n') --digit;
  return digit;
}

// Divides the big-endian number in `number` by `divisor` in place; returns the remainder.
unsigned DivideInPlace(std::vector<uint8_t>& number, unsigned divisor) {
  unsigned remainder = 0;
  for (uint8_t& byte : number) {
    const unsigned value = remainder * 256 + byte;
    byte = static_cast<uint8_t>(value / divisor);
    remainder = value % divisor;
  }
  return remainder;
}

// number := number * factor + addend, big-endian, in place; the caller leaves room on the left.
void MultiplyAddInPlace(std::vector<uint8_t>& number, unsigned factor, unsigned addend) {
  unsigned carry = addend;
  for (size_t i = number.size(); i-- > 0;) {
    const unsigned value = number[i] * factor + carry;
    number[i] = static_cast<uint8_t>(value & 0xFF);
    carry = value >> 8;
  }
}

}  // namespace

std::string ReplaceExtension(const std::string& name, const std::string& extension) {
  const size_t dot = name.find('.', FolderPart(name).size());
  return (dot == std::string::npos ? name : name.substr(0, dot)) + "." + extension;
}

int64_t FileSizeBytes(const std::string& name) {
  const int64_t size = FileSize(name);
  return size < 0 ? 0 : size;
}

std::string FileNamePart(const std::string& path) { return path.substr(FolderPart(path).size()); }

std::string ScramblePassword(const std::string& password) {
  std::string stored = "z";
  const size_t n = password.size() < kShortStringSize ? password.size() : kShortStringSize;
  for (size_t i = 0; i < n; ++i) {
    stored += static_cast<char>((static_cast<unsigned char>(password[i]) + i + 1) & 0xFF);
  }
  stored += '2';
  return stored.substr(0, kShortStringSize);
}

bool PasswordFitsStoredForm(const std::string& password) {
  return password.size() <= kMaxPasswordBytes;
}

std::string UnscramblePassword(const std::string& stored) {
  if (stored.size() <= 2) return {};
  std::string password = stored.substr(1, stored.size() - 2);
  for (size_t i = 0; i < password.size(); ++i) {
    password[i] = static_cast<char>((static_cast<unsigned char>(password[i]) - (i + 1)) & 0xFF);
  }
  return password;
}

std::string PasswordSettingValue(const std::string& stored) {
  // A form cut at 255 bytes ends in a scrambled byte instead of "2", which may be trimmed.
  bool needs_encoding =
      !stored.empty() && (stored.front() == kEncodedMarker || IsTrimmedAtLoading(stored.front()) ||
                          IsTrimmedAtLoading(stored.back()));
  for (const char c : stored) needs_encoding = needs_encoding || IsLineBreaking(c);
  if (!needs_encoding) return stored;

  // The wrapper bytes carry nothing, so only the inner bytes are kept.
  std::string inner = stored.size() < 2 ? std::string() : stored.substr(1, stored.size() - 2);
  if (inner.size() > kMaxEncodedInner) inner.resize(kMaxEncodedInner);
  std::vector<uint8_t> number(inner.begin(), inner.end());
  // One digit more than there are bytes: the number of digits tells the number of bytes.
  std::string value(inner.size() + 2, kEncodedMarker);
  value.back() = static_cast<char>(kLastDigitBase + DivideInPlace(number, kLastRadix));
  for (size_t i = inner.size(); i > 0; --i) {
    value[i] = static_cast<char>(InnerDigitByte(DivideInPlace(number, kInnerRadix)));
  }
  return value;
}

std::string StoredPasswordOfSetting(const std::string& value) {
  if (value.size() < 2 || value[0] != kEncodedMarker || value.size() - 2 > kMaxEncodedInner) {
    return value;
  }
  const size_t inner_size = value.size() - 2;
  // Room for the whole number before it is checked to fit in inner_size bytes.
  std::vector<uint8_t> number(inner_size + 2, 0);
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    if (IsLineBreaking(byte)) return value;
    MultiplyAddInPlace(number, kInnerRadix, InnerDigitValue(byte));
  }
  const auto last = static_cast<unsigned char>(value.back());
  if (last < kLastDigitBase || unsigned{last} - kLastDigitBase >= kLastRadix) return value;
  MultiplyAddInPlace(number, kLastRadix, unsigned{last} - kLastDigitBase);
  if (number[0] != 0 || number[1] != 0) return value;  // more than inner_size bytes: not ours
  std::string stored(inner_size + 2, 'z');
  std::copy(number.begin() + 2, number.end(), stored.begin() + 1);
  stored.back() = '2';
  return stored;
}

}  // namespace duduved
