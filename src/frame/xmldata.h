// The trace hook: Trace passes a number and a text to the installed routine. XmlTrace is the
// routine meant for it; the desktop program installs it as it starts. Nothing calls Trace.
#pragma once

#include <string>

namespace duduved {

using TraceHookFn = void (*)(int number, const std::string& text);

// Logs "XML: " + number + " " + text, in debug mode and only while it is the installed hook.
void XmlTrace(int number, const std::string& text);

// Installs `hook` (nullptr: none).
void InstallTraceHook(TraceHookFn hook);
// Calls the installed hook; nothing when there is none.
void Trace(int number, const std::string& text);

}  // namespace duduved
