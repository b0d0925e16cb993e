/*
 * Routes message and error boxes to the installed environment and derives the application title
 * from the program file's name; one process-wide string holds the title, which SetApplicationTitle
 * replaces and ShowErrorBox reads.
 */
#include "platform/message_sink.h"

#include "platform/env.h"
#include "platform/inout_error.h"

namespace duduved {
namespace {

// A function-local static, so the title is initialised on first use whatever the order of static
// construction.
std::string& Title() {
  static std::string title = "Duduved";
  return title;
}

}  // namespace

void ShowMessageBox(const std::string& title, const std::string& text) {
  CurrentEnv().MessageBox(title, text);
}

void ShowErrorBox(const std::string& message) {
  CurrentEnv().ErrorBox(ApplicationTitle(), ErrorBoxText(message));
}

std::string ApplicationTitleFor(std::string_view program_file) {
  const size_t slash = program_file.find_last_of('/');
  std::string_view name =
      slash == std::string_view::npos ? program_file : program_file.substr(slash + 1);
  // The folder is dropped first, so a "." in a folder name does not matter; a name starting with
  // "." gives an empty title.
  name = name.substr(0, name.find('.'));
  std::string title(name);
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
    title[0] = static_cast<char>(title[0] - 32);
  for (size_t i = 1; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] + 32);
  }
  return title;
}

const std::string& ApplicationTitle() { return Title(); }

void SetApplicationTitle(std::string title) { Title() = std::move(title); }

}  // namespace duduved
