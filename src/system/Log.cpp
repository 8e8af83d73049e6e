#include "system/Log.h"

#include <windows.h>

#include <cstdarg>
#include <ctime>
#include <cwchar>

#include "system/Handles.h"
#include "system/RunTempFolder.h"
#include "system/SafeFile.h"
#include "system/Text.h"

namespace oldscan {

static const size_t TIME_TEXT_CHARS = 128;

static std::wstring g_prefix;

static std::wstring LocalTimeText()
{
    time_t now = time(nullptr);
    struct tm local = {};
    if (localtime_s(&local, &now) != 0) {
        return std::wstring();
    }
    wchar_t buffer[TIME_TEXT_CHARS] = {};
    if (wcsftime(buffer, TIME_TEXT_CHARS, L"%Y-%m-%d %H:%M:%S", &local) == 0) {
        return std::wstring();
    }
    return buffer;
}

// Chosen once, on first use: the folder a run writes into never changes
// mid-run. The note says why, when there is something to say.
struct SLogFolder {
    std::wstring folder;
    std::wstring note;
    SLogFolder() { folder = PrepareRunTempFolder(note); }
};

static const SLogFolder& LogFolder()
{
    static const SLogFolder folder;
    return folder;
}

// Said once, to the debugger output: the log cannot say it itself.
static void NoteRefusedLog(const std::wstring& path, FileVerdict verdict)
{
    static bool noted = false;
    if (!noted) {
        noted = true;
        const std::wstring note = Format(L"Log file %s is %s, not written", path.c_str(), DescribeFileVerdict(verdict));
        ::OutputDebugStringW(note.c_str());
    }
}

static void AppendToFile(const std::wstring& path, const std::wstring& line)
{
    // Only readers may share it while the line is written (an administrator
    // following the log, or a second checker that waits its turn); a writer or
    // a holder without sharing makes the line go to the debugger output only.
    // Opened anew for each line, and judged on each handle: a link planted
    // meanwhile is never written through.
    FileVerdict verdict = FILE_NOT_OPENED;
    UniqueHandle file = OpenPrivateFileToAppend(path, verdict);
    if (!file) {
        if (verdict != FILE_NOT_OPENED) {
            NoteRefusedLog(path, verdict);
        }
        return;
    }
    const std::wstring text = line + L"\r\n";
    DWORD written = 0;
    ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
}

// One entry per line: a line break or another control character in what a
// message quotes (a command line, registry data) would start a line that
// reads as an entry of its own.
static std::wstring OneLine(std::wstring message)
{
    for (wchar_t& c : message) {
        if (c < L' ' && c != L'\t') {
            c = L'?';
        }
    }
    return message;
}

std::wstring BuildLogLine(unsigned long processId, unsigned long threadId, const std::wstring& timeText,
                          const std::wstring& message, long lastError)
{
    // The message goes in as text: a percent sign in it is not a format.
    return Format(L"[OLDSCAN_EX][%d:%d]%s  %s  Err:%d", static_cast<int>(processId), static_cast<int>(threadId),
                  timeText.c_str(), OneLine(message).c_str(), static_cast<int>(lastError));
}

static void WriteLogLine(const std::wstring& prefix, const wchar_t* format, va_list args)
{
    // Taken first: formatting and the clock must not change the error a
    // caller logs.
    const long lastError = static_cast<long>(::GetLastError());
    const std::wstring message = FormatBounded(LOG_MESSAGE_CHARS, (prefix + format).c_str(), args);
    const std::wstring timeText = LocalTimeText();
    const std::wstring line =
        BuildLogLine(::GetCurrentProcessId(), ::GetCurrentThreadId(), timeText, message, lastError);
    ::OutputDebugStringW(line.c_str());
    const std::wstring path = GetLogFilePath();
    if (!path.empty()) {
        AppendToFile(path, line);
    }
    // Callers log a failure and then read the error again for the next step.
    ::SetLastError(static_cast<DWORD>(lastError));
}

void WriteLog(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLogLine(g_prefix, format, args);
    va_end(args);
}

void WriteLogWithoutPrefix(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLogLine(std::wstring(), format, args);
    va_end(args);
}

void SetLogPrefix(const std::wstring& prefix)
{
    // The prefix is put in front of a format: a percent sign in it is text.
    std::wstring escaped;
    for (wchar_t c : prefix) {
        escaped += c == L'%' ? std::wstring(L"%%") : std::wstring(1, c);
    }
    g_prefix = escaped;
}

std::wstring GetLogFolder()
{
    return LogFolder().folder;
}

std::wstring GetLogFilePath()
{
    const std::wstring folder = GetLogFolder();
    return folder.empty() ? std::wstring() : folder + L"Oldscan.log";
}

std::wstring GetInstallerLogPath()
{
    const std::wstring path = GetLogFilePath();
    return path.empty() ? std::wstring() : path + L".txt";
}

void PrepareLogFile()
{
    const std::wstring path = GetLogFilePath();
    bool deleted = false;
    const FileVerdict verdict = path.empty() ? FILE_NOT_OPENED : DeleteFileLargerThan(path, LOG_MAX_BYTES, deleted);
    if (!LogFolder().note.empty()) {
        WriteLog(L"%s", LogFolder().note.c_str());
    }
    if (verdict != FILE_USABLE && verdict != FILE_NOT_OPENED) {
        WriteLog(L"Log file %s is %s, not used", path.c_str(), DescribeFileVerdict(verdict));
    }
}

}  // namespace oldscan
