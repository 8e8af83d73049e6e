/*
 * Keeps a registry key ending in "_run" beside a product key, from which a later run learns how
 * far this one got. WriteRecoveryRecord stores the product's identity, and RecordRunDecision calls
 * it and adds what the run decided; the setters for phase, removal and run outcome then change a
 * record only where one exists. Readers fall back to defaults for a missing record or value.
 * Access by product key first tests that the key lies strictly inside the maker's key, while
 * FindOwnRecoveryRecords searches that key itself and deletes records that fail its checks.
 */
#include "setup/RecoveryRecord.h"

#include <cwchar>

#include "system/Log.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoReg.h"
#include "product/RegistryNames.h"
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
// The writer, the reader and the type check in WhyNotOwnRecord all loop over this table, so a text
// field added here is handled by all three. The names are what is stored in the registry: renaming
// one makes records already written unreadable for that field.
const StringField STRING_FIELDS[] = {
    {L"RegPath", &CInstalledProduct::m_strRegPath},           {L"ProductCode", &CInstalledProduct::m_strProductCode},
    {L"UpgradeCode", &CInstalledProduct::m_strUpgradeCode},   {L"ZupName", &CInstalledProduct::m_strZupName},
    {L"ZupProduct", &CInstalledProduct::m_strZupProduct},     {L"Version", &CInstalledProduct::m_strVersion},
    {L"UninstallCode", &CInstalledProduct::m_strUninstallCode},
};

// The same value name as the first entry of STRING_FIELDS; WhyNotOwnRecord needs it singly to
// compare the record with the place it was found in.
const wchar_t REG_PATH[] = L"RegPath";
const wchar_t PHASE[] = L"Phase";
const wchar_t RUN_KIND[] = L"RunKind";
const wchar_t REPLACED[] = L"Replaced";
const wchar_t MSI_INSTALLER[] = L"MsiInstaller";
const wchar_t ENTRY_FORM[] = L"EntryForm";
const wchar_t CONSUMER_UPGRADE[] = L"ConsumerUpgrade";
const wchar_t CLOUD_ENABLE[] = L"CloudEnable";
const wchar_t ENABLE_UPGRADE_EX[] = L"EnableUpgradeEx";
const wchar_t NEVER_REMIND_ME[] = L"NeverRemindMe";
const wchar_t CREATED_KEYS[] = L"CreatedKeys";
const wchar_t RUN_STATUS[] = L"RunStatus";
const wchar_t SERVER_MODE[] = L"ServerMode";
const wchar_t COUNT[] = L"Count";
const wchar_t ORDER[] = L"Order";
const wchar_t UPDATE_STAT[] = L"UpdateStat";
const wchar_t COMPATIBLE[] = L"Compatible";
const wchar_t REMOVED[] = L"Removed";
const wchar_t PACKAGE[] = L"Package";

// The number values a record may hold; every other value of it is text.
const wchar_t* const DWORD_VALUES[] = {PHASE,           MSI_INSTALLER, ENTRY_FORM,   CONSUMER_UPGRADE, CLOUD_ENABLE,
                                       ENABLE_UPGRADE_EX, NEVER_REMIND_ME, CREATED_KEYS, RUN_STATUS,     SERVER_MODE,
                                       COUNT,           ORDER,         UPDATE_STAT,  COMPATIBLE,       REMOVED};
// These are added after the record is made, Package by RecordRunDecision and the other two by
// WriteRecordedRun, so a valid record may lack them.
const wchar_t* const STRING_VALUES[] = {RUN_KIND, REPLACED, PACKAGE};

bool OpenRecordAt(CRegistry& registry, const std::wstring& recordPath, BOOL create)
{
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    return registry.SetKey(recordPath, create) != FALSE;
}

// A product key strictly inside the maker's key: an empty RegPath names the
// maker's key itself, whose record would lie beside it.
bool IsInsideMakerKey(const std::wstring& key)
{
    return IsSameOrInsideKey(key, MAKER_ROOT) && !EqualsNoCase(NormalizeKeyPath(key), MAKER_ROOT);
}

