/*
 * Reads the four-part version of a file from its version resource and compares two such texts
 * number by number. The functions of version.dll are bound on each call, the whole resource is
 * copied into a buffer, and the fixed block inside it supplies the numbers. Comparison does not
 * touch files: it splits each text into four unsigned parts, leaving 0 where the reading stops,
 * and lets the first difference decide.
 */
#include "system/ModuleVersion.h"

#include <windows.h>

#include <cwctype>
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
    // Set by the query to a place inside data, so the numbers must be taken while that buffer is
    // alive.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!query(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return std::wstring();
    }
    const DWORD ms = which == MODULE_PRODUCT_VERSION ? fixed->dwProductVersionMS : fixed->dwFileVersionMS;
    const DWORD ls = which == MODULE_PRODUCT_VERSION ? fixed->dwProductVersionLS : fixed->dwFileVersionLS;
    return Format(L"%u.%u.%u.%u", HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
}

std::wstring GetModuleVersion(int which)
{
    const std::wstring path = QueryProgramPath();
    return path.empty() ? std::wstring() : GetFileVersionText(path, which);
}

namespace {

const int VERSION_PARTS = 4;

// One part the way "%d" takes it: blanks skipped, an optional sign, decimal
// digits, a negative value wrapping to its unsigned form ("-1" is
// 4294967295). False when no digit follows, or when the digits pass
// 4294967295: such a part does not fit and ends the reading.
bool ReadVersionPart(const wchar_t*& cursor, unsigned int& part)
{
    while (iswspace(*cursor)) {
        ++cursor;
    }
    const bool negative = *cursor == L'-';
    if (*cursor == L'-' || *cursor == L'+') {
        ++cursor;
    }
    if (*cursor < L'0' || *cursor > L'9') {
        return false;
    }
    unsigned long long value = 0;
    for (; *cursor >= L'0' && *cursor <= L'9'; ++cursor) {
        value = value * 10 + static_cast<unsigned int>(*cursor - L'0');
        // Tested after each digit, so value is at most 4294967295 before the next multiplication
        // and the 64-bit sum cannot wrap, however long the run of digits.
        if (value > 0xFFFFFFFFull) {
            return false;
        }
    }
    const unsigned int magnitude = static_cast<unsigned int>(value);
    part = negative ? 0u - magnitude : magnitude;
    return true;
}

// "%d.%d.%d.%d" without the C runtime, whose handling of parts above
// 2147483647 differs from one runtime to the next.
void ReadVersionParts(const std::wstring& text, unsigned int parts[VERSION_PARTS])
{
    // Zeroed before any reading, because the loop below may return early: "1.2.x.4" gives 1, 2, 0,
    // 0, and the 4 is not reached.
    for (int i = 0; i < VERSION_PARTS; ++i) {
        parts[i] = 0;
    }
    const wchar_t* cursor = text.c_str();
    for (int i = 0; i < VERSION_PARTS; ++i) {
        if (i > 0) {
            if (*cursor != L'.') {
                return;
            }
            ++cursor;
        }
        if (!ReadVersionPart(cursor, parts[i])) {
            return;
        }
    }
}

}  // namespace

int CompareVersion(const std::wstring& a, const std::wstring& b)
{
    unsigned int left[VERSION_PARTS];
    unsigned int right[VERSION_PARTS];
    ReadVersionParts(a, left);
    ReadVersionParts(b, right);
    for (int i = 0; i < VERSION_PARTS; ++i) {
        if (left[i] != right[i]) {
            return left[i] < right[i] ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace oldscan
