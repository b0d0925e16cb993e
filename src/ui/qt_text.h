// The one place where texts cross between Qt and the engines: the program's own texts and file
// names are UTF-8 bytes, the words of a word list are bytes in the word-list code page.
#pragma once

#include <QString>
#include <string>

namespace duduved {

QString FromProgramText(const std::string& text);
std::string ToProgramText(const QString& text);

// A word of a word list, decoded in WordListCodePage() (Windows-1252 or UTF-8).
QString FromWordListText(const std::string& word);

}  // namespace duduved
