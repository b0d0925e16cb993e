// The message boxes and the error box: engines and frame code never show anything themselves but
// go through the installed environment (env.h). The desktop program shows Qt message boxes,
// duduved-cli writes to standard error, tests record.
#pragma once

#include <string>
#include <string_view>

namespace duduved {

// A modal box with a title and one OK button ("FEIL" boxes).
void ShowMessageBox(const std::string& title, const std::string& text);

// Shows an exception message in the error box, titled ApplicationTitle(), with the closing "."
// rule applied.
void ShowErrorBox(const std::string& message);

// The application's title: the program file's name without its folder, cut at its first ".",
// the first letter in upper case and every letter after it in lower case ("/usr/bin/duduved" and
// "DUDUVED.EXE" both give "Duduved").
std::string ApplicationTitleFor(std::string_view program_file);

// The title of this process; "Duduved" unless set.
const std::string& ApplicationTitle();
void SetApplicationTitle(std::string title);

}  // namespace duduved
