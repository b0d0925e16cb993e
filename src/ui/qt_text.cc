/*
 * Converts texts between Qt and the engines. Program texts and file names go through UTF-8 in both
 * directions. Word-list words are decoded from UTF-8 or from Windows-1252, as WordListCodePage()
 * says.
 */
#include "ui/qt_text.h"

#include "platform/codepage.h"

namespace duduved {
namespace {

// Windows-1252 0x80-0x9F; the five unassigned bytes keep their own value, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString FromProgramText(const std::string& text) {
  // Passing the explicit length keeps any embedded null bytes instead of stopping at the first.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToProgramText(const QString& text) { return text.toUtf8().toStdString(); }

QString FromWordListText(const std::string& word) {
  // With a UTF-8 word list a word decodes exactly like program text.
  if (WordListCodePage() == CodePage::kUtf8) return FromProgramText(word);
  QString result;
  result.reserve(static_cast<qsizetype>(word.size()));
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    // Only bytes 0x80 to 0x9F go through the table. Every other byte becomes the code point of the
    // same value, for example 0x41 becomes U+0041.
    result += (byte >= 0x80 && byte < 0xA0) ? QChar(kCp1252High[byte - 0x80]) : QChar(byte);
  }
  return result;
}

}  // namespace duduved
