#include "setup/RecoveryRecord.h"

#include "system/Log.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoReg.h"
#include "setup/InterruptedRun.h"
#include "system/Registry.h"
#include "system/Text.h"

namespace oldscan {

static const wchar_t RECORD_SUFFIX[] = L"_run";

namespace {

// The record's product identity, as the run read it from the product key or
// the legacy table.
struct StringField {
    const wchar_t* name;
    std::wstring CInstalledProduct::*member;
};
const StringField STRING_FIELDS[] = {
    {L"RegPath", &CInstalledProduct::m_strRegPath},           {L"ProductCode", &CInstalledProduct::m_strProductCode},
    {L"UpgradeCode", &CInstalledProduct::m_strUpgradeCode},   {L"ZupName", &CInstalledProduct::m_strZupName},
    {L"ZupProduct", &CInstalledProduct::m_strZupProduct},     {L"Version", &CInstalledProduct::m_strVersion},
    {L"UninstallCode", &CInstalledProduct::m_strUninstallCode},
};

const wchar_t PHASE[] = L"Phase";
const wchar_t RUN_KIND[] = L"RunKind";
const wchar_t REPLACED[] = L"Replaced";
const wchar_t ENABLE_UPGRADE_EX[] = L"EnableUpgradeEx";
const wchar_t NEVER_REMIND_ME[] = L"NeverRemindMe";

std::wstring RecordPath(const std::wstring& productKey)
{
    return NormalizeKeyPath(productKey) + RECORD_SUFFIX;
}

bool OpenRecord(CRegistry& registry, const std::wstring& productKey, BOOL create)
{
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    return NormalizeKeyPath(productKey).size() > 0 && registry.SetKey(RecordPath(productKey), create) != FALSE;
}

}  // namespace

const wchar_t* RecoveryPhaseName(DWORD phase)
{
    switch (phase) {
    case RECOVERY_COPYING:
        return L"settings copied aside";
    case RECOVERY_REMOVING:
        return L"removal begun";
    case RECOVERY_RESTORING:
        return L"removal done, copy back begun";
    case RECOVERY_INSTALLING:
        return L"install begun";
    default:
        return L"unknown";
    }
}

void WriteRecoveryRecord(const CInstalledProduct& record)
{
    const std::wstring productKey = record.GetProductKeyPath();
    RemoveRecoveryRecord(productKey);
    CRegistry registry;
    if (!OpenRecord(registry, productKey, TRUE)) {
        WriteLog(L"Recovery record %s could not be written", RecordPath(productKey).c_str());
        return;
    }
    bool written = true;
    for (const StringField& field : STRING_FIELDS) {
        written = registry.WriteString(field.name, record.*field.member) && written;
    }
    written = registry.WriteDword(L"MsiInstaller", record.m_bUseMsiInstaller ? 1 : 0) && written;
    written = registry.WriteDword(L"ConsumerUpgrade", record.m_bConsumerUpgrade ? 1 : 0) && written;
    written = registry.WriteDword(L"CloudEnable", static_cast<DWORD>(record.m_nCloudEnable)) && written;
    if (record.m_bUpdaterFlagsSaved) {
        written = registry.WriteDword(ENABLE_UPGRADE_EX, record.m_dwEnableUpgradeEx) && written;
        written = registry.WriteDword(NEVER_REMIND_ME, record.m_dwNeverRemindMe) && written;
    }
    // The phase last: a record without one was cut off while it was written.
    written = registry.WriteDword(PHASE, RECOVERY_COPYING) && written;
    WriteLog(written ? L"Recovery record %s written" : L"Recovery record %s could not be written",
             RecordPath(productKey).c_str());
}

void SetRecoveryPhase(const CInstalledProduct& record, DWORD phase)
{
    CRegistry registry;
    if (OpenRecord(registry, record.GetProductKeyPath(), FALSE) && registry.ReadDword(PHASE, 0) != phase) {
        registry.WriteDword(PHASE, phase);
        WriteLog(L"Recovery record %s: %s", RecordPath(record.GetProductKeyPath()).c_str(), RecoveryPhaseName(phase));
    }
}

void WriteRecordedRun(const CProductInfoReg& products)
{
    for (int i = 0; i < products.GetInstalledCount(); ++i) {
        const CInstalledProduct* record = products.GetInstalledProduct(i);
        CRegistry registry;
        if (record != nullptr && OpenRecord(registry, record->GetProductKeyPath(), FALSE)) {
            registry.WriteString(RUN_KIND, products.m_strRunKind);
            registry.WriteString(REPLACED, products.m_strReplaced);
        }
    }
}

void SetRecoveryPhase(const CProductInfoReg& products, DWORD phase)
{
    for (int i = 0; i < products.GetInstalledCount(); ++i) {
        if (const CInstalledProduct* record = products.GetInstalledProduct(i)) {
            SetRecoveryPhase(*record, phase);
        }
    }
}

void RemoveRecoveryRecord(const std::wstring& productKey)
{
    CRegistry registry;
    if (OpenRecord(registry, productKey, FALSE)) {
        registry.DeleteKey(RecordPath(productKey));
    }
}

void RemoveRecoveryRecords(const CProductInfoReg& products)
{
    for (const std::wstring& key : GetRecoveryProductKeys(products)) {
        CRegistry registry;
        // Silent: the outcome line stays the log's last.
        if (OpenRecord(registry, key, FALSE)) {
            registry.DeleteKey(RecordPath(key));
        }
    }
}

DWORD ReadRecoveryRecord(const std::wstring& productKey, CInstalledProduct* record)
{
    CRegistry registry;
    if (!OpenRecord(registry, productKey, FALSE)) {
        return RECOVERY_NONE;
    }
    const DWORD phase = registry.ReadDword(PHASE, RECOVERY_NONE);
    if (record == nullptr || phase == RECOVERY_NONE) {
        return phase;
    }
    for (const StringField& field : STRING_FIELDS) {
        record->*field.member = registry.ReadString(field.name);
    }
    record->m_bUseMsiInstaller = registry.ReadDword(L"MsiInstaller", 0) != 0 ? TRUE : FALSE;
    record->m_bConsumerUpgrade = registry.ReadDword(L"ConsumerUpgrade", 0) != 0 ? TRUE : FALSE;
    record->m_nCloudEnable = static_cast<int>(registry.ReadDword(L"CloudEnable", 0));
    if (registry.ValueExists(ENABLE_UPGRADE_EX) && registry.ValueExists(NEVER_REMIND_ME)) {
        record->m_bUpdaterFlagsSaved = TRUE;
        record->m_dwEnableUpgradeEx = registry.ReadDword(ENABLE_UPGRADE_EX, 1);
        record->m_dwNeverRemindMe = registry.ReadDword(NEVER_REMIND_ME, 0);
    }
    return phase;
}

bool ReadRecordedRun(const std::wstring& productKey, std::wstring* runKind, std::wstring* replaced)
{
    CRegistry registry;
    if (!OpenRecord(registry, productKey, FALSE)) {
        return false;
    }
    *runKind = registry.ReadString(RUN_KIND);
    *replaced = registry.ReadString(REPLACED);
    return true;
}

bool TakeSavedUpdaterFlags(CInstalledProduct* record)
{
    CInstalledProduct saved;
    if (ReadRecoveryRecord(record->GetProductKeyPath(), &saved) == RECOVERY_NONE || !saved.m_bUpdaterFlagsSaved) {
        return false;
    }
    record->m_bUpdaterFlagsSaved = TRUE;
    record->m_dwEnableUpgradeEx = saved.m_dwEnableUpgradeEx;
    record->m_dwNeverRemindMe = saved.m_dwNeverRemindMe;
    WriteLog(L"Updater flags of %s taken from the recovery record", record->m_strRegPath.c_str());
    return true;
}

}  // namespace oldscan
