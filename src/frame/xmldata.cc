#include "frame/xmldata.h"

#include "frame/startup.h"
#include "frame/textfil.h"

namespace duduved {
namespace {
TraceHookFn g_hook = nullptr;
}  // namespace

void XmlTrace(int number, const std::string& text) {
  // Logs only while it is the installed hook, so a removed hook called directly stays quiet.
  if (g_hook == &XmlTrace && DebugMode) LogLine("XML: " + std::to_string(number) + " " + text);
}

void InstallTraceHook(TraceHookFn hook) { g_hook = hook; }

void Trace(int number, const std::string& text) {
  if (g_hook) g_hook(number, text);
}

}  // namespace duduved
