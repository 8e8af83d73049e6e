#include "uninstall/ResponseFile.h"

#include <windows.h>

#include <string>

#include "app/Log.h"
#include "system/Folders.h"
#include "system/Handles.h"

namespace oldscan {

static const wchar_t RESPONSE_FILE[] = L"uninst.iss";
static const wchar_t RESPONSE_BACKUP[] = L"uninst.bak";
// A response file holds a few KiB; anything far larger is not compared (a
// 32-bit process may not even be able to hold it).
static const LONGLONG MAX_COMPARED_BYTES = 16LL << 20;

static bool FileExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The whole file; false when it cannot be read.
static bool ReadWholeFile(const std::wstring& path, std::string& bytes)
{
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !::GetFileSizeEx(file.Get(), &size) || size.QuadPart > MAX_COMPARED_BYTES) {
        return false;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    return size.QuadPart == 0 ||
           (::ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(size.QuadPart), &read, nullptr) &&
            read == static_cast<DWORD>(size.QuadPart));
}

// The codes are plain ASCII, so they are looked for byte by byte in any
// ANSI code page.
static bool Names(const std::string& bytes, const std::wstring& code)
{
    if (code.empty()) {
        return false;
    }
    std::string ascii;
    for (wchar_t c : code) {
        if (c > 0x7F) {
            return false;
        }
        ascii += static_cast<char>(c);
    }
    return bytes.find(ascii) != std::string::npos;
}

// The rewrite keeps the length and only swaps the package's code for
// another; an empty file is a rewrite cut off before it wrote.
static bool IsRewrittenCopy(const std::string& current, const std::string& backup, const std::wstring& code)
{
    if (current == backup) {
        return true;
    }
    const bool sameShape = current.empty() || current.size() == backup.size();
    return sameShape && Names(backup, code) && !Names(current, code);
}

static void PutBackupInPlace(const std::wstring& backup, const std::wstring& file)
{
    if (::MoveFileW(backup.c_str(), file.c_str())) {
        WriteLog(L"Leftover uninst.bak put back as uninst.iss");
    } else {
        WriteLog(L"Leftover uninst.bak could not be put back, error:%d", static_cast<int>(::GetLastError()));
    }
}

void RecoverResponseFile(const std::wstring& packageProductCode)
{
    const std::wstring file = InCurrentFolder(RESPONSE_FILE);
    const std::wstring backup = InCurrentFolder(RESPONSE_BACKUP);
    if (!FileExists(backup)) {
        return;
    }
    if (!FileExists(file)) {
        PutBackupInPlace(backup, file);
        return;
    }
    std::string current;
    std::string saved;
    if (!ReadWholeFile(file, current) || !ReadWholeFile(backup, saved) ||
        !IsRewrittenCopy(current, saved, packageProductCode)) {
        WriteLog(L"Leftover uninst.bak left beside uninst.iss: uninst.iss may be the package's own");
        return;
    }
    if (!::DeleteFileW(file.c_str())) {
        WriteLog(L"Rewritten uninst.iss could not be deleted, error:%d", static_cast<int>(::GetLastError()));
        return;
    }
    WriteLog(L"Rewritten uninst.iss deleted");
    PutBackupInPlace(backup, file);
}

}  // namespace oldscan
