#include "system/Folders.h"

#include <windows.h>

#include "system/FileSystem.h"

namespace oldscan {

// The Windows, shared Windows and system folder calls share one form.
static std::wstring QueryFolder(UINT(WINAPI* query)(LPWSTR, UINT))
{
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = query(buffer, MAX_PATH);
    return (length > 0 && length < MAX_PATH) ? std::wstring(buffer, length) : std::wstring();
}

std::wstring QueryTempPath()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, buffer);
    return (length > 0 && length < MAX_PATH) ? std::wstring(buffer, length) : std::wstring();
}

std::wstring QueryWindowsFolder()
{
    return QueryFolder(::GetWindowsDirectoryW);
}

std::wstring QuerySharedWindowsFolder()
{
    return QueryFolder(::GetSystemWindowsDirectoryW);
}

std::wstring QuerySystemFolder()
{
    return QueryFolder(::GetSystemDirectoryW);
}

std::wstring QueryProgramPath()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return (length > 0 && length < MAX_PATH) ? std::wstring(path, length) : std::wstring();
}

std::wstring QueryProgramFolder()
{
    const std::wstring file = QueryProgramPath();
    const size_t slash = file.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
}

std::wstring QueryCurrentFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, folder);
    return (length > 0 && length < MAX_PATH) ? std::wstring(folder, length) : std::wstring();
}

std::wstring InCurrentFolder(const std::wstring& fileName)
{
    return QueryCurrentFolder() + L"\\" + fileName;
}

static bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsFullPath(const std::wstring& path)
{
    const bool driveLetter = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') ||
                                                  (path[0] >= L'a' && path[0] <= L'z'));
    if (driveLetter && path[1] == L':' && IsSeparator(path[2])) {
        return true;
    }
    return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

bool PathExists(const std::wstring& path)
{
    return !path.empty() && FileSystem().Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace oldscan
