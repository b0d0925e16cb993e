// The desktop program's message sink: "FEIL" boxes and the error box as modal Qt message boxes.
#pragma once

#include <string>

namespace duduved {

// Needs the QApplication; the boxes belong to the active window.
void InstallQtMessageSink();

// Shows one box now: the error box (`error_box`) or a message box, with text as given.
void ShowQtBox(bool error_box, const std::string& title, const std::string& text);

}  // namespace duduved
