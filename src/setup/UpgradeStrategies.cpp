/*
 * Replaces installed products with the package through one shared sequence, varied by a table of
 * traits for the four kinds of replacement. The public entry points hand their traits to
 * RunStrategy, which records the decision, saves settings, removes the products one by one,
 * restoring settings after each, and starts the installer once no removal has failed. The product
 * records carry the state between these steps: m_nUpdateStat selects what is done to a record, and
 * m_bRemoved marks one whose removal is already behind it. Recovery phases are set ahead of the
 * step they stand for, so the order of calls matters.
 */
#include "setup/UpgradeStrategies.h"

#include "system/Log.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoReg.h"
#include "setup/RecoveryRecord.h"
#include "setup/SettingsCarryOver.h"
#include "setup/SetupLauncher.h"
#include "uninstall/UninstallRunner.h"

namespace oldscan {

namespace {

// What sets the four strategies apart; the steps are the same for all.
struct StrategyTraits {
    const wchar_t* startMessage;    // null: none
    const wchar_t* emptyMessage;
    const wchar_t* failureMessage;  // null: none
    bool silentAfterFirst;          // the first record gets the run's flag, the others 1; else all 1
    int installType;
    // Set for the minor and the major upgrade; WriteBackUpdaterFlags then runs once RunSetup has
    // returned.
    bool writeBackUpdaterFlags;
};

// Uses the new-install type although products are removed first. Without a failure message,
// RunStrategy adds no log line of its own when a removal fails.
const StrategyTraits DIFF_PRODUCT = {nullptr, L"DoDiffProductInstall product size error", nullptr, true,
                                     SETUP_NEW_INSTALL, false};
const StrategyTraits MINOR_UPGRADE = {L"DoMinorUpgrade", L"DoMinorUpgrade product size error",
                                      L"DoMinorUpgrade uninstall failed, one product uninstall failed.", true,
                                      SETUP_MINOR_UPGRADE, true};
const StrategyTraits MAJOR_UPGRADE = {L"DoMajorUpgrade", L"DoMajorUpgrade product size error",
                                      L"DoMajorUpgrade uninstall failed, one product uninstall failed.", false,
                                      SETUP_UPGRADE, true};
// Runs the installer with the same type as a major upgrade, but does not write the updater flags
// back afterwards.
const StrategyTraits COMPATIBLE_UPGRADE = {L"DoCompatibleUpgrade", L"Current Product size error",
                                           L"DoMajorUpgrade uninstall failed", false, SETUP_UPGRADE, false};

// Settings are saved and restored around the removal for these two states alone: a minor upgrade's
// product stays in place, and a different product's settings are not carried over.
bool IsReplaced(const CInstalledProduct* record)
{
    return record->m_nUpdateStat == static_cast<int>(UPDATE_MAJOR) ||
           record->m_nUpdateStat == static_cast<int>(UPDATE_COMPATIBLE);
}

// Goes over the whole list before RemoveAll starts, so the settings of every replaced record are
// saved before the first uninstaller can touch them.
void SaveReplacedSettings(CProductInfoReg* products)
{
    for (int i = 0; i < products->GetInstalledCount(); ++i) {
        CInstalledProduct* record = products->GetInstalledProduct(i);
        if (record != nullptr && record->m_nUpdateStat == static_cast<int>(UPDATE_MINOR)) {
            // Reinstalled in place: the install resets the flags to the package's defaults.
            SaveUpdaterFlags(record);
            WriteRecoveryRecord(*record);
        }
        // Also ends the turn of a minor-upgrade record, which IsReplaced does not count.
        if (record == nullptr || !IsReplaced(record)) {
            continue;
        }
        // The pointer, not the status, picks the routine. RestoreReplacedSettings tests the same
        // pointer, so m_pCompatible must not change between the two calls.
        if (record->m_pCompatible != nullptr) {
            SaveSettingsForCompatible(record);
        } else {
            SaveSettings(record);
        }
    }
}

// The counterpart of SaveReplacedSettings: both use the same status and pointer tests, so a change
// to one needs the same change in the other. It also runs after a failed removal, with `removed`
// false.
void RestoreReplacedSettings(CInstalledProduct* record, bool removed)
{
    if (!IsReplaced(record)) {
        return;
    }
    const BOOL bRemoved = removed ? TRUE : FALSE;
    if (record->m_pCompatible != nullptr) {
        RestoreSettingsForCompatible(record, bRemoved);
    } else {
        RestoreSettings(record, bRemoved);
    }
}

// The record's own status decides here, not the strategy that is running, so a list of mixed
// records has each one handled by its kind.
SRemoval RemoveProduct(CInstalledProduct* record, const std::wstring& productCode, int bSilent,
                       ConsoleUserToken consoleToken)
{
    SRemoval removal;
    switch (record->m_nUpdateStat) {
    case UPDATE_DIFF_PRODUCT:
    case UPDATE_MAJOR:
    case UPDATE_COMPATIBLE:
        return RemoveInstalledProduct(record, productCode, bSilent, consoleToken);
    case UPDATE_MINOR:
        PrepareReinstall(record);
        return removal;
    default:
        // RemoveAll reads zero as a failed removal, so a record with any other status lands in
        // failedRemovals and keeps the installer from starting.
        removal.result = 0;
        return removal;
    }
}

// With bSilent 0, a different-product install or a minor upgrade passes 0 for index 0 and 1 for
// index 1 onwards; the other two pass 1 throughout. The index is the place in the list, so a null
// record at 0 uses up the run's flag.
int RemovalSilentFlag(const StrategyTraits& traits, int index, int bSilent)
{
    return (traits.silentAfterFirst && index == 0) ? bSilent : 1;
}

const StrategyTraits* TraitsOf(unsigned int status)
{
    switch (status) {
    case UPDATE_DIFF_PRODUCT:
        return &DIFF_PRODUCT;
    case UPDATE_MINOR:
        return &MINOR_UPGRADE;
    case UPDATE_MAJOR:
        return &MAJOR_UPGRADE;
    case UPDATE_COMPATIBLE:
        return &COMPATIBLE_UPGRADE;
    default:
        return nullptr;
    }
}

// A product the cut run this one finishes had removed is not removed again:
// its entry may now be the package's own, or one its uninstaller left behind.
SRemoval RemovedByTheCutRun(const CInstalledProduct& record)
{
    WriteLog(L"Product %s of path:%s was removed by the interrupted run", record.m_strUninstallCode.c_str(),
             record.m_strRegPath.c_str());
    return SRemoval();
}

// Every record is dealt with, also after a failure; its settings go back
// right after its own removal, to where the removal's result says.
void RemoveAll(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
               ConsoleUserToken consoleToken, const StrategyTraits& traits, SStrategyResult& result)
{
    for (int i = 0; i < products->GetInstalledCount(); ++i) {
        CInstalledProduct* record = products->GetInstalledProduct(i);
        if (record == nullptr) {
            continue;
        }
        const int silent = RemovalSilentFlag(traits, i, bSilent);
        // Read before m_bRemoved is set further down. It tells a removal done by the earlier run
        // from one done now, so the uninstaller is not started twice and the record stays out of
        // nothingRemoved.
        const bool removedBefore = record->m_bRemoved != FALSE;
        // Set before the uninstaller starts, so a run cut off during the removal is found in this
        // phase.
        SetRecoveryPhase(*record, RECOVERY_REMOVING);
        const SRemoval removal =
            removedBefore ? RemovedByTheCutRun(*record) : RemoveProduct(record, productCode, silent, consoleToken);
        const bool gone = removal.result != 0;
        // Entered after a failed removal too, because the settings go back in both cases.
        SetRecoveryPhase(*record, RECOVERY_RESTORING);
        if (!removal.logPath.empty()) {
            result.removalLogs.emplace_back(record, removal.logPath);
        }
        if (removal.restartNeeded) {
            result.restartNeeded.push_back(record);
        }
        if (!gone) {
            result.failedRemovals.push_back(record);
        } else if (record->m_nUpdateStat != static_cast<int>(UPDATE_MINOR)) {
            // Marked and recorded before the settings are restored, so a run cut off during the
            // restore does not lead to a second removal.
            record->m_bRemoved = TRUE;
            SetRecordedRemoval(*record);
            result.removed.push_back(record);
            // Counted as removed while its entry stays: a remnant with nothing to remove.
            if (!removedBefore && record->UninstallEntryExists()) {
                result.nothingRemoved.push_back(record);
            }
        }
        RestoreReplacedSettings(record, gone);
    }
}

// Runs whatever the installer's result was. Records whose flags were not saved are passed over, so
// that unset values do not replace what the install wrote.
void WriteBackUpdaterFlags(CProductInfoReg* products)
{
    for (int i = 0; i < products->GetInstalledCount(); ++i) {
        const CInstalledProduct* record = products->GetInstalledProduct(i);
        const bool installedOver = record != nullptr && (record->m_nUpdateStat == static_cast<int>(UPDATE_MAJOR) ||
                                                         record->m_nUpdateStat == static_cast<int>(UPDATE_MINOR));
        if (installedOver && record->m_bUpdaterFlagsSaved) {
            WriteUpdaterFlags(record->m_strZupName, record->m_dwEnableUpgradeEx, record->m_dwNeverRemindMe);
        }
    }
}

// Ends in one of three ways: an empty list leaves the result as it was built, a failed removal
// returns the filled lists with installReached false, and otherwise `install` holds what RunSetup
// reported.
SStrategyResult RunStrategy(const StrategyTraits& traits, CProductInfoReg* products,
                            const std::wstring& productCode, int bSilent, ConsoleUserToken consoleToken,
                            const std::wstring& extraProps, const std::wstring& userInfo)
{
    SStrategyResult result;
    if (traits.startMessage != nullptr) {
        WriteLog(traits.startMessage);
    }
    if (products == nullptr || products->GetInstalledCount() == 0) {
        WriteLog(traits.emptyMessage);
        return result;
    }
    // Comes before anything is saved or removed, so the decision is on record for whatever part of
    // the run follows.
    RecordRunDecision(*products, productCode);
    SaveReplacedSettings(products);
    RemoveAll(products, productCode, bSilent, consoleToken, traits, result);
    // One failure is enough to stop. If one of three removals fails, the other two products stay
    // removed, the restore step has run for all three, and the installer is not started.
    if (!result.failedRemovals.empty()) {
        if (traits.failureMessage != nullptr) {
            WriteLog(traits.failureMessage);
        }
        return result;
    }
    WriteRecordedRun(*products);
    // Set before RunSetup, so a cut during the install can be told from one during the removals.
    SetRecoveryPhase(*products, RECOVERY_INSTALLING);
    // Means only that the removals let the run come this far; whether the installer really started
    // is in install.started.
    result.installReached = true;
    result.install = RunSetup(extraProps, userInfo, products, productCode, bSilent, consoleToken, traits.installType);
    if (traits.writeBackUpdaterFlags) {
        WriteBackUpdaterFlags(products);
    }
    return result;
}

}  // namespace

// `installType` is written only when the result is true; on false the caller's value stays as it
// was.
bool GetStrategyInstallType(unsigned int status, int* installType)
{
    const StrategyTraits* traits = TraitsOf(status);
    if (traits == nullptr) {
        return false;
    }
    *installType = traits->installType;
    return true;
}

// RemoveProduct calls this in place of a removal, so the marker is set before the installer runs.
void PrepareReinstall(CInstalledProduct* record)
{
    if (record->m_bConsumerUpgrade) {
        SetConsumerUpgrade(record->GetProductKeyPath());
    }
}

// The four entry points differ only in the traits they pass. None of them compares its kind with
// the status of the records, so the caller has to pick the matching one.
SStrategyResult DoDiffProductInstall(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                                     ConsoleUserToken consoleToken, const std::wstring& extraProps,
                                     const std::wstring& userInfo)
{
    return RunStrategy(DIFF_PRODUCT, products, productCode, bSilent, consoleToken, extraProps, userInfo);
}

SStrategyResult DoMinorUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                               ConsoleUserToken consoleToken, const std::wstring& extraProps,
                               const std::wstring& userInfo)
{
    return RunStrategy(MINOR_UPGRADE, products, productCode, bSilent, consoleToken, extraProps, userInfo);
}

SStrategyResult DoMajorUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                               ConsoleUserToken consoleToken, const std::wstring& extraProps,
                               const std::wstring& userInfo)
{
    return RunStrategy(MAJOR_UPGRADE, products, productCode, bSilent, consoleToken, extraProps, userInfo);
}

SStrategyResult DoCompatibleUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                                    ConsoleUserToken consoleToken, const std::wstring& extraProps,
                                    const std::wstring& userInfo)
{
    return RunStrategy(COMPATIBLE_UPGRADE, products, productCode, bSilent, consoleToken, extraProps, userInfo);
}

}  // namespace oldscan
