#include "app/Log.h"

#include <windows.h>

#include <cstdarg>
#include <ctime>
#include <cwchar>

#include "system/Folders.h"
#include "system/Handles.h"
#include "system/Text.h"

namespace oldscan {

static const size_t TIME_TEXT_CHARS = 128;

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

static void AppendToFile(const std::wstring& path, const std::wstring& line)
{
    // Only readers may share it while the line is written (an administrator
    // following the log, or a second checker that waits its turn); a writer
    // or a holder without sharing makes the line go to the debugger output only.
    UniqueHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return;
    }
    const std::wstring text = line + L"\r\n";
    DWORD written = 0;
    ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
}

std::wstring BuildLogLine(unsigned long processId, unsigned long threadId, const std::wstring& timeText,
                          const std::wstring& message, long lastError)
{
    // The message goes in as text: a percent sign in it is not a format.
    return Format(L"[OLDSCAN_EX][%d:%d]%s  %s  Err:%d", static_cast<int>(processId), static_cast<int>(threadId),
                  timeText.c_str(), message.c_str(), static_cast<int>(lastError));
}

void WriteLog(const wchar_t* format, ...)
{
    // Taken first: formatting and the clock must not change the error a
    // caller logs.
    const long lastError = static_cast<long>(::GetLastError());
    va_list args;
    va_start(args, format);
    const std::wstring message = FormatBounded(LOG_MESSAGE_CHARS, format, args);
    va_end(args);
    const std::wstring timeText = LocalTimeText();
    const std::wstring line =
        BuildLogLine(::GetCurrentProcessId(), ::GetCurrentThreadId(), timeText, message, lastError);
    ::OutputDebugStringW(line.c_str());
    AppendToFile(GetLogFilePath(), line);
    // Callers log a failure and then read the error again for the next step.
    ::SetLastError(static_cast<DWORD>(lastError));
}

std::wstring GetLogFilePath()
{
    const std::wstring temp = QueryTempPath();
    return temp.empty() ? QueryWindowsFolder() + L"\\Temp\\Oldscan.log" : temp + L"Oldscan.log";
}

void PrepareLogFile()
{
    const std::wstring path = GetLogFilePath();
    // The whole size: a log past 4 GiB must not pass for its low 32 bits.
    LARGE_INTEGER size = {};
    {
        UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file || !::GetFileSizeEx(file.Get(), &size)) {
            return;
        }
    }
    if (size.QuadPart > static_cast<LONGLONG>(LOG_MAX_BYTES)) {
        ::DeleteFileW(path.c_str());
    }
}

}  // namespace oldscan