// The test comes before the open, so even with `create` TRUE no record is made for a key outside
// the maker's key.
bool OpenRecord(CRegistry& registry, const std::wstring& productKey, BOOL create)
{
    return IsInsideMakerKey(productKey) && OpenRecordAt(registry, RecoveryRecordPath(productKey), create);
}

std::wstring ParentOf(const std::wstring& path)
{
    // For "A\B\C" this gives "A\B"; a path with no backslash has no parent and gives an empty
    // string.
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool KeyOpens(const std::wstring& path)
{
    CRegistry registry;
    return OpenRecordAt(registry, path, FALSE);
}

// How many of the keys above the record, up to the maker's key, are missing
// now: the record's creation makes them, and its removal takes them again.
DWORD CountMissingParents(const std::wstring& recordPath)
{
    DWORD missing = 0;
    // Climbs until a key opens: with the record's parent and the key above it missing and the
    // third one there, the result is 2. A key that exists implies that those above it do, so the
    // climb can end there.
    for (std::wstring parent = ParentOf(recordPath); IsSameOrInsideKey(parent, MAKER_ROOT) && !KeyOpens(parent);
         parent = ParentOf(parent)) {
        ++missing;
    }
    return missing;
}

// Keys the record's creation made go with it, unless something was put into
// them since.
void RemoveCreatedParents(const std::wstring& recordPath, DWORD created)
{
    std::wstring parent = ParentOf(recordPath);
    // Goes from the deepest key upwards, at most `created` steps: with 2, the record's parent and
    // then that key's parent. The first key that is in use or cannot be deleted ends it, because
    // the keys above it then still have a subkey.
    for (DWORD i = 0; i < created && IsSameOrInsideKey(parent, MAKER_ROOT); ++i, parent = ParentOf(parent)) {
        CRegistry registry;
        if (!OpenRecordAt(registry, parent, FALSE) || registry.GetSubKeyCount() != 0 ||
            registry.GetValueCount() != 0 || !registry.DeleteSingleKey(parent)) {
            return;
        }
    }
}

void RemoveRecordAt(const std::wstring& recordPath)
{
    CRegistry registry;
    if (!OpenRecordAt(registry, recordPath, FALSE)) {
        return;
    }
    // Read before the deletion, since the count is stored in the record itself.
    const DWORD created = registry.ReadDword(CREATED_KEYS, 0);
    // The parents are tried only once the record is gone; while it exists, its direct parent has a
    // subkey and would not count as empty.
    if (registry.DeleteKey(recordPath)) {
        RemoveCreatedParents(recordPath, created);
    }
}

}  // namespace

std::wstring RecoveryRecordPath(const std::wstring& productKey)
{
    // WhyNotOwnRecord and FindOwnRecoveryRecords cut the suffix off again by its length, so it
    // must stay the very end of the path.
    return NormalizeKeyPath(productKey) + RECORD_SUFFIX;
}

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

