// Runs a window's event handler so that an error it raises is shown in the application's error
// box (titled "Duduved") and the program goes on.
#pragma once

#include <functional>

namespace duduved {

// Returns false when the handler raised an error (already shown).
bool RunHandler(const std::function<void()>& handler);

}  // namespace duduved
