// What a run that replaces a product keeps on disk until it is done with it,
// so that the next run can finish one that was cut off: whose settings the
// "_bak" copies are (a later step deletes the product key that said so), the
// updater flags saved before the removal deleted them, and how far the run
// got. One key per product key, "<product key>_run" in HKEY_LOCAL_MACHINE,
// beside the copies. A record is set value by value, never deleted and
// written again: a cut while it changes leaves every value it held.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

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

// "<product key>_run".
std::wstring RecoveryRecordPath(const std::wstring& productKey);

// Sets the record's identity, the entry form it was found by and its saved
// updater flags, creating the record with its phase when it has none. Flags
// an earlier run saved there stay until they are given back.
void WriteRecoveryRecord(const CInstalledProduct& record);

// Before the install begins: how the outcome names the run (the products'
// m_strRunKind and m_strReplaced) goes into each record, for a next run
// that finds the install done.
void WriteRecordedRun(const CProductInfoReg& products);

// What the run decided, set in the record of every product it replaces
// before its first change: the update status word, the server mode, the
// number of products and each one's place in the order, its own status, its
// compatible entry, whether it was removed yet, and the package.
void RecordRunDecision(const CProductInfoReg& products, const std::wstring& packageCode);

// The record's product is gone by its removal.
void SetRecordedRemoval(const CInstalledProduct& record);

struct SRecordedDecision {
    bool present = false;  // a record of a run's decision (not one of an earlier checker)
    DWORD runStatus = 0;
    BOOL serverMode = 0;
    DWORD count = 0;
    DWORD order = 0;
    DWORD updateStat = 0;
    DWORD compatible = 0;  // 1-based index of the compatible entry, 0 none
    BOOL removed = 0;
    std::wstring package;
};
SRecordedDecision ReadRecordedDecision(const std::wstring& productKey);

// Moves the records of the products of the run that have one to `phase`.
void SetRecoveryPhase(const CProductInfoReg& products, DWORD phase);
void SetRecoveryPhase(const CInstalledProduct& record, DWORD phase);

// The run is done with them, once its outcome is logged: a run cut off
// before that finds the record and ends as this one did. Keys created only
// to hold the record go with it.
void RemoveRecoveryRecords(const CProductInfoReg& products);
void RemoveRecoveryRecord(const std::wstring& productKey);

// The phase of the record of `productKey`: RECOVERY_NONE without one.
DWORD ReadRecordedPhase(const std::wstring& productKey);

// The product the record of `productKey` names, into `record`; false
// without a record.
bool ReadRecordedProduct(const std::wstring& productKey, CInstalledProduct* record);

// The entry form the record's product was found by (ENTRY_FORM_NONE when it
// had none or there is no record).
DWORD ReadRecordedEntryForm(const std::wstring& productKey);

// How the outcome of the run that wrote the record names the run and the
// products it replaces; false without a record.
bool ReadRecordedRun(const std::wstring& productKey, std::wstring* runKind, std::wstring* replaced);

// Copies into `record` the updater flags a cut run saved in the record of
// its product key, when it saved any: the platform values may be gone with
// the removal since.
bool CopyRecordedUpdaterFlags(CInstalledProduct* record);

// Every record under the maker's key, beside whatever key: one that is not
// the checker's own (outside the maker's key, naming a key other than the
// one it sits beside, values of the wrong type, no phase) is logged and
// removed, and nothing it names is touched. The product keys of the others.
std::vector<std::wstring> FindOwnRecoveryRecords();

}  // namespace oldscan