// Creates the record or writes over the one that is there. A rewrite sets the phase back to
// RECOVERY_COPYING but leaves values it does not write, such as RunKind, as they were.
void WriteRecoveryRecord(const CInstalledProduct& record)
{
    const std::wstring productKey = record.GetProductKeyPath();
    const std::wstring recordPath = RecoveryRecordPath(productKey);
    // Settled before OpenRecord creates the key: afterwards the record would open and its missing
    // parents would exist, so the count would be 0.
    const bool fresh = IsInsideMakerKey(productKey) && !KeyOpens(recordPath);
    const DWORD missingParents = fresh ? CountMissingParents(recordPath) : 0;
    CRegistry registry;
    if (!OpenRecord(registry, productKey, TRUE)) {
        WriteLog(L"Recovery record %s could not be written", recordPath.c_str());
        return;
    }
    registry.HoldAsRunRecord();
    bool written = true;
    if (fresh) {
        // Left alone on a rewrite: the parents exist by then, and a new count of 0 would make
        // RemoveRecordAt leave behind the keys that the first write had made.
        written = registry.WriteDword(CREATED_KEYS, missingParents) && written;
    }
    for (const StringField& field : STRING_FIELDS) {
        // The write stands before `&& written` so that it runs even after an earlier one failed;
        // the other way round, one failure would skip all values after it.
        written = registry.WriteString(field.name, record.*field.member) && written;
    }
    written = registry.WriteDword(MSI_INSTALLER, record.m_bUseMsiInstaller ? 1 : 0) && written;
    // The recovery looks for the uninstall entry in this form, which tells the product from a
    // package with the same code in the other form.
    written = registry.WriteDword(ENTRY_FORM, record.GetUninstallEntryForm()) && written;
    written = registry.WriteDword(CONSUMER_UPGRADE, record.m_bConsumerUpgrade ? 1 : 0) && written;
    // The cast keeps a negative value: -1 is stored as 0xFFFFFFFF, and ReadRecordedProduct casts
    // it back to -1.
    written = registry.WriteDword(CLOUD_ENABLE, static_cast<DWORD>(record.m_nCloudEnable)) && written;
    // Without saved flags both values stay out, rather than being written as 0, which a reader
    // could not tell from a real setting.
    if (record.m_bUpdaterFlagsSaved) {
        written = registry.WriteDword(ENABLE_UPGRADE_EX, record.m_dwEnableUpgradeEx) && written;
        written = registry.WriteDword(NEVER_REMIND_ME, record.m_dwNeverRemindMe) && written;
    }
    // The phase last: a record without one was cut off while it was made.
    written = registry.WriteDword(PHASE, RECOVERY_COPYING) && written;
    registry.NameAsRunRecord(L"recovery record");
    WriteLog(written ? L"Recovery record %s written" : L"Recovery record %s could not be written",
             recordPath.c_str());
}

// Gives the place in the list counted from 1, so that 0 can mean no compatible product: the first
// entry is stored as 1, and TakeUpTheCutRun subtracts 1 again. The pointers are compared, so a
// product equal in content but not from this list gives 0 as well.
static DWORD CompatibleIndexOf(const CProductInfoReg& products, const CInstalledProduct& record)
{
    for (int i = 0; i < products.GetCompatibleCount(); ++i) {
        if (record.m_pCompatible != nullptr && products.GetCompatibleProduct(i) == record.m_pCompatible) {
            return static_cast<DWORD>(i) + 1;
        }
    }
    return 0;
}

// Gives each installed product's record the same run-wide values and its own place in the list.
// With three products the records hold Count 3 and the orders 0, 1 and 2; RecordsHoldOneRun takes
// the decisions up only when each place below Count occurs once.
void RecordRunDecision(const CProductInfoReg& products, const std::wstring& packageCode)
{
    for (int i = 0; i < products.GetInstalledCount(); ++i) {
        const CInstalledProduct* record = products.GetInstalledProduct(i);
        if (record == nullptr) {
            continue;
        }
        // Comes first because the open below does not create a record; where the write could not
        // make one, this product is passed over.
        WriteRecoveryRecord(*record);
        CRegistry registry;
        if (!OpenRecord(registry, record->GetProductKeyPath(), FALSE)) {
            continue;
        }
        registry.WriteDword(RUN_STATUS, products.m_nRunStatus);
        registry.WriteDword(SERVER_MODE, products.m_bForceServerMode ? 1 : 0);
        registry.WriteDword(COUNT, static_cast<DWORD>(products.GetInstalledCount()));
        registry.WriteDword(ORDER, static_cast<DWORD>(i));
        registry.WriteDword(UPDATE_STAT, static_cast<DWORD>(record->m_nUpdateStat));
        registry.WriteDword(COMPATIBLE, CompatibleIndexOf(products, *record));
        registry.WriteDword(REMOVED, record->m_bRemoved ? 1 : 0);
        registry.WriteString(PACKAGE, packageCode);
    }
}

