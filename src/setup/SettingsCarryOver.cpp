#include "setup/SettingsCarryOver.h"

#include <initializer_list>
#include <utility>

#include "app/Log.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoReg.h"
#include "system/Registry.h"
#include "system/Text.h"

namespace oldscan {

static const wchar_t BACKUP_SUFFIX[] = L"_bak";

static void ResetBackupState(CInstalledProduct* record)
{
    record->m_machineBackup = CSettingsBackup();
    record->m_userBackup = CSettingsBackup();
    record->m_bUpdaterFlagsSaved = FALSE;
    record->m_dwEnableUpgradeEx = 0;
    record->m_dwNeverRemindMe = 0;
}

// The copy aside within one hive; HKEY_CURRENT_USER is the logged-on user's
// hive (CRegistry impersonates for it).
static void CopyAside(HKEY hRoot, CSettingsBackup& backup)
{
    if (backup.m_strSourceKey.empty() || backup.m_strBackupKey.empty()) {
        return;
    }
    backup.m_bCopied = CRegistry::CopyKey(hRoot, hRoot, backup.m_strSourceKey, backup.m_strBackupKey);
}

static void DeleteKeyIfItOpens(HKEY hRoot, const std::wstring& path)
{
    CRegistry registry;
    registry.m_hRootKey = hRoot;
    if (registry.SetKey(path, FALSE)) {
        registry.DeleteKey(path);
    }
}

// Copies the backup back over the source. When that fails nothing is
// deleted: the backup may be the only copy of the settings left.
static void CopyBack(HKEY hRoot, const CSettingsBackup& backup, const std::wstring& keyToDelete)
{
    if (!backup.m_bCopied) {
        return;
    }
    if (!CRegistry::CopyKey(hRoot, hRoot, backup.m_strBackupKey, backup.m_strSourceKey)) {
        return;
    }
    DeleteKeyIfItOpens(hRoot, keyToDelete);
}

// Compatible path: a REGBACKTO that is empty or names the product key itself
// means the "_bak" sibling.
static void ChooseCompatibleBackup(CSettingsBackup& backup)
{
    if (backup.m_strBackupKey.empty() || EqualsNoCase(backup.m_strBackupKey, backup.m_strSourceKey)) {
        backup.m_bSiblingCopy = TRUE;
        backup.m_strBackupKey = backup.m_strSourceKey + BACKUP_SUFFIX;
    }
}

std::wstring GetUpdaterPlatformKeyPath(const std::wstring& zupName)
{
    return Format(L"Software\\Quillon Inc.\\Quillon Software Updater\\Platforms\\%s", zupName.c_str());
}

std::wstring GetRegBackToPath(const CCompatibleProduct* compatible)
{
    if (compatible == nullptr || compatible->m_strRegBackTo.empty()) {
        return std::wstring();
    }
    return Format(L"Software\\Quillon Inc.\\%s", compatible->m_strRegBackTo.c_str());
}

BOOL SaveSettings(CInstalledProduct* record)
{
    ResetBackupState(record);
    const std::wstring source = record->GetProductKeyPath();
    record->m_machineBackup.m_strSourceKey = source;
    record->m_userBackup.m_strSourceKey = source;
    if (!source.empty()) {
        record->m_machineBackup.m_strBackupKey = source + BACKUP_SUFFIX;
        record->m_userBackup.m_strBackupKey = source + BACKUP_SUFFIX;
    }
    CopyAside(HKEY_LOCAL_MACHINE, record->m_machineBackup);
    CopyAside(HKEY_CURRENT_USER, record->m_userBackup);
    if (ReadUpdaterFlags(record->m_strZupName, &record->m_dwEnableUpgradeEx, &record->m_dwNeverRemindMe)) {
        record->m_bUpdaterFlagsSaved = TRUE;
    }
    return TRUE;
}

BOOL SaveSettingsForCompatible(CInstalledProduct* record)
{
    if (record->m_pCompatible == nullptr) {
        return TRUE;
    }
    ResetBackupState(record);
    const std::wstring source = record->GetProductKeyPath();
    const std::wstring carryOver = GetRegBackToPath(record->m_pCompatible);
    for (CSettingsBackup* backup : {&record->m_machineBackup, &record->m_userBackup}) {
        backup->m_strSourceKey = source;
        backup->m_strBackupKey = carryOver;
        ChooseCompatibleBackup(*backup);
    }
    CopyAside(HKEY_LOCAL_MACHINE, record->m_machineBackup);
    CopyAside(HKEY_CURRENT_USER, record->m_userBackup);
    return TRUE;
}

BOOL RestoreSettings(CInstalledProduct* record)
{
    CopyBack(HKEY_LOCAL_MACHINE, record->m_machineBackup, record->m_machineBackup.m_strBackupKey);
    CopyBack(HKEY_CURRENT_USER, record->m_userBackup, record->m_userBackup.m_strBackupKey);
    if (record->m_bConsumerUpgrade) {
        SetConsumerUpgrade(record->GetProductKeyPath());
    }
    return TRUE;
}

BOOL RestoreSettingsForCompatible(CInstalledProduct* record)
{
    // A distinct carry-over key keeps the old values for the new product; the
    // old product key itself goes.
    for (auto hive : {std::make_pair(HKEY_LOCAL_MACHINE, &record->m_machineBackup),
                      std::make_pair(HKEY_CURRENT_USER, &record->m_userBackup)}) {
        const CSettingsBackup& backup = *hive.second;
        CopyBack(hive.first, backup, backup.m_bSiblingCopy ? backup.m_strBackupKey : backup.m_strSourceKey);
    }
    return TRUE;
}

BOOL ReadUpdaterFlags(const std::wstring& zupName, DWORD* enableUpgradeEx, DWORD* neverRemindMe)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    if (!registry.SetKey(GetUpdaterPlatformKeyPath(zupName), FALSE)) {
        return FALSE;
    }
    *enableUpgradeEx = registry.ReadDword(L"EnableUpgradeEx", 1);
    *neverRemindMe = registry.ReadDword(L"NeverRemindMe", 0);
    return TRUE;
}

void WriteUpdaterFlags(const std::wstring& zupName, DWORD enableUpgradeEx, DWORD neverRemindMe)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    if (!registry.SetKey(GetUpdaterPlatformKeyPath(zupName), FALSE)) {
        return;
    }
    registry.WriteDword(L"EnableUpgradeEx", enableUpgradeEx);
    registry.WriteDword(L"NeverRemindMe", neverRemindMe);
}

void SetConsumerUpgrade(const std::wstring& productKeyPath)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    if (registry.SetKey(productKeyPath, TRUE)) {
        registry.WriteDword(L"ConsumerUpgrade", 1);
        WriteLog(L"SetKey C2L success");
    } else {
        WriteLog(L"SetKey C2L failed");
    }
}

}  // namespace oldscan
