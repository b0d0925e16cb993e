// The trace hook: an installed routine that, in debug mode, logs "XML: " + number + " " + text.
#pragma once

#include <string>

namespace duduved {

using TraceHookFn = void (*)(int number, const std::string& text);

// The routine start-up installs.
void XmlTrace(int number, const std::string& text);

// Installs a hook (nullptr removes it) and calls the installed one.
void InstallTraceHook(TraceHookFn hook);
void Trace(int number, const std::string& text);

}  // namespace duduved
