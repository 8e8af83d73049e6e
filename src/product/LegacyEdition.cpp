/*
 * Recognises earlier editions by fixed codes and gives their records an identity that
 * CompareProduct can work with. ReadLegacyEdition first looks for an InstallShield uninstall
 * entry, fills the record from it, and then lets ReadProEdition replace the identity if an updater
 * platform key is found. CloudEnable links the two steps: it is read in the first and decides
 * which rows the second may try.
 */
#include "product/LegacyEdition.h"

#include "system/Log.h"
#include "product/InstalledProduct.h"
#include "product/RegistryNames.h"
#include "system/Registry.h"
#include "system/Text.h"

namespace oldscan {

const wchar_t* const LEGACY_REG_PATH = REMOTE_SERVER_NAME;

namespace {


const wchar_t CONSUMER_SERVER_CODE[] = L"{5C0A7E31-B2D4-4F69-8A1E-3D7B90C4E6F2}";
const wchar_t REMOTE_SERVER_UPGRADE_CODE[] = L"{A84D1F07-6E93-4B2C-B5F0-E219C8D3A741}";

struct InstallShieldEdition {
    const wchar_t* code;
    const wchar_t* logMessage;
    // Only an edition with true here has CloudEnable read; for the others the record keeps its
    // initial 0.
    bool readsCloudEnable;
};

// Tried in this order; the first whose uninstall entry exists is taken.
const InstallShieldEdition INSTALLSHIELD_EDITIONS[] = {
    {CONSUMER_SERVER_CODE, L"Read old Consumer ver", true},
    {L"{3F9B62D0-C71E-4A85-9D43-07E5B1F8A2C6}", L"Read old ver 140", false},
    {L"{D1472EA9-0B3F-4C68-A2D9-5F8E6B13C0A7}", L"Read old ver 120", false},
};

struct UpdaterEdition {
    // The key that is looked for, separate from zupName because the two can differ: the last row
    // looks for QNAE80 and gives the record QNAF00.
    const wchar_t* platformKey;
    bool needsCloudEnable;
    const wchar_t* productCode;
    const wchar_t* upgradeCode;
    const wchar_t* zupName;
    const wchar_t* zupProduct;
    const wchar_t* logMessage;
};

// Pro, first OEM Pro, second OEM Pro, OEM display and remote-server editions.
const UpdaterEdition UPDATER_EDITIONS[] = {
    {L"QNAA00", true, L"{68E0B3F5-2A9C-4D17-8E46-B9C1D27F05A3}", L"{B61F9C48-D06A-4E3B-97C2-1A4E8F63D9B0}",
     L"QNAA00", L"QuillonPro", L"read Pro old version"},
    {L"QNAB00", true, L"{0E7C4A92-5F1B-4D38-B6A0-C83D9E2F471B}", L"{C93A1D6E-87B2-4F05-A4E9-2D6C0B5A8F13}",
     L"QNAB00", L"", L"read Pro old version( Varnell )"},
    {L"QNAC00", true, L"{47B8E2C1-A905-4E6D-8F3B-6C1A9D0E52F7}", L"{E6D0F8A3-3C47-4B91-9A5E-D08B2F7C16E4}",
     L"QNAC00", L"QuillonPro", L"read Pro old version( KRT )"},
    {L"QNAD00", false, L"{2B6F7D85-E1C9-4A03-B8D2-7F4A0E9C36B1}", L"{9A3E5B0C-64D8-4F27-A1C6-8B2D5E0F93A8}",
     L"QNAD00", L"SVR", L"read Orvalis version"},
    {L"QNAE80", false, CONSUMER_SERVER_CODE, REMOTE_SERVER_UPGRADE_CODE, L"QNAF00", L"SVR",
     L"read Orvalis version"},
};

// A key that exists but cannot be opened counts as absent, so the search moves on to the next
// edition.
bool MachineKeyOpens(const std::wstring& path)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    return registry.SetKey(path, FALSE) != FALSE;
}

}  // namespace

DWORD ReadCloudEnable(CInstalledProduct* record)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    // The path comes from m_strRegPath, which must be set before this call.
    if (!registry.SetKey(record->GetProductKeyPath(), FALSE)) {
        return 0;
    }
    const DWORD value = registry.ReadDword(L"CloudEnable", 0);
    WriteLog(L"Get CloudEnable val:%d", static_cast<int>(value));
    return value;
}

void ReadProEdition(CInstalledProduct* record)
{
    for (const UpdaterEdition& edition : UPDATER_EDITIONS) {
        // With CloudEnable 0 the first three rows are passed over and only QNAD00 and QNAE80 are
        // tried; with 1 all five are, in table order.
        if (edition.needsCloudEnable && record->m_nCloudEnable == 0) {
            continue;
        }
        if (!MachineKeyOpens(UpdaterPlatformKeyPath(edition.platformKey))) {
            continue;
        }
        // The uninstall code and the uninstall entry are left alone, so the removal still works on
        // the InstallShield edition that was found. If no row fits, the identity from
        // ReadLegacyEdition stays.
        record->m_strProductCode = edition.productCode;
        record->m_strUpgradeCode = edition.upgradeCode;
        record->m_strZupName = edition.zupName;
        record->m_strZupProduct = edition.zupProduct;
        WriteLog(L"%s", edition.logMessage);
        return;
    }
}

static const InstallShieldEdition* FindInstallShieldEdition()
{
    for (const InstallShieldEdition& edition : INSTALLSHIELD_EDITIONS) {
        if (MachineKeyOpens(UninstallEntryPath(INSTALLSHIELD_ENTRY_PREFIX + std::wstring(edition.code)))) {
            return &edition;
        }
    }
    return nullptr;
}

std::wstring FindLegacyUninstallCode()
{
    const InstallShieldEdition* found = FindInstallShieldEdition();
    return found != nullptr ? std::wstring(found->code) : std::wstring();
}

BOOL ReadLegacyEdition(CInstalledProduct* record)
{
    // Set before anything else because ReadCloudEnable builds its key path from it. It stays set
    // even when no edition is found.
    record->m_strRegPath = LEGACY_REG_PATH;
    const InstallShieldEdition* found = FindInstallShieldEdition();
    if (found == nullptr) {
        WriteLog(L"No old ver exist");
        return FALSE;
    }
    record->m_strProductCode = found->code;
    record->m_strUninstallCode = found->code;
    record->m_strUpgradeCode = REMOTE_SERVER_UPGRADE_CODE;
    record->m_strZupName = L"QNAF00";
    record->m_strZupProduct = L"SVR";
    WriteLog(L"%s", found->logMessage);
    if (found->readsCloudEnable) {
        record->m_nCloudEnable = static_cast<int>(ReadCloudEnable(record));
    }
    // Searches by m_strUninstallCode. Its result is not checked: the entry's key has opened, so
    // the edition counts as found even if it names no uninstaller.
    record->FindUninstallString();
    ReadProEdition(record);
    // Also true for the editions whose CloudEnable is not read, not just for one where the value
    // is 0 or missing.
    if (record->m_nCloudEnable == 0) {
        record->m_bConsumerUpgrade = TRUE;
    }
    return TRUE;
}

}  // namespace oldscan
