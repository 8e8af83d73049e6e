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

// The run's temporary folder, ending in a backslash: the system's, or for a
// run in the shared "<Windows>\Temp" the checker's protected folder inside
// it. The log, the installer's logs and a dump go there. Empty when no
// protected folder could be had (then the log goes to the debugger only).
std::wstring GetLogFolder();

// "<GetLogFolder()>Oldscan.log", or empty.
std::wstring GetLogFilePath();

// "<GetLogFilePath()>.txt": the installer's own verbose log, or empty when
// there is no log folder (then the installer is given no log option).
std::wstring GetInstallerLogPath();

// Deletes a log that has grown past LOG_MAX_BYTES (judged and deleted on one
// handle, never through a link); called once at start-up.
void PrepareLogFile();

// The assembled line, without line end: the layout every log line has.
std::wstring BuildLogLine(unsigned long processId, unsigned long threadId, const std::wstring& timeText,
                          const std::wstring& message, long lastError);

}  // namespace oldscan
