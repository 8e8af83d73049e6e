/*
 * Holds setup.ini against itself and against the registry, and logs a warning for each mismatch
 * without changing either. One warning counter is made at the entry point and handed by reference
 * through the checks, and its final count is the result. Control goes from the byte-order mark to
 * the package's own section, then to each numbered compatible section, and last to the list of
 * registry paths. Paths are compared in normalized form, while the checks of their form look at
 * the text as written.
 */
#include "product/SetupIniCheck.h"

#include <cstdarg>
#include <initializer_list>
#include <utility>
#include <vector>

#include "system/Log.h"
#include "product/InstalledProduct.h"
#include "product/ProductCode.h"
#include "product/ProductInfoReg.h"
#include "product/RegistryNames.h"
#include "product/SetupIni.h"
#include "system/FileSystem.h"
#include "system/Folders.h"
#include "system/Registry.h"
#include "system/Text.h"

namespace oldscan {

namespace {

const LONGLONG INI_READ_LIMIT = 1024 * 1024;
const char UTF8_BOM[] = "\xEF\xBB\xBF";

// The warnings of one check, counted for the plan's outcome line.
class CIniWarnings {
public:
    void Warn(const wchar_t* format, ...);
    int Count() const { return m_count; }

private:
    int m_count = 0;
};

// The text is formatted in full first and then passed on as an argument to "%s", so a percent sign
// in a value from setup.ini is not read as a format a second time.
void CIniWarnings::Warn(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring text = FormatV(format, args);
    va_end(args);
    WriteLogWithoutPrefix(L"setup.ini warning: %s", text.c_str());
    ++m_count;
}

// Product keys and their codes are the program's own (32-bit) view of HKLM.
std::wstring ReadMakerValue(const std::wstring& subPath, const wchar_t* name)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    registry.m_b64BitView = FALSE;
    // A key that does not open reads as empty text, just like an empty value. CheckCompatibleFound
    // therefore has to rule out empty codes before it compares.
    if (!registry.SetKey(MakerKeyPath(subPath), FALSE)) {
        return std::wstring();
    }
    return registry.ReadString(name);
}

bool MakerKeyExists(const std::wstring& subPath)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    registry.m_b64BitView = FALSE;
    return registry.KeyExists(MakerKeyPath(subPath)) != FALSE;
}

// Lists the keys directly below the maker's key by their relative names, so each can be passed to
// ReadMakerValue as it stands. A name that cannot be read is left out, and a root that does not
// open gives an empty list.
std::vector<std::wstring> MakerSubKeys()
{
    std::vector<std::wstring> names;
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    registry.m_b64BitView = FALSE;
    if (!registry.SetKey(MAKER_ROOT, FALSE)) {
        return names;
    }
    const int count = registry.GetSubKeyCount();
    for (int i = 0; i < count; ++i) {
        std::wstring name;
        if (registry.EnumSubKey(i, name)) {
            names.push_back(name);
        }
    }
    return names;
}

