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
    if (backup.m_bCopied) {
        WriteLog(L"Settings copied aside %s", DescribeCopyAside(hRoot, backup).c_str());
    }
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
    WriteLog(L"Settings copied back %s", DescribeCopyBack(hRoot, backup, keyToDelete).c_str());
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

static const wchar_t* HiveName(HKEY hRoot)
{
    return hRoot == HKEY_CURRENT_USER ? L"HKCU" : L"HKLM";
}

std::wstring DescribeCopyAside(HKEY hRoot, const CSettingsBackup& backup)
{
    return Format(L"in %s: %s to %s", HiveName(hRoot), backup.m_strSourceKey.c_str(), backup.m_strBackupKey.c_str());
}

std::wstring DescribeCopyBack(HKEY hRoot, const CSettingsBackup& backup, const std::wstring& keyToDelete)
{
    return Format(L"in %s: %s to %s, then %s deleted", HiveName(hRoot), backup.m_strBackupKey.c_str(),
                  backup.m_strSourceKey.c_str(), keyToDelete.c_str());
}

std::wstring KeyDeletedAfterRestore(const CSettingsBackup& backup, bool forCompatible)
{
    return forCompatible && !backup.m_bSiblingCopy ? backup.m_strSourceKey : backup.m_strBackupKey;
}

CSettingsBackup ChooseSettingsBackup(const CInstalledProduct& record, bool forCompatible)
{
    CSettingsBackup backup;
    backup.m_strSourceKey = record.GetProductKeyPath();
    if (forCompatible) {
        backup.m_strBackupKey = GetRegBackToPath(record.m_pCompatible);
        ChooseCompatibleBackup(backup);
    } else if (!backup.m_strSourceKey.empty()) {
        backup.m_strBackupKey = backup.m_strSourceKey + BACKUP_SUFFIX;
    }
    return backup;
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
    record->m_machineBackup = ChooseSettingsBackup(*record, false);
    record->m_userBackup = record->m_machineBackup;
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
    record->m_machineBackup = ChooseSettingsBackup(*record, true);
    record->m_userBackup = record->m_machineBackup;
    CopyAside(HKEY_LOCAL_MACHINE, record->m_machineBackup);
    CopyAside(HKEY_CURRENT_USER, record->m_userBackup);
    return TRUE;
}

BOOL RestoreSettings(CInstalledProduct* record)
{
    CopyBack(HKEY_LOCAL_MACHINE, record->m_machineBackup, KeyDeletedAfterRestore(record->m_machineBackup, false));
    CopyBack(HKEY_CURRENT_USER, record->m_userBackup, KeyDeletedAfterRestore(record->m_userBackup, false));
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
        CopyBack(hive.first, backup, KeyDeletedAfterRestore(backup, true));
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
