// The message-box sink: engines and frame code never show anything themselves. The desktop
// program installs Qt message boxes, duduved-cli writes to standard error, tests record.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace duduved {

struct MessageSink {
  // A modal box with a title and one OK button ("FEIL" boxes).
  std::function<void(const std::string& title, const std::string& text)> message_box;
  // The application's standard error box for an unhandled error; `text` is ErrorBoxText(message).
  std::function<void(const std::string& title, const std::string& text)> error_box;
};

// Installs a sink; returns the one it replaces. Until one is installed, both go to standard error.
MessageSink SetMessageSink(MessageSink sink);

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
