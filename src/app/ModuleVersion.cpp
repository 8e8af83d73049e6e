/*
 * Reads the version numbers stored in a file's version resource and compares dotted version texts.
 * The version functions are looked up in version.dll at run time, and GetModuleVersion applies the
 * same reading to the program's own file. A failure at any step gives an empty text, which
 * CompareVersion treats as 0.0.0.0.
 */
#include "app/ModuleVersion.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "system/Folders.h"
#include "system/SystemLibrary.h"
#include "system/Text.h"

namespace oldscan {

std::wstring GetFileVersionText(const std::wstring& path, int which)
{
    using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    CSystemLibrary version(L"version.dll");
    auto getSize = version.Get<SizeFn>("GetFileVersionInfoSizeW");
    auto getInfo = version.Get<InfoFn>("GetFileVersionInfoW");
    auto query = version.Get<QueryFn>("VerQueryValueW");
    if (getSize == nullptr || getInfo == nullptr || query == nullptr) {
        return std::wstring();
    }
    DWORD handle = 0;
    const DWORD size = getSize(path.c_str(), &handle);
    if (size == 0) {
        return std::wstring();
    }
    std::vector<BYTE> data(size);
    if (!getInfo(path.c_str(), 0, size, data.data())) {
        return std::wstring();
    }
    // The query sets this to a place inside `data`, so it is valid only as long as that buffer
    // lives.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!query(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return std::wstring();
    }
    const DWORD ms = which == MODULE_PRODUCT_VERSION ? fixed->dwProductVersionMS : fixed->dwFileVersionMS;
    const DWORD ls = which == MODULE_PRODUCT_VERSION ? fixed->dwProductVersionLS : fixed->dwFileVersionLS;
    // Each DWORD packs two 16-bit parts, the high word first: 0x00020005 in ms gives "2.5" as the
    // first two.
    return Format(L"%u.%u.%u.%u", HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
}

std::wstring GetModuleVersion(int which)
{
    const std::wstring path = QueryProgramPath();
    return path.empty() ? std::wstring() : GetFileVersionText(path, which);
}

static void ReadVersionParts(const std::wstring& text, int parts[4])
{
    // swscanf leaves the parts it does not reach untouched, so they must be zero beforehand: "3.1"
    // counts as 3.1.0.0.
    parts[0] = parts[1] = parts[2] = parts[3] = 0;
    swscanf(text.c_str(), L"%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
}

// Returns -1, 0 or 1. The first differing part decides, compared as a number and not as text, so
// 1.10 is newer than 1.9.
int CompareVersion(const std::wstring& a, const std::wstring& b)
{
    int left[4];
    int right[4];
    ReadVersionParts(a, left);
    ReadVersionParts(b, right);
    for (int i = 0; i < 4; ++i) {
        const unsigned int l = static_cast<unsigned int>(left[i]);
        const unsigned int r = static_cast<unsigned int>(right[i]);
        if (l != r) {
            return l < r ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace oldscan
