/*
 * Loads the compatible products and registry paths named in setup.ini and turns the paths into the
 * list of installed products. Load runs in two stages: ReadSetupIni fills the compatible list and
 * the path list, then InitRegPaths probes each path and, where an entry allows it, falls back to a
 * legacy edition. Paths have to be read before they are probed. The object owns both lists and
 * hands out plain pointers into them, which end when a list is cleared. ReloadRecords repeats only
 * the second stage.
 */
#include "product/ProductInfoReg.h"

#include <new>

#include "system/Log.h"
#include "product/LegacyEdition.h"
#include "product/SetupIni.h"
#include "system/Registry.h"
#include "system/Text.h"

namespace oldscan {

static const wchar_t PACKAGE_SECTION[] = L"OLDSCAN";
static const wchar_t REGPATH_SECTION[] = L"OLDSCANREG";
static const wchar_t COMPATIBLE_PREFIX[] = L"COMPATIBLE_";
static const wchar_t REGPATH_PREFIX[] = L"REGKEYPATH_";

// Takes the first two non-empty fields as path and legacy flag, and ignores the rest. ",,Foo,,1,x"
// gives the path "Foo" and a true flag; "Foo" alone gives false. The outputs are left untouched
// when the result is false.
bool SplitRegKeyPath(const std::wstring& value, std::wstring* path, bool* probeLegacy)
{
    // Tokenizer rules: separators before and between fields are skipped, so
    // empty fields do not count.
    std::vector<std::wstring> fields;
    size_t pos = 0;
    while (fields.size() < 2) {
        const size_t start = value.find_first_not_of(L',', pos);
        if (start == std::wstring::npos) {
            break;
        }
        const size_t end = value.find(L',', start);
        fields.push_back(value.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) {
            break;
        }
        // Stays on the comma, which the next find_first_not_of skips together with its neighbours.
        pos = end;
    }
    // A value made only of commas names no key.
    if (fields.empty()) {
        return false;
    }
    *path = fields[0];
    *probeLegacy = fields.size() > 1 && fields[1] == L"1";
    return true;
}

bool ParseRegKeyPath(const std::wstring& value, CRegKeyPathEntry* entry)
{
    std::wstring written;
    bool probeLegacy = false;
    if (!SplitRegKeyPath(value, &written, &probeLegacy)) {
        return false;
    }
    // Compared with the written text so that a changed spelling shows up in the log.
    entry->m_strPath = NormalizeKeyPath(written);
    if (entry->m_strPath != written) {
        WriteLog(L"Registry path %s read as %s", written.c_str(), entry->m_strPath.c_str());
    }
    // Only backslashes: the maker's own key, which is no product's.
    if (entry->m_strPath.empty()) {
        return false;
    }
    entry->m_bProbeLegacy = probeLegacy ? TRUE : FALSE;
    return true;
}

// Spelled as the registry reads it, so that it compares with the product
// key it may name and never lies inside it by a trailing backslash.
static std::wstring ReadRegBackTo(const std::wstring& iniPath, const std::wstring& section)
{
    const std::wstring written = ReadIniString(iniPath, section.c_str(), L"REGBACKTO");
    const std::wstring normalized = NormalizeKeyPath(written);
    if (normalized != written) {
        WriteLog(L"REGBACKTO %s read as %s", written.c_str(), normalized.c_str());
    }
    return normalized;
}

CProductInfoReg::CProductInfoReg() : m_strInstallLogPath(GetInstallerLogPath()) {}

BOOL CProductInfoReg::Load()
{
    ReadSetupIni();
    // The result tells whether a product is installed, not whether setup.ini could be read: FALSE
    // is also the answer on a machine without one.
    return InitRegPaths();
}

void CProductInfoReg::ReadSetupIni()
{
    ReadSetupIniFrom(GetSetupIniPath());
}

void CProductInfoReg::ReadSetupIniFrom(const std::wstring& iniPath)
{

    // The loops run over the numbered sections and keys that the file really
    // holds: a stated count far beyond them would only add empty entries,
    // which match nothing.
    m_compatibleProducts.clear();
    const int compatibleCount = ReadIniInt(iniPath, PACKAGE_SECTION, L"COMPATIBLE_NUM");
    const std::vector<int> sections =
        FindNumberedNames(ReadIniSectionNames(iniPath), COMPATIBLE_PREFIX, compatibleCount);
    for (int i : sections) {
        const std::wstring section = Format(L"COMPATIBLE_%d", i);
        std::unique_ptr<CCompatibleProduct> entry(new (std::nothrow) CCompatibleProduct);
        // An entry that gets no memory is left out and the remaining ones are still read.
        if (!entry) {
            continue;
        }
        // Stored as written, with or without braces, because MatchCompatible compares the codes
        // through SameCode.
        entry->m_strProductCode = ReadIniString(iniPath, section.c_str(), L"PRODUCTID");
        entry->m_strUpgradeCode = ReadIniString(iniPath, section.c_str(), L"UPGRADEID");
        entry->m_strZupName = ReadIniString(iniPath, section.c_str(), L"ZUPNAME");
        entry->m_strRegBackTo = ReadRegBackTo(iniPath, section);
        entry->m_nForceQneMode = ReadIniInt(iniPath, section.c_str(), L"FORCEQNEMODE");
        m_compatibleProducts.push_back(std::move(entry));
    }

    m_regKeyPaths.clear();
    const int pathCount = ReadIniInt(iniPath, REGPATH_SECTION, L"REGKEYPATH_NUM");
    const std::vector<int> keys =
        FindNumberedNames(ReadIniKeyNames(iniPath, REGPATH_SECTION), REGPATH_PREFIX, pathCount);
    for (int j : keys) {
        const std::wstring key = Format(L"REGKEYPATH_%d", j);
        const std::wstring value = ReadIniString(iniPath, REGPATH_SECTION, key.c_str());
        CRegKeyPathEntry entry;
        // Empty values and those that name no key are dropped here, so InitRegPaths sees only
        // entries with a path.
        if (!value.empty() && ParseRegKeyPath(value, &entry)) {
            m_regKeyPaths.push_back(entry);
        }
    }
}

// Records are appended in the order of the path list. That order matters: the first record decides
// the status in ClassifySeveral and supplies the version for CheckInstalledVersion.
BOOL CProductInfoReg::InitRegPaths()
{
    for (const CRegKeyPathEntry& entry : m_regKeyPaths) {
        std::unique_ptr<CInstalledProduct> record(new (std::nothrow) CInstalledProduct);
        if (!record) {
            WriteLog(L"Allocate memory error for %s", entry.m_strPath.c_str());
            continue;
        }
        // ReadFromRegistry succeeds on a key without codes, so the codes are tested too; a record
        // with neither could not be told apart as a product.
        if (record->ReadFromRegistry(entry) &&
            (!record->m_strProductCode.empty() || !record->m_strUpgradeCode.empty())) {
            // Replaces the path set by the constructor, so that records made by a reload keep a
            // path given through SetInstallLogPath.
            record->m_strLogPath = m_strInstallLogPath;
            m_installedProducts.push_back(std::move(record));
            continue;
        }
        record.reset();
        WriteLog(L"Init RegPath:%s has error, because have no Productcode or Upgrade code", entry.m_strPath.c_str());
        // The legacy search is a fallback for this entry only, and what it finds takes the entry's
        // place in the order.
        if (entry.m_bProbeLegacy) {
            AddLegacyProduct();
        }
    }
    return !m_installedProducts.empty();
}

void CProductInfoReg::SetInstallLogPath(const std::wstring& path)
{
    // Kept in the object as well as in the records, since records created later take their path
    // from here.
    m_strInstallLogPath = path;
    for (const auto& record : m_installedProducts) {
        if (record) {
            record->m_strLogPath = path;
        }
    }
}

BOOL CProductInfoReg::ReloadRecords()
{
    // InitRegPaths only appends, so without clearing every product would be listed twice. Pointers
    // from GetInstalledProduct end here, and the new records start with their default status and
    // no compatible entry.
    m_installedProducts.clear();
    return InitRegPaths();
}

BOOL CProductInfoReg::AddLegacyProduct()
{
    std::unique_ptr<CInstalledProduct> record(new (std::nothrow) CInstalledProduct);
    if (!record) {
        WriteLog(L"Check uninstallPath error");
        return FALSE;
    }
    // On failure the partly filled record is released with its unique_ptr and the list stays
    // unchanged.
    if (!ReadLegacyEdition(record.get())) {
        return FALSE;
    }
    record->m_strLogPath = m_strInstallLogPath;
    m_installedProducts.push_back(std::move(record));
    return TRUE;
}

// The list keeps ownership. An index outside 0 to count - 1 gives null, so index 0 on an empty
// list can be asked for without a prior check, as CheckInstalledVersion does.
CInstalledProduct* CProductInfoReg::GetInstalledProduct(int index) const
{
    if (index < 0 || index >= GetInstalledCount()) {
        return nullptr;
    }
    return m_installedProducts[static_cast<size_t>(index)].get();
}

CCompatibleProduct* CProductInfoReg::GetCompatibleProduct(int index) const
{
    // The same bounds rule as for installed products: with two entries, 0 and 1 are valid and 2
    // gives null.
    if (index < 0 || index >= GetCompatibleCount()) {
        return nullptr;
    }
    return m_compatibleProducts[static_cast<size_t>(index)].get();
}

}  // namespace oldscan
