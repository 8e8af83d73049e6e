#include "system/Folders.h"

#include <windows.h>

namespace oldscan {

std::wstring QueryTempPath()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, buffer);
    return (length > 0 && length < MAX_PATH) ? std::wstring(buffer, length) : std::wstring();
}

std::wstring QueryWindowsFolder()
{
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH);
    return (length > 0 && length < MAX_PATH) ? std::wstring(buffer, length) : std::wstring();
}

std::wstring QueryProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring file(path, length < MAX_PATH ? length : 0);
    const size_t slash = file.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
}

}  // namespace oldscan