// The REGKEYPATH paths as the run reads them, normalized.
std::vector<std::wstring> ReadRegKeyPaths(const std::wstring& iniPath)
{
    std::vector<std::wstring> paths;
    const int count = ReadIniInt(iniPath, L"OLDSCANREG", L"REGKEYPATH_NUM");
    // Gaps and indices beyond the count are passed over: with a count of 3 and keys 0, 2 and 5,
    // entries 0 and 2 are read.
    for (int j : FindNumberedNames(ReadIniKeyNames(iniPath, L"OLDSCANREG"), L"REGKEYPATH_", count)) {
        std::wstring written;
        bool probeLegacy = false;
        const std::wstring value = ReadIniString(iniPath, L"OLDSCANREG", Format(L"REGKEYPATH_%d", j).c_str());
        // An entry that is empty before or after normalizing is dropped, so the comparisons made
        // with this list never meet an empty path.
        if (SplitRegKeyPath(value, &written, &probeLegacy) && !NormalizeKeyPath(written).empty()) {
            paths.push_back(NormalizeKeyPath(written));
        }
    }
    return paths;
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

void CheckKeysPresent(CIniWarnings& warnings, const std::wstring& iniPath, const wchar_t* section,
                      std::initializer_list<const wchar_t*> keys)
{
    // ReadIniString returns empty for a missing key and for an empty value alike. The list of key
    // names is what tells the two warnings apart.
    const std::vector<std::wstring> names = ReadIniKeyNames(iniPath, section);
    for (const wchar_t* key : keys) {
        if (!ContainsNoCase(names, key)) {
            warnings.Warn(L"[%s] %s is missing", section, key);
        } else if (ReadIniString(iniPath, section, key).empty()) {
            warnings.Warn(L"[%s] %s is empty", section, key);
        }
    }
}

// A count beyond the numbered names that exist: the loop of a real run skips
// the missing ones, but they usually mean a forgotten or misnamed entry.
void CheckCount(CIniWarnings& warnings, const wchar_t* countName, int count, const std::vector<std::wstring>& names,
                const wchar_t* prefix, const wchar_t* what)
{
    const std::vector<int> existing = FindNumberedNames(names, prefix, count);
    // The indices found are distinct and lie between 0 and count - 1, so an equal size means that
    // none is missing.
    if (count <= 0 || static_cast<int>(existing.size()) == count) {
        return;
    }
    // The indices are ascending, so the first position that differs from its value is the first
    // gap. For a count of 5 with 0, 1 and 3 present, the loop stops at 2, and the warning reports
    // 2 missing with 2 as the first. With only 0 and 1 present it runs to the end, and that
    // position, again 2, is the first missing index.
    int firstMissing = 0;
    while (firstMissing < static_cast<int>(existing.size()) &&
           existing[static_cast<size_t>(firstMissing)] == firstMissing) {
        ++firstMissing;
    }
    warnings.Warn(L"%s is %d, but %d of those %s do not exist (the first is %s%d)", countName, count,
                  count - static_cast<int>(existing.size()), what, prefix, firstMissing);
}

// The three tests are independent, so one path can draw several warnings: "\A\" draws two. An
// empty path draws none.
void CheckKeyPathForm(CIniWarnings& warnings, const std::wstring& where, const std::wstring& path)
{
    if (path.find(L"..") != std::wstring::npos) {
        warnings.Warn(L"%s contains \"..\": %s", where.c_str(), path.c_str());
    }
    if (!path.empty() && path.front() == L'\\') {
        warnings.Warn(L"%s begins with a backslash: %s", where.c_str(), path.c_str());
    }
    if (!path.empty() && path.back() == L'\\') {
        warnings.Warn(L"%s ends with a backslash: %s", where.c_str(), path.c_str());
    }
}

// Whether "Software\Quillon Inc.\<path>" stays below the maker's key: ".."
// may climb out of it, and a full registry path does not belong there.
bool StaysBelowMakerKey(const std::wstring& path)
{
    const std::wstring upper = ToUpper(path);
    // A path shorter than a prefix is compared with the characters it has and simply does not
    // match.
    if (upper.compare(0, 5, L"HKEY_") == 0 || upper.compare(0, 4, L"HKLM") == 0 || upper.compare(0, 4, L"HKCU") == 0) {
        return false;
    }
    int depth = 0;
    size_t start = 0;
    // The "<=" lets the loop take an empty last segment, as in "A\", where the start equals the
    // length. After the last segment the start lies beyond the length and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        const std::wstring segment = path.substr(start, end - start);
        if (segment == L"..") {
            // The depth counts keys below the maker's key. "A\..\B" goes 1, 0, 1 and stays inside.
            // "A\..\..\B" goes 1, 0, -1 and is refused at that point, although B would bring the
            // depth back to 0.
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

// Codes without braces are still taken as codes, but msiexec and the registry
// write them with braces.
void CheckCodeForm(CIniWarnings& warnings, const std::wstring& iniPath, const wchar_t* section, const wchar_t* key)
{
    const std::wstring value = ReadIniString(iniPath, section, key);
    if (IsBareCode(value)) {
        warnings.Warn(L"[%s] %s has no braces: %s is taken as the code %s", section, key, value.c_str(),
                      WithBraces(value).c_str());
    }
}

// Whether the key holds the product of the compatible section, by the codes
// the classification matches.
bool KeyHoldsProduct(const std::wstring& subPath, const std::wstring& productCode, const std::wstring& upgradeCode,
                     const std::wstring& zupName)
{
    // All three values have to match. The codes go through SameCode rather than a plain text
    // comparison, and the registry spells the third value "ZUP_NAME" where setup.ini has ZUPNAME.
    return SameCode(ReadMakerValue(subPath, L"PRODUCTID"), productCode) &&
           SameCode(ReadMakerValue(subPath, L"UPGRADEID"), upgradeCode) &&
           EqualsNoCase(ReadMakerValue(subPath, L"ZUP_NAME"), zupName);
}

// A compatible product is found only through a REGKEYPATH key holding its
// codes; one that is installed but found by none stays installed beside
// the package.
void CheckCompatibleFound(CIniWarnings& warnings, const std::wstring& iniPath, const std::wstring& section,
                          const std::vector<std::wstring>& regKeyPaths)
{
    const std::wstring productCode = ReadIniString(iniPath, section.c_str(), L"PRODUCTID");
    const std::wstring upgradeCode = ReadIniString(iniPath, section.c_str(), L"UPGRADEID");
    const std::wstring zupName = ReadIniString(iniPath, section.c_str(), L"ZUPNAME");
    // A missing registry value also reads as empty, so an empty code is no basis for a match.
    // CheckCompatibleSection has already had CheckKeysPresent warn about the gap.
    if (productCode.empty() || upgradeCode.empty()) {
        return;
    }
    for (const std::wstring& path : regKeyPaths) {
        if (KeyHoldsProduct(path, productCode, upgradeCode, zupName)) {
            return;
        }
    }
    // This loop has to come after the one over the REGKEYPATH paths: only because those did not
    // hold the product does a match here mean a key that none of them names.
    for (const std::wstring& name : MakerSubKeys()) {
        if (KeyHoldsProduct(name, productCode, upgradeCode, zupName)) {
            warnings.Warn(
                L"[%s] product %s is kept in %s\\%s, which no REGKEYPATH names: it would stay installed beside the "
                L"package",
                section.c_str(), productCode.c_str(), MAKER_ROOT, name.c_str());
            return;
        }
    }
    // The last sign of an installed product is its uninstall entry. That entry is named by the
    // code with braces, so a bare code from setup.ini gets them first.
    if (IsUninstallEntryPresent(WithBraces(productCode))) {
        warnings.Warn(
            L"[%s] product %s is installed, but no key of %s names it: it would stay installed beside the package",
            section.c_str(), productCode.c_str(), MAKER_ROOT);
    }
}

// The settings go to REGBACKTO whether or not a key is there: one that
// neither exists nor is a product key of setup.ini is usually a misspelling.
void CheckRegBackToKnown(CIniWarnings& warnings, const std::wstring& section, const std::wstring& regBackTo,
                         const std::vector<std::wstring>& regKeyPaths)
{
    const std::wstring path = NormalizeKeyPath(regBackTo);
    // An empty REGBACKTO is allowed, and one that leads outside the maker's key has already had
    // its own warning from CheckCompatibleSection.
    if (path.empty() || !StaysBelowMakerKey(regBackTo)) {
        return;
    }
    // A path that a REGKEYPATH names is accepted without a look at the registry, so a product that
    // is not installed on this machine causes no warning.
    for (const std::wstring& known : regKeyPaths) {
        if (EqualsNoCase(known, path)) {
            return;
        }
    }
    if (!MakerKeyExists(path)) {
        warnings.Warn(
            L"[%s] REGBACKTO names no key that exists or that a REGKEYPATH names: %s; the settings would land in a "
            L"new key",
            section.c_str(), regBackTo.c_str());
    }
}

void CheckCompatibleSection(CIniWarnings& warnings, const std::wstring& iniPath, int index,
                            const std::wstring& packageProductCode)
{
    const std::wstring section = Format(L"COMPATIBLE_%d", index);
    CheckKeysPresent(warnings, iniPath, section.c_str(), {L"PRODUCTID", L"UPGRADEID", L"ZUPNAME"});
    const std::wstring productCode = ReadIniString(iniPath, section.c_str(), L"PRODUCTID");
    // With both codes missing, the two empty texts would make the section look like the package
    // itself, hence the test for empty first.
    if (!productCode.empty() && EqualsNoCase(productCode, packageProductCode)) {
        warnings.Warn(L"[%s] is the package itself (PRODUCTID %s)", section.c_str(), productCode.c_str());
    }
    const std::wstring regBackTo = ReadIniString(iniPath, section.c_str(), L"REGBACKTO");
    CheckKeyPathForm(warnings, Format(L"[%s] REGBACKTO", section.c_str()), regBackTo);
    if (!regBackTo.empty() && !StaysBelowMakerKey(regBackTo)) {
        warnings.Warn(L"[%s] REGBACKTO leads outside %s: %s", section.c_str(), MAKER_ROOT, regBackTo.c_str());
    }
    // Read once here and handed to both checks below, so that they judge by the same list.
    const std::vector<std::wstring> regKeyPaths = ReadRegKeyPaths(iniPath);
    CheckRegBackToKnown(warnings, section, regBackTo, regKeyPaths);
    CheckCodeForm(warnings, iniPath, section.c_str(), L"PRODUCTID");
    CheckCodeForm(warnings, iniPath, section.c_str(), L"UPGRADEID");
    CheckCompatibleFound(warnings, iniPath, section, regKeyPaths);
}

// Without its header the paths belong to the section above them, where the
// run does not look for them.
bool CheckRegKeyPathSection(CIniWarnings& warnings, const std::wstring& iniPath)
{
    const std::vector<std::wstring> sections = ReadIniSectionNames(iniPath);
    // The result tells CheckRegKeyPaths whether to go on. Its further checks read this section, so
    // without the header they would only report the same cause again.
    if (ContainsNoCase(sections, L"OLDSCANREG")) {
        return true;
    }
    // The first section that holds a stray REGKEYPATH_NUM is named, which points to a lost header.
    // Either way a missing header gives exactly one warning.
    for (const std::wstring& section : sections) {
        if (ContainsNoCase(ReadIniKeyNames(iniPath, section.c_str()), L"REGKEYPATH_NUM")) {
            warnings.Warn(
                L"[OLDSCANREG] is missing: REGKEYPATH_NUM stands in [%s], where the run does not look for it; no "
                L"installed product would be found",
                section.c_str());
            return false;
        }
    }
    warnings.Warn(L"[OLDSCANREG] is missing: no installed product would be found");
    return false;
}

void CheckRegKeyPaths(CIniWarnings& warnings, const std::wstring& iniPath)
{
    if (!CheckRegKeyPathSection(warnings, iniPath)) {
        return;
    }
    CheckKeysPresent(warnings, iniPath, L"OLDSCANREG", {L"REGKEYPATH_NUM"});
    const int count = ReadIniInt(iniPath, L"OLDSCANREG", L"REGKEYPATH_NUM");
    const std::vector<std::wstring> keys = ReadIniKeyNames(iniPath, L"OLDSCANREG");
    CheckCount(warnings, L"REGKEYPATH_NUM", count, keys, L"REGKEYPATH_", L"keys");
    std::vector<std::pair<int, std::wstring>> seen;
    for (int j : FindNumberedNames(keys, L"REGKEYPATH_", count)) {
        const std::wstring key = Format(L"REGKEYPATH_%d", j);
        const std::wstring value = ReadIniString(iniPath, L"OLDSCANREG", key.c_str());
        // The path as written: the run reads it normalized.
        std::wstring written;
        bool probeLegacy = false;
        // An entry that names no path and one that normalizes to nothing both end up empty here
        // and get the same warning.
        const std::wstring path = SplitRegKeyPath(value, &written, &probeLegacy) ? NormalizeKeyPath(written) : L"";
        if (path.empty()) {
            warnings.Warn(L"[OLDSCANREG] %s is empty", key.c_str());
            continue;
        }
        CheckKeyPathForm(warnings, L"[OLDSCANREG] " + key, written);
        // Only the first earlier match is reported, and the entry joins the list even when it is a
        // repeat. If entries 0, 1 and 2 name one path, 1 and 2 each get one warning, and both
        // point to 0.
        for (const auto& earlier : seen) {
            if (EqualsNoCase(earlier.second, path)) {
                warnings.Warn(L"[OLDSCANREG] %s names the same path as REGKEYPATH_%d: %s", key.c_str(), earlier.first,
                              path.c_str());
                break;
            }
        }
        seen.emplace_back(j, path);
    }
}

// Windows' profile reader takes a UTF-8 byte-order mark for part of the first
// line, so the section that line opens is not found.
void CheckByteOrderMark(CIniWarnings& warnings, const std::wstring& iniPath)
{
    std::string bytes;
    FileSystem().Read(iniPath, bytes, INI_READ_LIMIT);
    // Fewer than three bytes cannot equal the mark, so an empty file ends here without a warning.
    if (bytes.compare(0, 3, UTF8_BOM) != 0) {
        return;
    }
    std::wstring section;
    if (bytes.size() > 3 && bytes[3] == '[') {
        // Byte 3 is the bracket, so the name starts at 4. For "[OLDSCAN]" the loop stops at the
        // closing bracket in byte 11. A line end stops it too, so a header without its bracket
        // does not pull the next line into the warning.
        for (size_t i = 4; i < bytes.size() && bytes[i] != ']' && bytes[i] != '\r' && bytes[i] != '\n'; ++i) {
            // The step through unsigned char keeps a byte such as 0xE9 at 0x00E9, where a signed
            // char would be extended to 0xFFE9.
            section += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
        }
        warnings.Warn(
            L"setup.ini begins with a UTF-8 byte-order mark: Windows' profile reader does not see its first "
            L"section [%s]",
            section.c_str());
        return;
    }
    warnings.Warn(
        L"setup.ini begins with a UTF-8 byte-order mark: Windows' profile reader takes it for part of the first line");
}

}  // namespace

int CheckSetupIni(const std::wstring& iniPath)
{
    CIniWarnings warnings;
    // Without the file, the checks below would report each required key as missing. This single
    // warning stands in for them, and the result is 1.
    if (!PathExists(iniPath)) {
        warnings.Warn(L"%s does not exist", iniPath.empty() ? L"setup.ini" : iniPath.c_str());
        return warnings.Count();
    }
    // This comes first because a mark hides the section on the first line: warnings about missing
    // keys further down may then be its consequence, and the log shows the cause above them.
    CheckByteOrderMark(warnings, iniPath);
    CheckKeysPresent(warnings, iniPath, L"OLDSCAN", {L"PRODUCTID", L"UPGRADEID", L"ZUPNAME", L"ZUPPRODUCT"});
    CheckCodeForm(warnings, iniPath, L"OLDSCAN", L"PRODUCTID");
    CheckCodeForm(warnings, iniPath, L"OLDSCAN", L"UPGRADEID");
    const std::wstring packageProductCode = ReadIniString(iniPath, L"OLDSCAN", L"PRODUCTID");
    const int compatibleCount = ReadIniInt(iniPath, L"OLDSCAN", L"COMPATIBLE_NUM");
    const std::vector<std::wstring> sections = ReadIniSectionNames(iniPath);
    CheckCount(warnings, L"COMPATIBLE_NUM", compatibleCount, sections, L"COMPATIBLE_", L"sections");
    // Numbering starts at 0, so with COMPATIBLE_NUM at 2 the sections 0 and 1 are checked and a
    // COMPATIBLE_2 is left alone.
    for (int i : FindNumberedNames(sections, L"COMPATIBLE_", compatibleCount)) {
        CheckCompatibleSection(warnings, iniPath, i, packageProductCode);
    }
    CheckRegKeyPaths(warnings, iniPath);
    return warnings.Count();
}

}  // namespace oldscan