// Marks the removal once: a second call finds the value at 1 and neither writes nor logs. A run
// that takes the record up then does not look for the product's uninstall entry, as one with its
// code may belong to the package.
void SetRecordedRemoval(const CInstalledProduct& record)
{
    CRegistry registry;
    if (OpenRecord(registry, record.GetProductKeyPath(), FALSE) && registry.ReadDword(REMOVED, 0) == 0) {
        registry.WriteDword(REMOVED, 1);
        WriteLog(L"Recovery record %s: product removed", RecoveryRecordPath(record.GetProductKeyPath()).c_str());
    }
}

SRecordedDecision ReadRecordedDecision(const std::wstring& productKey)
{
    SRecordedDecision decision;
    CRegistry registry;
    // All three must be there, because the default 0 would otherwise pass for a real status or for
    // the first place. A record that WriteRecoveryRecord made alone has none of them; `present`
    // then stays false and RecordsHoldOneRun refuses the whole set.
    if (!OpenRecord(registry, productKey, FALSE) || !registry.ValueExists(RUN_STATUS) ||
        !registry.ValueExists(COUNT) || !registry.ValueExists(ORDER)) {
        return decision;
    }
    decision.present = true;
    decision.runStatus = registry.ReadDword(RUN_STATUS, 0);
    decision.serverMode = registry.ReadDword(SERVER_MODE, 0) != 0 ? TRUE : FALSE;
    decision.count = registry.ReadDword(COUNT, 0);
    decision.order = registry.ReadDword(ORDER, 0);
    decision.updateStat = registry.ReadDword(UPDATE_STAT, 0);
    decision.compatible = registry.ReadDword(COMPATIBLE, 0);
    decision.removed = registry.ReadDword(REMOVED, 0) != 0 ? TRUE : FALSE;
    decision.package = registry.ReadString(PACKAGE);
    return decision;
}

// Does not create a record, so a product without one is passed over in silence. An unchanged phase
// is neither written nor logged, which lets callers set it repeatedly.
void SetRecoveryPhase(const CInstalledProduct& record, DWORD phase)
{
    CRegistry registry;
    if (OpenRecord(registry, record.GetProductKeyPath(), FALSE) && registry.ReadDword(PHASE, 0) != phase) {
        registry.WriteDword(PHASE, phase);
        WriteLog(L"Recovery record %s: %s", RecoveryRecordPath(record.GetProductKeyPath()).c_str(),
                 RecoveryPhaseName(phase));
    }
}

// Writes the same two texts into each product's record, because the recovery takes the outcome
// from the first finished record it meets, whichever product that is.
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

// Moves the whole run to one phase; products whose record is already there are skipped by the
// overload above.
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
    // RemoveRecordAt takes a complete path and does not test it, so the limit to the maker's key
    // has to be kept here.
    if (IsInsideMakerKey(productKey)) {
        RemoveRecordAt(RecoveryRecordPath(productKey));
    }
}

// Goes by the product keys the recovery looks at, not by the list of installed products, so the
// record of a product no longer in that list goes too.
void RemoveRecoveryRecords(const CProductInfoReg& products)
{
    // Silent: the outcome line stays the log's last.
    for (const std::wstring& key : GetRecoveryProductKeys(products)) {
        RemoveRecoveryRecord(key);
    }
}

DWORD ReadRecordedPhase(const std::wstring& productKey)
{
    CRegistry registry;
    // A missing record and a record without a phase give the same answer, so callers treat a
    // record cut off while it was made as none.
    return OpenRecord(registry, productKey, FALSE) ? registry.ReadDword(PHASE, RECOVERY_NONE) : RECOVERY_NONE;
}

