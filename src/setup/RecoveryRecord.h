// What a run that replaces a product keeps on disk until it is done with it,
// so that the next run can finish one that was cut off: whose settings the
// "_bak" copies are (a later step deletes the product key that said so), the
// updater flags saved before the removal deleted them, and how far the run
// got. One key per product key, "<product key>_run" in HKEY_LOCAL_MACHINE,
// beside the copies.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

class CInstalledProduct;
class CProductInfoReg;

// How far the run got; each phase is written before the step that it names.
enum RecoveryPhase : DWORD {
    RECOVERY_NONE = 0,        // no record
    RECOVERY_COPYING = 1,     // the settings are being copied aside
    RECOVERY_REMOVING = 2,    // the removal was started
    RECOVERY_RESTORING = 3,   // the removal returned; the copies left in either hive still go back
    RECOVERY_INSTALLING = 4,  // the package install was started
};

const wchar_t* RecoveryPhaseName(DWORD phase);

// Written whole before the first copy aside: the record's identity and its
// saved updater flags.
void WriteRecoveryRecord(const CInstalledProduct& record);

// Before the install begins: how the outcome names the run (the products'
// m_strRunKind and m_strReplaced) goes into each record, for a next run
// that finds the install done.
void WriteRecordedRun(const CProductInfoReg& products);

// Moves the records of the products of the run that have one to `phase`.
void SetRecoveryPhase(const CProductInfoReg& products, DWORD phase);
void SetRecoveryPhase(const CInstalledProduct& record, DWORD phase);

// The run is done with them, once its outcome is logged: a run cut off
// before that finds the record and ends as this one did.
void RemoveRecoveryRecords(const CProductInfoReg& products);
void RemoveRecoveryRecord(const std::wstring& productKey);

// The phase of the record of `productKey` (RECOVERY_NONE without one), and
// the product it names into `record` when one is given.
DWORD ReadRecoveryRecord(const std::wstring& productKey, CInstalledProduct* record);

// How the outcome of the run that wrote the record names the run and the
// products it replaces; false without a record.
bool ReadRecordedRun(const std::wstring& productKey, std::wstring* runKind, std::wstring* replaced);

// The updater flags a cut run saved for the record's product key, when it
// saved any: the platform values may be gone with the removal since.
bool TakeSavedUpdaterFlags(CInstalledProduct* record);

}  // namespace oldscan
