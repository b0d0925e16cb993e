/*
 * Implements the reporting text-file helpers and the process log. The open and close wrappers show
 * a "FEIL" box with the error code when they fail and return that code, and AppendLineToFile
 * builds on them to add one CR LF line to a file. LogLine stamps each message and appends it to
 * LogFileName, or keeps it in memory between HoldLogLines and ReleaseHeldLogLines. ClearLog
 * rewrites the log and zeroes ErrorCount.
 */
#include "frame/textfil.h"

#include <cstdio>
#include <vector>

#include "platform/env.h"
#include "platform/inout_error.h"
#include "platform/message_sink.h"

namespace duduved {

std::string LogFileName;
int32_t ErrorCount = 0;
int32_t WarningCount = 0;

namespace {

constexpr char kBoxTitle[] = "FEIL";

int OpenReporting(TextFile& file, const std::string& name, File::Mode mode, const char* message) {
  const int code = file.Open(name, mode);
  if (code != 0) {
    // For example, opening /tmp/a.log with code 2 shows "Feil under åpning av /tmp/a.log  (2)".
    ShowMessageBox(kBoxTitle, message + name + "  (" + std::to_string(code) + ")");
  }
  return code;
}

// With a start of 0, rfind can only match at position 0, so this is a prefix test.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void CountMessage(const std::string& message) {
  if (StartsWith(message, "ERROR:") || StartsWith(message, "FEIL:")) ++ErrorCount;
  if (StartsWith(message, "WARNING:") || StartsWith(message, "ADVARSEL:")) ++WarningCount;
}

struct HeldLine {
  std::string stamp;
  std::string message;
};

bool g_holding = false;
std::string g_last_message;
std::vector<HeldLine> g_held;

// Counting happens here, whatever the append's code is, so held lines are counted only when they
// are released.
int WriteLogLine(const std::string& stamp, const std::string& message) {
  const int code = AppendLineToFile(LogFileName, stamp + " " + message);
  CountMessage(message);
  return code;
}

}  // namespace

int OpenForReading(TextFile& file, const std::string& name) {
  return OpenReporting(file, name, File::Mode::kRead, "Feil under åpning av ");
}

int OpenForAppend(TextFile& file, const std::string& name) {
  return OpenReporting(file, name, File::Mode::kAppend, "Feil under åpning av ");
}

int OpenForRewrite(TextFile& file, const std::string& name) {
  return OpenReporting(file, name, File::Mode::kReplace, "Feil under oppretting av ny fil: ");
}

int CloseTextFile(TextFile& file) {
  const int code = file.Close();
  if (code != 0) ShowMessageBox(kBoxTitle, "Feil under lukking av fil");
  return code;
}

int WriteToTextFile(TextFile& file, const std::string& text) {
  if (const int code = file.Write(text.data(), text.size())) return code;
  return file.Write("\r\n", 2);
}

int AppendLineToFile(const std::string& name, const std::string& text) {
  TextFile file(512);
  // The open codes are ignored because a failure was already shown in its box; the caller gets
  // only the close's code.
  if (FileExists(name)) {
    OpenForAppend(file, name);
  } else {
    OpenForRewrite(file, name);
  }
  WriteToTextFile(file, text);
  return CloseTextFile(file);
}

std::string LogTimeStamp() {
  const std::tm t = CurrentEnv().LocalTimeNow();
  char text[64];
  // At exactly 00:00:00 the stamp is the date alone.
  if (t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0) {
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  } else {
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  }
  return text;
}

int LogLine(const std::string& message) {
  g_last_message = message;
  if (g_holding) {
    // The stamp is taken now, so a released line keeps the time it was logged.
    g_held.push_back({LogTimeStamp(), message});
    return 0;
  }
  return WriteLogLine(LogTimeStamp(), message);
}

void HoldLogLines() { g_holding = true; }

void ReleaseHeldLogLines() {
  g_holding = false;
  std::vector<HeldLine> held;
  // The swap empties g_held even when the lines are then dropped for a missing LogFileName.
  held.swap(g_held);
  if (LogFileName.empty()) return;
  for (const HeldLine& line : held) WriteLogLine(line.stamp, line.message);
}

void ClearLog() {
  TextFile file(512);
  OpenForRewrite(file, LogFileName);
  WriteToTextFile(file, LogTimeStamp() + " LOGGFIL TØMT (TextFile.ClearLog).");
  CheckInOut(file.Close());
  // This is reached only when Close did not raise; WarningCount is left as it is.
  ErrorCount = 0;
}

const std::string& LastLogMessage() { return g_last_message; }

void ResetLogState() {
  g_last_message.clear();
  g_holding = false;
  g_held.clear();
  LogFileName.clear();
  ErrorCount = 0;
  WarningCount = 0;
}

}  // namespace duduved
