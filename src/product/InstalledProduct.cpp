/*
 * Builds the record of one installed product from the registry and finds the uninstall entry that
 * belongs to it. ReadFromRegistry fills the identity from the product key and, if it finds a code,
 * goes on to FindUninstallString, which needs m_strUninstallCode to be set. The key and installer
 * kind stored there are what GetUninstallEntryForm later judges by. IsUninstallEntryPresent asks
 * the registry afresh, so it also notices an entry that has gone since.
 */
#include "product/InstalledProduct.h"

#include <initializer_list>
#include <utility>

#include "system/Log.h"
#include "product/ProductInfoReg.h"
#include "product/RegistryNames.h"
#include "system/Registry.h"
#include "system/Text.h"

namespace oldscan {


// Product keys and uninstall entries are the program's own (32-bit) view of HKLM.
static void SelectMachineKey(CRegistry& registry)
{
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    // Without the fixed view, a lookup could land in the other half of a 64-bit registry and miss
    // the 32-bit entries.
    registry.m_b64BitView = FALSE;
}

CInstalledProduct::CInstalledProduct() : m_strLogPath(GetInstallerLogPath()) {}

std::wstring CInstalledProduct::GetProductKeyPath() const
{
    return MakerKeyPath(m_strRegPath);
}

BOOL CInstalledProduct::ReadFromRegistry(const CRegKeyPathEntry& entry)
{
    CRegistry registry;
    SelectMachineKey(registry);
    const std::wstring keyPath = MakerKeyPath(entry.m_strPath);
    // On failure the record keeps its earlier contents, because no field is written before the key
    // is open.
    if (!registry.SetKey(keyPath, FALSE)) {
        WriteLog(L"SetKey keyPath:%s fail", keyPath.c_str());
        return FALSE;
    }
    m_strRegPath = entry.m_strPath;
    m_strUninstallCode = registry.ReadString(L"PRODUCTID");
    // Two copies of one value with different fates: ReadProEdition may later replace
    // m_strProductCode, while the uninstall code must go on naming the real uninstall entry.
    m_strProductCode = m_strUninstallCode;
    m_strUpgradeCode = registry.ReadString(L"UPGRADEID");
    m_strZupName = registry.ReadString(L"ZUP_NAME");
    m_strZupProduct = registry.ReadString(L"ZUP_PRODUCT");
    m_strVersion = registry.ReadString(L"Version");
    // One code is enough to go on. With neither, the result is still TRUE, so the caller has to
    // check the codes itself, as InitRegPaths does.
    if (!m_strProductCode.empty() || !m_strUpgradeCode.empty()) {
        WriteLog(L"Last installed ProductID:%s in path:%s", m_strProductCode.c_str(), m_strRegPath.c_str());
        WriteLog(L"Last installed UpgradeID:%s in path:%s", m_strUpgradeCode.c_str(), m_strRegPath.c_str());
        FindUninstallString();
    } else {
        WriteLog(L"No past ID in HKLM path:%s", m_strRegPath.c_str());
    }
    return TRUE;
}

BOOL CInstalledProduct::FindUninstallString()
{
    CRegistry registry;
    SelectMachineKey(registry);
    BOOL found = FALSE;
    // The InstallShield form wins: an entry of that form without an uninstall
    // string hides a Windows Installer entry of the same code.
    const std::wstring installShieldKey = UninstallEntryPath(INSTALLSHIELD_ENTRY_PREFIX + m_strUninstallCode);
    if (m_strUninstallCode.empty()) {
        // "Uninstall\" with no code would open the whole uninstall list, which
        // the uninstall runner and the forced removal would then work on.
    } else if (registry.SetKey(installShieldKey, FALSE)) {
        m_bUseMsiInstaller = 0;
        // The key is stored before the command is checked. An entry without a command therefore
        // gives FALSE here, yet GetUninstallEntryForm still reports its form.
        m_strUninstallKey = installShieldKey;
        m_strUninstallString = registry.ReadString(L"UninstallString");
        if (!m_strUninstallString.empty()) {
            WriteLog(L"READ InstallShield UninstallString:%s", m_strUninstallString.c_str());
            found = TRUE;
        }
    } else {
        const std::wstring msiKey = UninstallEntryPath(m_strUninstallCode);
        if (registry.SetKey(msiKey, FALSE)) {
            m_bUseMsiInstaller = 1;
            m_strUninstallKey = msiKey;
            m_strUninstallString = registry.ReadString(L"UninstallString");
            // Without a command the entry is a remnant, as in the InstallShield form.
            if (!m_strUninstallString.empty()) {
                WriteLog(L"%s", (L"READ msi UninstallString:" + m_strUninstallString).c_str());
                found = TRUE;
            }
        }
    }
    if (!found) {
        WriteLog(L"%s", (L"Get ProductCode:" + m_strUninstallCode + L" uninstall path failed.").c_str());
    }
    return found;
}

BOOL IsUninstallEntryPresent(const std::wstring& uninstallCode, UninstallEntryForm form)
{
    // An empty code would make the second path the uninstall list itself, which exists and would
    // pass for an installed product.
    if (uninstallCode.empty()) {
        return FALSE;
    }
    CRegistry registry;
    SelectMachineKey(registry);
    const std::pair<UninstallEntryForm, const wchar_t*> forms[] = {
        {ENTRY_FORM_INSTALLSHIELD, INSTALLSHIELD_ENTRY_PREFIX}, {ENTRY_FORM_WINDOWS_INSTALLER, L""}};
    for (const auto& entry : forms) {
        // ENTRY_FORM_NONE lets both rows through. With ENTRY_FORM_WINDOWS_INSTALLER the first row
        // is skipped, so an existing "InstallShield_<code>" key alone gives FALSE.
        if ((form == ENTRY_FORM_NONE || form == entry.first) &&
            registry.KeyExists(UninstallEntryPath(entry.second + uninstallCode))) {
            return TRUE;
        }
    }
    return FALSE;
}

UninstallEntryForm CInstalledProduct::GetUninstallEntryForm() const
{
    // The key must be tested first: m_bUseMsiInstaller is 0 both for an InstallShield entry and
    // for a record where nothing was found.
    if (m_strUninstallKey.empty()) {
        return ENTRY_FORM_NONE;
    }
    return m_bUseMsiInstaller ? ENTRY_FORM_WINDOWS_INSTALLER : ENTRY_FORM_INSTALLSHIELD;
}

BOOL CInstalledProduct::UninstallEntryExists() const
{
    return IsUninstallEntryPresent(m_strUninstallCode);
}

}  // namespace oldscan
