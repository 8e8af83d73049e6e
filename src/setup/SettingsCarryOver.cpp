#include "setup/SettingsCarryOver.h"

#include <initializer_list>
#include <utility>

#include "system/Log.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoReg.h"
#include "product/RegistryNames.h"
#include "setup/RecoveryRecord.h"
#include "system/Registry.h"
#include "system/Text.h"

namespace oldscan {

const wchar_t SETTINGS_COPY_SUFFIX[] = L"_bak";

static void ResetBackupState(CInstalledProduct* record)
{
    record->m_machineBackup = CSettingsBackup();
    record->m_userBackup = CSettingsBackup();
    record->m_bUpdaterFlagsSaved = FALSE;
    record->m_dwEnableUpgradeEx = 0;
    record->m_dwNeverRemindMe = 0;
}

// "in HKLM: <source> to <copy>" and "in HKLM: <copy> to <destination>, then
// [<source> and ]<copy> deleted": how the log names the two steps.
static std::wstring DescribeCopyAside(HKEY hRoot, const CSettingsBackup& backup)
{
    return Format(L"in %s: %s to %s", RootName(hRoot), backup.m_strSourceKey.c_str(), backup.m_strBackupKey.c_str());
}

static std::wstring DescribeCopyBack(HKEY hRoot, const CSettingsBackup& backup, const std::wstring& destination,
                              bool removeSource)
{
    return Format(L"in %s: %s to %s, then %s%s%s deleted", RootName(hRoot), backup.m_strBackupKey.c_str(),
                  destination.c_str(), removeSource ? backup.m_strSourceKey.c_str() : L"",
                  removeSource ? L" and " : L"", backup.m_strBackupKey.c_str());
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

// Puts the copy where the settings belong now and removes it, and records
// where they are. When the copy back fails nothing is deleted: the copy may
// be the only one left, and the settings are where it is.
static void PutBack(HKEY hRoot, CSettingsBackup& backup, const std::wstring& destination, bool removeSource)
{
    if (!backup.m_bCopied) {
        return;
    }
    if (!CRegistry::CopyKey(hRoot, hRoot, backup.m_strBackupKey, destination)) {
        backup.m_strSettingsKey = backup.m_strBackupKey;
        WriteLog(L"Settings could not be copied back in %s: %s to %s; they stay in %s", RootName(hRoot),
                 backup.m_strBackupKey.c_str(), destination.c_str(), backup.m_strBackupKey.c_str());
        return;
    }
    backup.m_strSettingsKey = destination;
    WriteLog(L"Settings copied back %s", DescribeCopyBack(hRoot, backup, destination, removeSource).c_str());
    if (removeSource) {
        DeleteKeyIfItOpens(hRoot, backup.m_strSourceKey);
    }
    DeleteKeyIfItOpens(hRoot, backup.m_strBackupKey);
}

// Compatible path. The copy aside always goes to the "_bak" sibling: the
// carry-over key receives the settings only once the removal went through, so
// a failed or cut-off removal never leaves the old product's identity there.
// A REGBACKTO that is empty, names the product key itself or lies inside it
// (it would go with the product key) keeps the settings in the product key.
static void ChooseCompatibleBackup(CSettingsBackup& backup, const std::wstring& carryOver)
{
    backup.m_strBackupKey = backup.m_strSourceKey + SETTINGS_COPY_SUFFIX;
    if (carryOver.empty() || IsSameOrInsideKey(carryOver, backup.m_strSourceKey)) {
        backup.m_bSiblingCopy = TRUE;
    }
}

// The keys the carry-over of `record` works on in either hive: the product
// key and its "_bak" copy. `forCompatible` chooses the compatible path.
static CSettingsBackup ChooseSettingsBackup(const CInstalledProduct& record, bool forCompatible)
{
    CSettingsBackup backup;
    backup.m_strSourceKey = NormalizeKeyPath(record.GetProductKeyPath());
    if (forCompatible) {
        ChooseCompatibleBackup(backup, GetRegBackToPath(record.m_pCompatible));
    } else if (!backup.m_strSourceKey.empty()) {
        backup.m_strBackupKey = backup.m_strSourceKey + SETTINGS_COPY_SUFFIX;
    }
    return backup;
}

// Whether the copy goes on into the REGBACKTO key `carryOver` (and the old
// product key goes) rather than back into the product key.
static bool CarriesToRegBackTo(const CSettingsBackup& backup, const std::wstring& carryOver, BOOL bRemoved)
{
    return bRemoved && !backup.m_bSiblingCopy && !carryOver.empty();
}

static std::wstring GetUpdaterPlatformKeyPath(const std::wstring& zupName)
{
    // Without a name the path would be the Platforms key itself.
    if (NormalizeKeyPath(zupName).empty()) {
        return std::wstring();
    }
    return UpdaterPlatformKeyPath(zupName);
}

std::wstring GetRegBackToPath(const CCompatibleProduct* compatible)
{
    const std::wstring regBackTo = compatible != nullptr ? NormalizeKeyPath(compatible->m_strRegBackTo) : std::wstring();
    if (regBackTo.empty()) {
        return std::wstring();
    }
    return MakerKeyPath(regBackTo);
}

void SaveUpdaterFlags(CInstalledProduct* record)
{
    if (GetUpdaterPlatformKeyPath(record->m_strZupName).empty()) {
        WriteLog(L"No updater name in path:%s, updater flags not saved", record->m_strRegPath.c_str());
    } else if (CopyRecordedUpdaterFlags(record) ||
               ReadUpdaterFlags(record->m_strZupName, &record->m_dwEnableUpgradeEx, &record->m_dwNeverRemindMe)) {
        record->m_bUpdaterFlagsSaved = TRUE;
    }
}

void SaveSettings(CInstalledProduct* record)
{
    ResetBackupState(record);
    record->m_machineBackup = ChooseSettingsBackup(*record, false);
    record->m_userBackup = record->m_machineBackup;
    SaveUpdaterFlags(record);
    WriteRecoveryRecord(*record);
    CopyAside(HKEY_LOCAL_MACHINE, record->m_machineBackup);
    CopyAside(HKEY_CURRENT_USER, record->m_userBackup);
}

void SaveSettingsForCompatible(CInstalledProduct* record)
{
    if (record->m_pCompatible == nullptr) {
        return;
    }
    ResetBackupState(record);
    const std::wstring source = NormalizeKeyPath(record->GetProductKeyPath());
    const std::wstring carryOver = GetRegBackToPath(record->m_pCompatible);
    if (!carryOver.empty() && !EqualsNoCase(carryOver, source) && IsSameOrInsideKey(carryOver, source)) {
        WriteLog(L"REGBACKTO %s lies inside %s, settings stay in the product key", carryOver.c_str(), source.c_str());
    }
    record->m_machineBackup = ChooseSettingsBackup(*record, true);
    record->m_userBackup = record->m_machineBackup;
    WriteRecoveryRecord(*record);
    CopyAside(HKEY_LOCAL_MACHINE, record->m_machineBackup);
    CopyAside(HKEY_CURRENT_USER, record->m_userBackup);
}

void RestoreSettings(CInstalledProduct* record, BOOL bRemoved)
{
    PutBack(HKEY_LOCAL_MACHINE, record->m_machineBackup, record->m_machineBackup.m_strSourceKey, false);
    PutBack(HKEY_CURRENT_USER, record->m_userBackup, record->m_userBackup.m_strSourceKey, false);
    // The marker asks the install to take the product over; a product still
    // installed keeps its key as it was.
    if (bRemoved && record->m_bConsumerUpgrade) {
        SetConsumerUpgrade(record->GetProductKeyPath());
    }
}

void RestoreSettingsForCompatible(CInstalledProduct* record, BOOL bRemoved)
{
    // Once the old product is gone, a distinct carry-over key receives its
    // values for the new product and the old product key goes. A product that
    // is still installed gets its own key back, and the carry-over key is
    // left as it was.
    const std::wstring carryOver = GetRegBackToPath(record->m_pCompatible);
    for (auto hive : {std::make_pair(HKEY_LOCAL_MACHINE, &record->m_machineBackup),
                      std::make_pair(HKEY_CURRENT_USER, &record->m_userBackup)}) {
        CSettingsBackup& backup = *hive.second;
        const bool carry = CarriesToRegBackTo(backup, carryOver, bRemoved);
        PutBack(hive.first, backup, carry ? carryOver : backup.m_strSourceKey, carry);
    }
}

BOOL ReadUpdaterFlags(const std::wstring& zupName, DWORD* enableUpgradeEx, DWORD* neverRemindMe)
{
    const std::wstring platform = GetUpdaterPlatformKeyPath(zupName);
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    if (platform.empty() || !registry.SetKey(platform, FALSE)) {
        return FALSE;
    }
    *enableUpgradeEx = registry.ReadDword(L"EnableUpgradeEx", 1);
    *neverRemindMe = registry.ReadDword(L"NeverRemindMe", 0);
    return TRUE;
}

void WriteUpdaterFlags(const std::wstring& zupName, DWORD enableUpgradeEx, DWORD neverRemindMe)
{
    const std::wstring platform = GetUpdaterPlatformKeyPath(zupName);
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    if (platform.empty() || !registry.SetKey(platform, FALSE)) {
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