bool ReadRecordedProduct(const std::wstring& productKey, CInstalledProduct* record)
{
    CRegistry registry;
    // On false `record` is untouched. A record without a phase is refused because its other values
    // may be incomplete.
    if (!OpenRecord(registry, productKey, FALSE) || registry.ReadDword(PHASE, RECOVERY_NONE) == RECOVERY_NONE) {
        return false;
    }
    for (const StringField& field : STRING_FIELDS) {
        record->*field.member = registry.ReadString(field.name);
    }
    record->m_bUseMsiInstaller = registry.ReadDword(MSI_INSTALLER, 0) != 0 ? TRUE : FALSE;
    record->m_bConsumerUpgrade = registry.ReadDword(CONSUMER_UPGRADE, 0) != 0 ? TRUE : FALSE;
    record->m_nCloudEnable = static_cast<int>(registry.ReadDword(CLOUD_ENABLE, 0));
    // The flags count as saved only as a pair: with one of the two missing, m_bUpdaterFlagsSaved
    // is not set, and the recovery then writes neither back.
    if (registry.ValueExists(ENABLE_UPGRADE_EX) && registry.ValueExists(NEVER_REMIND_ME)) {
        record->m_bUpdaterFlagsSaved = TRUE;
        record->m_dwEnableUpgradeEx = registry.ReadDword(ENABLE_UPGRADE_EX, 1);
        record->m_dwNeverRemindMe = registry.ReadDword(NEVER_REMIND_ME, 0);
    }
    return true;
}

DWORD ReadRecordedEntryForm(const std::wstring& productKey)
{
    CRegistry registry;
    return OpenRecord(registry, productKey, FALSE) ? registry.ReadDword(ENTRY_FORM, ENTRY_FORM_NONE) : ENTRY_FORM_NONE;
}

// True says only that the record opened, not that WriteRecordedRun had filled in the texts. On
// false both outputs keep what they held.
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

// Carries over the flags that an earlier run saved, in place of those in `record`. With no usable
// record, or one without both flags, it returns false and changes nothing.
bool CopyRecordedUpdaterFlags(CInstalledProduct* record)
{
    CInstalledProduct saved;
    if (!ReadRecordedProduct(record->GetProductKeyPath(), &saved) || !saved.m_bUpdaterFlagsSaved) {
        return false;
    }
    record->m_bUpdaterFlagsSaved = TRUE;
    record->m_dwEnableUpgradeEx = saved.m_dwEnableUpgradeEx;
    record->m_dwNeverRemindMe = saved.m_dwNeverRemindMe;
    WriteLog(L"Updater flags of %s taken from the recovery record", record->m_strRegPath.c_str());
    return true;
}

