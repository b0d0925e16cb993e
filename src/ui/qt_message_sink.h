// The desktop program's message sink: "FEIL" boxes and the error box as modal Qt message boxes.
#pragma once

namespace duduved {

// Needs the QApplication; the boxes belong to the active window.
void InstallQtMessageSink();

}  // namespace duduved
