// The run's log: one UTF-16LE line per step in "Oldscan.log" in the
// temporary folder, the same line to the debugger output.
#pragma once

#include <string>

namespace oldscan {

static const size_t LOG_MESSAGE_CHARS = 1023;   // 1022 characters and the terminator
static const unsigned long LOG_MAX_BYTES = 5242880;  // 5 MiB: a bigger log is started afresh

// printf-style, wide text (%s takes wide text). Never fails towards the caller.
// The message begins with the prefix set at start-up ("Plan: " in a plan).
void WriteLog(const wchar_t* format, ...);
// The same without the prefix: a plan's own lines (its header, the setup.ini
// warnings, the outcome line).
void WriteLogWithoutPrefix(const wchar_t* format, ...);

// Set once by the entry before the run starts; empty by default.
void SetLogPrefix(const std::wstring& prefix);

std::wstring GetLogFilePath();

// Deletes a log that has grown past LOG_MAX_BYTES; called once at start-up.
void PrepareLogFile();

// The assembled line, without line end: the layout every log line has.
std::wstring BuildLogLine(unsigned long processId, unsigned long threadId, const std::wstring& timeText,
                          const std::wstring& message, long lastError);

}  // namespace oldscan