namespace {

// Counts the levels whose subkeys are listed, the maker's key being the first. With 4, a record is
// found down to four levels below the maker's key; one deeper is not seen.
const int RECORD_SEARCH_DEPTH = 4;

bool EndsWithNoCase(const std::wstring& text, const std::wstring& end)
{
    // The length test must come first: for a text shorter than the ending, the unsigned
    // subtraction would wrap round and substr would throw.
    return text.size() >= end.size() && EqualsNoCase(text.substr(text.size() - end.size()), end);
}

// The "_run" keys at and below `path`; a record's and a copy's own subkeys
// are not looked into.
void CollectRecordKeys(const std::wstring& path, int depth, std::vector<std::wstring>& found)
{
    CRegistry registry;
    if (depth <= 0 || !OpenRecordAt(registry, path, FALSE)) {
        return;
    }
    std::vector<std::wstring> names;
    const int count = registry.GetSubKeyCount();
    for (int i = 0; i < count; ++i) {
        std::wstring name;
        if (registry.EnumSubKey(i, name)) {
            names.push_back(name);
        }
    }
    for (const std::wstring& name : names) {
        const std::wstring child = path + L"\\" + name;
        if (EndsWithNoCase(name, RECORD_SUFFIX)) {
            found.push_back(child);
        } else if (!EndsWithNoCase(name, L"_bak")) {
            CollectRecordKeys(child, depth - 1, found);
        }
    }
}

// Why the record at `recordPath` is not one this checker wrote; empty when
// it is.
std::wstring WhyNotOwnRecord(const std::wstring& recordPath)
{
    CRegistry registry;
    if (!OpenRecordAt(registry, recordPath, FALSE)) {
        return L"it cannot be opened";
    }
    // The subtraction relies on the path ending in the suffix, which holds for the paths
    // FindOwnRecoveryRecords passes in.
    const std::wstring productKey = recordPath.substr(0, recordPath.size() - wcslen(RECORD_SUFFIX));
    // Also refuses the record right beside the maker's key: without its suffix the path is the
    // maker's key itself, which is not strictly inside.
    if (!IsInsideMakerKey(productKey)) {
        return L"it lies outside " + std::wstring(MAKER_ROOT);
    }
    if (registry.GetDataType(REG_PATH) != REG_SZ) {
        return L"its RegPath is missing or not text";
    }
    // RegPath is relative to the maker's key, so the record's expected place can be worked out
    // from it. With RegPath "A" only the record "A_run" directly below the maker's key fits; the
    // same values found in "B_run" are refused.
    const std::wstring named = NormalizeKeyPath(std::wstring(MAKER_ROOT) + L"\\" + registry.ReadString(REG_PATH));
    if (!IsInsideMakerKey(named) || !EqualsNoCase(RecoveryRecordPath(named), recordPath)) {
        return L"its RegPath names " + named + L", not " + productKey;
    }
    for (const StringField& field : STRING_FIELDS) {
        // A missing value passes, since a record gains its values step by step; only a value of
        // the wrong type counts against it.
        if (registry.ValueExists(field.name) && registry.GetDataType(field.name) != REG_SZ) {
            return Format(L"its value %s is not text", field.name);
        }
    }
    for (const wchar_t* name : STRING_VALUES) {
        if (registry.ValueExists(name) && registry.GetDataType(name) != REG_SZ) {
            return Format(L"its value %s is not text", name);
        }
    }
    for (const wchar_t* name : DWORD_VALUES) {
        if (registry.ValueExists(name) && registry.GetDataType(name) != REG_DWORD) {
            return Format(L"its value %s is not a number", name);
        }
    }
    const DWORD phase = registry.ReadDword(PHASE, RECOVERY_NONE);
    // Relies on RECOVERY_COPYING being the lowest phase and RECOVERY_INSTALLING the highest:
    // records with a new phase outside that range would be deleted as not the checker's own.
    if (phase < RECOVERY_COPYING || phase > RECOVERY_INSTALLING) {
        return L"it has no phase";
    }
    return std::wstring();
}

}  // namespace

// Returns product keys, not record paths, so that callers can hand them straight to the functions
// that take a product key.
std::vector<std::wstring> FindOwnRecoveryRecords()
{
    std::vector<std::wstring> records;
    // Beside the maker's key itself: where a record of an empty RegPath lay.
    if (KeyOpens(std::wstring(MAKER_ROOT) + RECORD_SUFFIX)) {
        records.push_back(std::wstring(MAKER_ROOT) + RECORD_SUFFIX);
    }
    // The search ends before the first deletion, because deleting keys while they are listed by
    // index would shift the rest and let some be missed.
    CollectRecordKeys(MAKER_ROOT, RECORD_SEARCH_DEPTH, records);
    std::vector<std::wstring> own;
    for (const std::wstring& record : records) {
        const std::wstring why = WhyNotOwnRecord(record);
        if (why.empty()) {
            own.push_back(record.substr(0, record.size() - wcslen(RECORD_SUFFIX)));
            continue;
        }
        WriteLog(L"Recovery record %s is not the checker's own: %s, removed", record.c_str(), why.c_str());
        CRegistry registry;
        registry.m_hRootKey = HKEY_LOCAL_MACHINE;
        // Deleted directly and not through RemoveRecordAt, so the CreatedKeys count of a record
        // that failed the checks is not acted on and the keys above it stay.
        registry.DeleteKey(record);
    }
    return own;
}

}  // namespace oldscan
