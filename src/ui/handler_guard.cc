/*
 * Catches every exception a handler raises and shows either a standard exception's message or a
 * fixed text for any other kind.
 */
#include "ui/handler_guard.h"

#include <exception>

#include "platform/message_sink.h"

namespace duduved {

bool RunHandler(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());
  } catch (...) {
    ShowErrorBox("Unknown error");
  }
  return false;
}

}  // namespace duduved
