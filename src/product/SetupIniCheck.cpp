#include "product/SetupIniCheck.h"

#include <cstdarg>
#include <initializer_list>
#include <utility>
#include <vector>

#include "system/Log.h"
#include "product/ProductInfoReg.h"
#include "product/RegistryNames.h"
#include "product/SetupIni.h"
#include "system/Folders.h"
#include "system/Registry.h"
#include "system/Text.h"

namespace oldscan {

namespace {

void Warn(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring text = FormatV(format, args);
    va_end(args);
    WriteLogWithoutPrefix(L"setup.ini warning: %s", text.c_str());
}

bool ContainsNoCase(const std::vector<std::wstring>& names, const std::wstring& name)
{
    for (const std::wstring& candidate : names) {
        if (EqualsNoCase(candidate, name)) {
            return true;
        }
    }
    return false;
}

void CheckKeysPresent(const std::wstring& iniPath, const wchar_t* section, std::initializer_list<const wchar_t*> keys)
{
    const std::vector<std::wstring> names = ReadIniKeyNames(iniPath, section);
    for (const wchar_t* key : keys) {
        if (!ContainsNoCase(names, key)) {
            Warn(L"[%s] %s is missing", section, key);
        } else if (ReadIniString(iniPath, section, key).empty()) {
            Warn(L"[%s] %s is empty", section, key);
        }
    }
}

// A count beyond the numbered names that exist: the loop of a real run skips
// the missing ones, but they usually mean a forgotten or misnamed entry.
void CheckCount(const wchar_t* countName, int count, const std::vector<std::wstring>& names, const wchar_t* prefix,
                const wchar_t* what)
{
    const std::vector<int> existing = FindNumberedNames(names, prefix, count);
    if (count <= 0 || static_cast<int>(existing.size()) == count) {
        return;
    }
    int firstMissing = 0;
    while (firstMissing < static_cast<int>(existing.size()) &&
           existing[static_cast<size_t>(firstMissing)] == firstMissing) {
        ++firstMissing;
    }
    Warn(L"%s is %d, but %d of those %s do not exist (the first is %s%d)", countName, count,
         count - static_cast<int>(existing.size()), what, prefix, firstMissing);
}

void CheckKeyPathForm(const std::wstring& where, const std::wstring& path)
{
    if (path.find(L"..") != std::wstring::npos) {
        Warn(L"%s contains \"..\": %s", where.c_str(), path.c_str());
    }
    if (!path.empty() && path.front() == L'\\') {
        Warn(L"%s begins with a backslash: %s", where.c_str(), path.c_str());
    }
    if (!path.empty() && path.back() == L'\\') {
        Warn(L"%s ends with a backslash: %s", where.c_str(), path.c_str());
    }
}

// Whether "Software\Quillon Inc.\<path>" stays below the maker's key: ".."
// may climb out of it, and a full registry path does not belong there.
bool StaysBelowMakerKey(const std::wstring& path)
{
    const std::wstring upper = ToUpper(path);
    if (upper.compare(0, 5, L"HKEY_") == 0 || upper.compare(0, 4, L"HKLM") == 0 || upper.compare(0, 4, L"HKCU") == 0) {
        return false;
    }
    int depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        const std::wstring segment = path.substr(start, end - start);
        if (segment == L"..") {
            if (--depth < 0) {
                return false;
            }
        } else if (!segment.empty() && segment != L".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

void CheckCompatibleSection(const std::wstring& iniPath, int index, const std::wstring& packageProductCode)
{
    const std::wstring section = Format(L"COMPATIBLE_%d", index);
    CheckKeysPresent(iniPath, section.c_str(), {L"PRODUCTID", L"UPGRADEID", L"ZUPNAME"});
    const std::wstring productCode = ReadIniString(iniPath, section.c_str(), L"PRODUCTID");
    if (!productCode.empty() && EqualsNoCase(productCode, packageProductCode)) {
        Warn(L"[%s] is the package itself (PRODUCTID %s)", section.c_str(), productCode.c_str());
    }
    const std::wstring regBackTo = ReadIniString(iniPath, section.c_str(), L"REGBACKTO");
    CheckKeyPathForm(Format(L"[%s] REGBACKTO", section.c_str()), regBackTo);
    if (!regBackTo.empty() && !StaysBelowMakerKey(regBackTo)) {
        Warn(L"[%s] REGBACKTO leads outside %s: %s", section.c_str(), MAKER_ROOT, regBackTo.c_str());
    }
}

void CheckRegKeyPaths(const std::wstring& iniPath)
{
    CheckKeysPresent(iniPath, L"OLDSCANREG", {L"REGKEYPATH_NUM"});
    const int count = ReadIniInt(iniPath, L"OLDSCANREG", L"REGKEYPATH_NUM");
    const std::vector<std::wstring> keys = ReadIniKeyNames(iniPath, L"OLDSCANREG");
    CheckCount(L"REGKEYPATH_NUM", count, keys, L"REGKEYPATH_", L"keys");
    std::vector<std::pair<int, std::wstring>> seen;
    for (int j : FindNumberedNames(keys, L"REGKEYPATH_", count)) {
        const std::wstring key = Format(L"REGKEYPATH_%d", j);
        const std::wstring value = ReadIniString(iniPath, L"OLDSCANREG", key.c_str());
        // The path as written: the run reads it normalized.
        std::wstring written;
        bool probeLegacy = false;
        const std::wstring path = SplitRegKeyPath(value, &written, &probeLegacy) ? NormalizeKeyPath(written) : L"";
        if (path.empty()) {
            Warn(L"[OLDSCANREG] %s is empty", key.c_str());
            continue;
        }
        CheckKeyPathForm(L"[OLDSCANREG] " + key, written);
        for (const auto& earlier : seen) {
            if (EqualsNoCase(earlier.second, path)) {
                Warn(L"[OLDSCANREG] %s names the same path as REGKEYPATH_%d: %s", key.c_str(), earlier.first,
                     path.c_str());
                break;
            }
        }
        seen.emplace_back(j, path);
    }
}

}  // namespace

void CheckSetupIni(const std::wstring& iniPath)
{
    if (!PathExists(iniPath)) {
        Warn(L"%s does not exist", iniPath.empty() ? L"setup.ini" : iniPath.c_str());
        return;
    }
    CheckKeysPresent(iniPath, L"OLDSCAN", {L"PRODUCTID", L"UPGRADEID", L"ZUPNAME", L"ZUPPRODUCT"});
    const std::wstring packageProductCode = ReadIniString(iniPath, L"OLDSCAN", L"PRODUCTID");
    const int compatibleCount = ReadIniInt(iniPath, L"OLDSCAN", L"COMPATIBLE_NUM");
    const std::vector<std::wstring> sections = ReadIniSectionNames(iniPath);
    CheckCount(L"COMPATIBLE_NUM", compatibleCount, sections, L"COMPATIBLE_", L"sections");
    for (int i : FindNumberedNames(sections, L"COMPATIBLE_", compatibleCount)) {
        CheckCompatibleSection(iniPath, i, packageProductCode);
    }
    CheckRegKeyPaths(iniPath);
}

}  // namespace oldscan
