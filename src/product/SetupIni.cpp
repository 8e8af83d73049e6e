/*
 * Wraps the Windows profile functions as reads of one ini file: strings, integers, lists of names,
 * and the numbered entries among those names. A caller first reads the names of a section or of
 * the file, narrows them by a prefix and the count the file states, and then reads the values of
 * the indices that remain. No state is kept between calls, and an empty path gives empty results
 * or 0.
 */
#include "product/SetupIni.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "system/Folders.h"
#include "system/Text.h"

namespace oldscan {

static const size_t VALUE_BUFFER_CHARS = MAX_PATH;
static const DWORD FIRST_LIST_CHARS = 4096;
// A list of names larger than this is not a setup.ini of ours; what fits is used.
static const DWORD MAX_LIST_CHARS = 16u * 1024u * 1024u;

// Splits a double-NUL-terminated list of names.
static std::vector<std::wstring> SplitNameList(const wchar_t* list, size_t chars)
{
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start < chars && list[start] != L'\0') {
        const std::wstring name(list + start);
        names.push_back(name);
        // The 1 steps over the name's NUL: in "AB\0C\0\0" the second name starts at 3, and the
        // empty name at 5 ends the loop.
        start += name.size() + 1;
    }
    return names;
}

// The profile functions report a list that did not fit by returning size - 2.
template <typename ReadList>
static std::vector<std::wstring> ReadNameList(ReadList readList)
{
    for (DWORD size = FIRST_LIST_CHARS; size <= MAX_LIST_CHARS; size *= 2) {
        std::vector<wchar_t> buffer(size, L'\0');
        const DWORD length = readList(buffer.data(), size);
        // A return of 4094 for size 4096 means a cut list, so the next pass asks with 8192. The
        // largest size is accepted whatever comes back, so the loop ends with a result.
        if (length + 2 < size || size == MAX_LIST_CHARS) {
            return SplitNameList(buffer.data(), std::min<size_t>(length + 1, size));
        }
    }
    return std::vector<std::wstring>();
}

// Callers rebuild the name from the index, so "01" must not pass as 1: it would lead them to an
// entry "..._1" that may not exist.
static bool ParseIndex(const std::wstring& digits, int* index)
{
    // Only the form that "%d" of a non-negative number writes.
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == L'0')) {
        return false;
    }
    long long value = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9') {
            return false;
        }
        value = value * 10 + (c - L'0');
    }
    // Ten digits reach 9999999999, which fits a long long but not an int.
    if (value > INT_MAX) {
        return false;
    }
    *index = static_cast<int>(value);
    return true;
}

std::wstring SetupIniPathIn(const std::wstring& folder)
{
    // Without a folder, "\setup.ini" would be read from the root of the
    // current drive.
    return folder.empty() ? std::wstring() : Format(L"%s\\%s", folder.c_str(), L"setup.ini");
}

std::wstring GetSetupIniPath()
{
    return SetupIniPathIn(QueryProgramFolder());
}

std::wstring ReadIniString(const std::wstring& iniPath, const wchar_t* section, const wchar_t* key)
{
    wchar_t buffer[VALUE_BUFFER_CHARS] = {};
    if (iniPath.empty()) {
        return std::wstring();
    }
    ::GetPrivateProfileStringW(section, key, L"", buffer, INI_VALUE_CHARS, iniPath.c_str());
    buffer[VALUE_BUFFER_CHARS - 1] = L'\0';
    return buffer;
}

int ReadIniInt(const std::wstring& iniPath, const wchar_t* section, const wchar_t* key)
{
    return iniPath.empty() ? 0 : static_cast<int>(::GetPrivateProfileIntW(section, key, 0, iniPath.c_str()));
}

std::vector<int> FindNumberedNames(const std::vector<std::wstring>& names, const std::wstring& prefix, int count)
{
    std::vector<int> indices;
    for (const std::wstring& name : names) {
        int index = 0;
        // The digit test keeps out names that only share the prefix, such as REGKEYPATH_NUM.
        // Indices start at 0, so a count of 0 or less finds nothing.
        if (name.size() > prefix.size() && EqualsNoCase(name.substr(0, prefix.size()), prefix) &&
            ParseIndex(name.substr(prefix.size()), &index) && index < count) {
            indices.push_back(index);
        }
    }
    std::sort(indices.begin(), indices.end());
    // Prefixes match without regard to case, so "COMPATIBLE_1" and "compatible_1" both give 1.
    // Unique drops only neighbouring repeats and therefore needs the sort before it.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

std::vector<std::wstring> ReadIniSectionNames(const std::wstring& iniPath)
{
    return ReadNameList([&iniPath](wchar_t* buffer, DWORD size) {
        return iniPath.empty() ? 0 : ::GetPrivateProfileSectionNamesW(buffer, size, iniPath.c_str());
    });
}

std::vector<std::wstring> ReadIniKeyNames(const std::wstring& iniPath, const wchar_t* section)
{
    return ReadNameList([&iniPath, section](wchar_t* buffer, DWORD size) {
        // A null key name makes the profile function list the section's keys instead of reading a
        // value.
        return iniPath.empty() ? 0 : ::GetPrivateProfileStringW(section, nullptr, L"", buffer, size, iniPath.c_str());
    });
}

}  // namespace oldscan
