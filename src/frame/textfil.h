// Text-file routines that report a failed open, create or close in a "FEIL" message box, and the
// process log: one time-stamped line appended per call, error and warning lines counted.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace duduved {

using TextFile = File;

// Each returns 0 or the error number; a failure is shown in a "FEIL" box first.
int OpenForReading(TextFile& file, const std::string& name);
int OpenForAppend(TextFile& file, const std::string& name);
// The new file replaces the named one whole when CloseTextFile succeeds; until then, and for good
// when the file is abandoned or its last flush fails, the old one stays (File::Mode::kReplace).
int OpenForRewrite(TextFile& file, const std::string& name);
int CloseTextFile(TextFile& file);  // "Feil under lukking av fil"

// Writes the text and CR LF; returns the code, never shows anything.
int WriteToTextFile(TextFile& file, const std::string& text);

// Appends one line to the named file, creating it when missing; returns the close's code.
int AppendLineToFile(const std::string& name, const std::string& text);

// Full path of the log; empty until start-up fixes it.
extern std::string LogFileName;
extern int32_t ErrorCount;
extern int32_t WarningCount;

// The date and time as log lines show them: "12.12.2026 15:04:05", or the date alone at 00:00:00.
std::string LogTimeStamp();

// Appends the time stamp, a blank and the message to the log, and counts messages that begin
// with "ERROR:" or "FEIL:" (errors) and "WARNING:" or "ADVARSEL:" (warnings). Never throws.
int LogLine(const std::string& message);

// The message of the last LogLine call of this process, written or not; empty before the first.
const std::string& LastLogMessage();

// Empties the log and writes one line saying so; resets ErrorCount. A failure to create the log
// is shown in its box; a failure to close it raises EInOutError.
void ClearLog();

// Start-up holds the lines logged until the log is ready (LogFileName fixed, the log cleared when
// asked) and writes them in order afterwards, so no line of start-up is lost. Held lines are
// counted when they are written; when LogFileName is still empty they are dropped.
void HoldLogLines();
void ReleaseHeldLogLines();

// Back to the state at program start (tests).
void ResetLogState();

}  // namespace duduved
