#include "app/RunPlan.h"

#include <windows.h>

#include <cstdarg>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/Log.h"
#include "app/ModuleVersion.h"
#include "app/RunContext.h"
#include "app/RunOutcome.h"
#include "app/UpdateClassification.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoIni.h"
#include "product/ProductInfoReg.h"
#include "product/SetupIni.h"
#include "setup/InstallerService.h"
#include "setup/InterruptedRun.h"
#include "setup/PackageCheck.h"
#include "setup/SingleChecker.h"
#include "setup/SettingsCarryOver.h"
#include "setup/SetupLauncher.h"
#include "setup/UpgradeStrategies.h"
#include "system/ConsoleSession.h"
#include "system/Folders.h"
#include "system/ProgramPath.h"
#include "system/Registry.h"
#include "system/Text.h"
#include "ui/resource.h"
#include "uninstall/ForceUninstall.h"
#include "uninstall/ProductIdTransfer.h"
#include "uninstall/ResponseFile.h"
#include "uninstall/UninstallRunner.h"

namespace oldscan {

namespace {

const wchar_t MAKER_KEY[] = L"Software\\Quillon Inc.";

void Plan(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring text = FormatV(format, args);
    va_end(args);
    WriteLog(L"Plan: %s", text.c_str());
}

void Warn(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring text = FormatV(format, args);
    va_end(args);
    WriteLog(L"setup.ini warning: %s", text.c_str());
}

bool KeyExistsIn(HKEY hRoot, const std::wstring& path)
{
    if (path.empty()) {
        return false;
    }
    // Through the registry object's own root, so that HKEY_CURRENT_USER is
    // the logged-on user's hive, as the carry-over sees it.
    CRegistry registry;
    registry.m_hRootKey = hRoot;
    return registry.KeyExists(path) != FALSE;
}

// --- setup.ini ---------------------------------------------------------------

bool ContainsNoCase(const std::vector<std::wstring>& names, const std::wstring& name)
{
    for (const std::wstring& candidate : names) {
        if (EqualsNoCase(candidate, name)) {
            return true;
        }
    }
    return false;
}

void CheckKeysPresent(const std::wstring& iniPath, const wchar_t* section, std::initializer_list<const wchar_t*> keys)
{
    const std::vector<std::wstring> names = ReadIniKeyNames(iniPath, section);
    for (const wchar_t* key : keys) {
        if (!ContainsNoCase(names, key)) {
            Warn(L"[%s] %s is missing", section, key);
        } else if (ReadIniString(iniPath, section, key).empty()) {
            Warn(L"[%s] %s is empty", section, key);
        }
    }
}

// A count beyond the numbered names that exist: the loop of a real run skips
// the missing ones, but they usually mean a forgotten or misnamed entry.
void CheckCount(const wchar_t* countName, int count, const std::vector<std::wstring>& names, const wchar_t* prefix,
                const wchar_t* what)
{
    const std::vector<int> existing = FindNumberedNames(names, prefix, count);
    if (count <= 0 || static_cast<int>(existing.size()) == count) {
        return;
    }
    int firstMissing = 0;
    while (firstMissing < static_cast<int>(existing.size()) &&
           existing[static_cast<size_t>(firstMissing)] == firstMissing) {
        ++firstMissing;
    }
    Warn(L"%s is %d, but %d of those %s do not exist (the first is %s%d)", countName, count,
         count - static_cast<int>(existing.size()), what, prefix, firstMissing);
}

void CheckKeyPathForm(const std::wstring& where, const std::wstring& path)
{
    if (path.find(L"..") != std::wstring::npos) {
        Warn(L"%s contains \"..\": %s", where.c_str(), path.c_str());
    }
    if (!path.empty() && path.front() == L'\\') {
        Warn(L"%s begins with a backslash: %s", where.c_str(), path.c_str());
    }
    if (!path.empty() && path.back() == L'\\') {
        Warn(L"%s ends with a backslash: %s", where.c_str(), path.c_str());
    }
}

// Whether "Software\Quillon Inc.\<path>" stays below the maker's key: ".."
// may climb out of it, and a full registry path does not belong there.
bool StaysBelowMakerKey(const std::wstring& path)
{
    const std::wstring upper = ToUpper(path);
    if (upper.compare(0, 5, L"HKEY_") == 0 || upper.compare(0, 4, L"HKLM") == 0 || upper.compare(0, 4, L"HKCU") == 0) {
        return false;
    }
    int depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        const std::wstring segment = path.substr(start, end - start);
        if (segment == L"..") {
            if (--depth < 0) {
                return false;
            }
        } else if (!segment.empty() && segment != L".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

void CheckCompatibleSection(const std::wstring& iniPath, int index, const std::wstring& packageProductCode)
{
    const std::wstring section = Format(L"COMPATIBLE_%d", index);
    CheckKeysPresent(iniPath, section.c_str(), {L"PRODUCTID", L"UPGRADEID", L"ZUPNAME"});
    const std::wstring productCode = ReadIniString(iniPath, section.c_str(), L"PRODUCTID");
    if (!productCode.empty() && EqualsNoCase(productCode, packageProductCode)) {
        Warn(L"[%s] is the package itself (PRODUCTID %s)", section.c_str(), productCode.c_str());
    }
    const std::wstring regBackTo = ReadIniString(iniPath, section.c_str(), L"REGBACKTO");
    CheckKeyPathForm(Format(L"[%s] REGBACKTO", section.c_str()), regBackTo);
    if (!regBackTo.empty() && !StaysBelowMakerKey(regBackTo)) {
        Warn(L"[%s] REGBACKTO leads outside %s: %s", section.c_str(), MAKER_KEY, regBackTo.c_str());
    }
}

void CheckRegKeyPaths(const std::wstring& iniPath)
{
    CheckKeysPresent(iniPath, L"OLDSCANREG", {L"REGKEYPATH_NUM"});
    const int count = ReadIniInt(iniPath, L"OLDSCANREG", L"REGKEYPATH_NUM");
    const std::vector<std::wstring> keys = ReadIniKeyNames(iniPath, L"OLDSCANREG");
    CheckCount(L"REGKEYPATH_NUM", count, keys, L"REGKEYPATH_", L"keys");
    std::vector<std::pair<int, std::wstring>> seen;
    for (int j : FindNumberedNames(keys, L"REGKEYPATH_", count)) {
        const std::wstring key = Format(L"REGKEYPATH_%d", j);
        const std::wstring value = ReadIniString(iniPath, L"OLDSCANREG", key.c_str());
        CRegKeyPathEntry entry;
        if (value.empty() || !ParseRegKeyPath(value, &entry)) {
            Warn(L"[OLDSCANREG] %s is empty", key.c_str());
            continue;
        }
        // The path as written: the run reads it normalized.
        const size_t start = value.find_first_not_of(L',');
        const size_t end = value.find(L',', start);
        CheckKeyPathForm(L"[OLDSCANREG] " + key,
                         value.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        for (const auto& earlier : seen) {
            if (EqualsNoCase(earlier.second, entry.m_strPath)) {
                Warn(L"[OLDSCANREG] %s names the same path as REGKEYPATH_%d: %s", key.c_str(), earlier.first,
                     entry.m_strPath.c_str());
                break;
            }
        }
        seen.emplace_back(j, entry.m_strPath);
    }
}

// --- the steps of a real run --------------------------------------------------

// Why the classification gave the record its status, in the words of its rule.
std::wstring StatusReason(const CInstalledProduct& record, const CProductInfoIni& package)
{
    const bool sameProduct = EqualsNoCase(record.m_strProductCode, package.m_strProductCode);
    const bool sameUpgrade = EqualsNoCase(record.m_strUpgradeCode, package.m_strUpgradeCode);
    std::wstring reason;
    if (sameProduct && sameUpgrade) {
        if (record.m_nCloudEnable != 0) {
            reason = Format(L"product and upgrade code equal, but its cloud function is on (CloudEnable %d)",
                            record.m_nCloudEnable);
        } else {
            reason = record.m_bUseMsiInstaller ? L"product and upgrade code equal, a Windows Installer entry"
                                               : L"product and upgrade code equal, no Windows Installer entry";
        }
    } else if (sameUpgrade) {
        reason = L"upgrade code equal, product code different";
    } else if (sameProduct) {
        reason = L"product code equal, upgrade code different";
    } else if (EqualsNoCase(record.m_strZupName, package.m_strZupName) &&
               EqualsNoCase(record.m_strZupProduct, package.m_strZupProduct)) {
        reason = L"both codes different, updater name and product equal";
    } else {
        reason = L"both codes different, updater name or product different";
    }
    if (record.m_pCompatible != nullptr) {
        reason += Format(L"; listed as compatible (REGBACKTO \"%s\", FORCEQNEMODE %d)",
                         record.m_pCompatible->m_strRegBackTo.c_str(), record.m_pCompatible->m_nForceQneMode);
    }
    return reason;
}

bool FoundThroughListedPath(const CProductInfoReg& products, const CInstalledProduct& record)
{
    for (const CRegKeyPathEntry& entry : products.m_regKeyPaths) {
        if (entry.m_strPath == record.m_strRegPath) {
            return true;
        }
    }
    return false;
}

void PlanRecord(int index, const CProductInfoReg& products, const CInstalledProduct& record,
                const CProductInfoIni& package)
{
    Plan(L"product %d: HKLM\\%s (%s): PRODUCTID %s, UPGRADEID %s, ZUP_NAME %s, ZUP_PRODUCT %s, Version %s", index,
         record.GetProductKeyPath().c_str(),
         FoundThroughListedPath(products, record) ? L"a REGKEYPATH of setup.ini" : L"a legacy edition",
         record.m_strProductCode.c_str(), record.m_strUpgradeCode.c_str(), record.m_strZupName.c_str(),
         record.m_strZupProduct.c_str(), record.m_strVersion.c_str());
    if (record.m_strUninstallKey.empty()) {
        Plan(L"product %d: no uninstall entry for %s", index, record.m_strUninstallCode.c_str());
    } else {
        Plan(L"product %d: uninstall entry HKLM\\%s (%s), UninstallString %s", index, record.m_strUninstallKey.c_str(),
             record.m_bUseMsiInstaller ? L"Windows Installer" : L"InstallShield", record.m_strUninstallString.c_str());
    }
    Plan(L"product %d: status %d (%s) by its codes: %s", index, record.m_nUpdateStat,
         RunKindName(static_cast<unsigned int>(record.m_nUpdateStat)).c_str(), StatusReason(record, package).c_str());
}

class CRunPlanner {
public:
    explicit CRunPlanner(CRunContext* context) : m_context(*context), m_products(*context->m_pProductReg),
        m_package(*context->m_pProductIni), m_silent(context->m_bSilent) {}

    void Write(unsigned int status);

private:
    struct PlannedBackup {
        const CInstalledProduct* record;
        bool forCompatible;
        CSettingsBackup backup;
        bool copied[2];  // HKLM, HKCU
    };

    void PlanSeveral();
    void PlanPath(unsigned int status);
    bool PlanChecks(unsigned int status);
    void PlanStrategy(unsigned int status);
    void PlanSave(CInstalledProduct& record, int index);
    void PlanRestore(const CInstalledProduct& record, bool removed);
    bool PlanRemoval(CInstalledProduct& record, int index, int silent);
    bool PlanForcedRemoval(const CInstalledProduct& record, int index);
    bool PlanInstallShieldResponseFile(const CInstalledProduct& record);
    void PlanInstall(int installType);
    void PlanConsumerMarker(const CInstalledProduct& record);
    void Predict();
    // The questions a real run asks before it gets to the end foreseen.
    std::wstring DialogsAskedFirst() const;

    CRunContext& m_context;
    CProductInfoReg& m_products;
    const CProductInfoIni& m_package;
    const int m_silent;
    std::vector<PlannedBackup> m_backups;
    std::vector<int> m_dialogs;          // asked before the real run goes on
    std::vector<std::wstring> m_failing;  // what is foreseen to fail
};

void CRunPlanner::Write(unsigned int status)
{
    Plan(L"package: PRODUCTID %s, UPGRADEID %s, ZUPNAME %s, ZUPPRODUCT %s, version %s",
         m_package.m_strProductCode.c_str(), m_package.m_strUpgradeCode.c_str(), m_package.m_strZupName.c_str(),
         m_package.m_strZupProduct.c_str(), GetModuleVersion(MODULE_PRODUCT_VERSION).c_str());
    Plan(L"%d installed product(s) found through %d registry path(s) of setup.ini", m_products.GetInstalledCount(),
         static_cast<int>(m_products.m_regKeyPaths.size()));
    for (int i = 0; i < m_products.GetInstalledCount(); ++i) {
        const CInstalledProduct* record = m_products.GetInstalledProduct(i);
        if (record != nullptr) {
            PlanRecord(i, m_products, *record, m_package);
        }
    }
    Plan(L"status %u: %s", status, RunKindName(status).c_str());
    NoteRunKind(RunKindName(status));
    if (status & UPDATE_MULTIPLE) {
        PlanSeveral();
        status &= ~UPDATE_MULTIPLE;
    } else if (m_products.GetInstalledCount() > 1) {
        Plan(L"several products installed, but the first one's key holds VXServerMode: the run follows that "
             L"product's own status and does not ask");
    }
    PlanPath(status);
    Predict();
}

void CRunPlanner::PlanSeveral()
{
    if (m_silent) {
        Plan(L"no dialog in a silent run: the removal of all of them is taken as agreed; CA_SERVERMODE is forced to 1");
    } else {
        Plan(L"dialog %d (%s): Continue removes all of them and installs with CA_SERVERMODE forced to 1; Cancel ends "
             L"the run, nothing changed (outcome %d)",
             IDD_SEVERAL_VERSIONS, DialogName(IDD_SEVERAL_VERSIONS), OUTCOME_CANCELLED);
        m_dialogs.push_back(IDD_SEVERAL_VERSIONS);
    }
    // In memory only, as the real run does after the agreement.
    m_products.m_bForceServerMode = 1;
}

void CRunPlanner::PlanPath(unsigned int status)
{
    switch (status) {
    case UPDATE_NEW_INSTALL:
        Plan(L"new install: nothing to remove or carry over");
        PlanChecks(status);
        PlanInstall(SETUP_NEW_INSTALL);
        return;
    case UPDATE_DIFF_PRODUCT:
        if (m_silent) {
            Plan(L"no dialog in a silent run: the other product is removed");
        } else {
            Plan(L"dialog %d (%s): Continue removes it and installs; Cancel ends the run, nothing changed (outcome %d)",
                 IDD_ANOTHER_VERSION, DialogName(IDD_ANOTHER_VERSION), OUTCOME_CANCELLED);
            m_dialogs.push_back(IDD_ANOTHER_VERSION);
        }
        PlanStrategy(status);
        return;
    case UPDATE_MINOR:
    case UPDATE_MAJOR: {
        const int minor = status == UPDATE_MINOR ? 1 : 0;
        const CInstalledProduct* first = m_products.GetInstalledProduct(0);
        const std::wstring installed = first != nullptr ? first->m_strVersion : std::wstring();
        const std::wstring packageVersion = GetModuleVersion(MODULE_PRODUCT_VERSION);
        if (!CheckInstalledVersion(&m_products, minor)) {
            Plan(L"version check: package %s, installed %s: %s; dialog %d (%s) is shown, also in a silent run, and OK "
                 L"ends the run, nothing changed",
                 packageVersion.c_str(), installed.c_str(), minor ? L"the installed one is newer" : L"not newer",
                 IDD_NEWER_VERSION, DialogName(IDD_NEWER_VERSION));
            SetRunOutcome(OUTCOME_NEWER_INSTALLED,
                          NewerVersionOutcomeText(&m_products, L"plan: a real run would stop") + DialogsAskedFirst());
            return;
        }
        Plan(L"version check: package %s, installed %s: goes on", packageVersion.c_str(), installed.c_str());
        PlanStrategy(status);
        return;
    }
    case UPDATE_COMPATIBLE:
        Plan(L"no dialog for a compatible product");
        PlanStrategy(status);
        return;
    default:
        Plan(L"status %u has no installation path: the run ends here", status);
        SetRunOutcome(OUTCOME_FAILED, L"plan: a real run would end without installing");
        return;
    }
}

// The checks a real run makes before its first change, read-only and
// without waiting; false when the package cannot be installed.
bool CRunPlanner::PlanChecks(unsigned int status)
{
    const SPackageCheck package =
        CheckPackage(GetPackagePath(), m_package.m_strProductCode, m_package.m_strUpgradeCode);
    Plan(L"%s", DescribePackage(package).c_str());
    if (package.codesDiffer) {
        Plan(L"%s", DescribeCodeMismatch(package).c_str());
    }
    if (IsInstallerServiceBusy()) {
        Plan(L"another installation is running (%s is held): a real run waits for it, at most %u s, and stops with "
             L"%d if it still runs then, nothing removed or installed; the plan does not wait",
             INSTALLER_SERVICE_MUTEX, WaitLimitSeconds(SWaitLimits()), OUTCOME_ALREADY_RUNNING);
    }
    if (package.verdict == PACKAGE_INSTALLABLE) {
        return true;
    }
    if (status != UPDATE_NEW_INSTALL) {
        Plan(L"nothing would be removed: the package cannot be installed; the installer is started to report it");
    }
    SetRunOutcome(PackageErrorCode(package),
                  Format(L"plan: a real run would not install (%s): %s, nothing removed%s",
                         RunOutcome().m_strRunKind.c_str(), DescribePackageProblem(package).c_str(),
                         DialogsAskedFirst().c_str()));
    return false;
}

void CRunPlanner::PlanStrategy(unsigned int status)
{
    CStrategySteps steps;
    GetStrategySteps(status, &steps);
    if (!PlanChecks(status)) {
        PlanInstall(steps.installType);
        return;
    }
    for (int i = 0; i < m_products.GetInstalledCount(); ++i) {
        CInstalledProduct* record = m_products.GetInstalledProduct(i);
        if (record != nullptr && CarriesSettingsOver(record)) {
            PlanSave(*record, i);
        }
    }
    bool allRemoved = true;
    for (int i = 0; i < m_products.GetInstalledCount(); ++i) {
        CInstalledProduct* record = m_products.GetInstalledProduct(i);
        if (record == nullptr) {
            continue;
        }
        const bool removed = PlanRemoval(*record, i, GetRemovalSilentFlag(status, i, m_silent));
        allRemoved = allRemoved && removed;
        if (CarriesSettingsOver(record)) {
            PlanRestore(*record, removed);
        }
    }
    if (!allRemoved) {
        Plan(L"the install would not run, since a removal would fail%s%s", steps.failureMessage ? L": " : L"",
             steps.failureMessage ? steps.failureMessage : L"");
        return;
    }
    PlanInstall(steps.installType);
    if (!steps.writeBackUpdaterFlags) {
        return;
    }
    for (int i = 0; i < m_products.GetInstalledCount(); ++i) {
        const CInstalledProduct* record = m_products.GetInstalledProduct(i);
        if (record != nullptr && record->m_nUpdateStat == static_cast<int>(UPDATE_MAJOR) &&
            record->m_bUpdaterFlagsSaved) {
            Plan(L"after the install: updater flags written back to HKLM\\%s: EnableUpgradeEx=%u, NeverRemindMe=%u",
                 GetUpdaterPlatformKeyPath(record->m_strZupName).c_str(),
                 static_cast<unsigned int>(record->m_dwEnableUpgradeEx),
                 static_cast<unsigned int>(record->m_dwNeverRemindMe));
        }
    }
}

void CRunPlanner::PlanSave(CInstalledProduct& record, int index)
{
    PlannedBackup planned = {&record, record.m_pCompatible != nullptr, CSettingsBackup(), {false, false}};
    planned.backup = ChooseSettingsBackup(record, planned.forCompatible);
    const HKEY hives[2] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (int h = 0; h < 2; ++h) {
        if (planned.backup.m_strBackupKey.empty() || !KeyExistsIn(hives[h], planned.backup.m_strSourceKey)) {
            Plan(L"product %d: no settings key in %s\\%s: nothing copied there", index, RootName(hives[h]),
                 planned.backup.m_strSourceKey.c_str());
            continue;
        }
        planned.copied[h] = true;
        Plan(L"settings copy aside %s", DescribeCopyAside(hives[h], planned.backup).c_str());
    }
    if (!planned.forCompatible && GetUpdaterPlatformKeyPath(record.m_strZupName).empty()) {
        Plan(L"product %d: no updater name: no flags saved", index);
    } else if (!planned.forCompatible) {
        // Read as the save step reads them, kept in memory for the write-back line.
        record.m_bUpdaterFlagsSaved =
            ReadUpdaterFlags(record.m_strZupName, &record.m_dwEnableUpgradeEx, &record.m_dwNeverRemindMe);
        if (record.m_bUpdaterFlagsSaved) {
            Plan(L"product %d: updater flags saved from HKLM\\%s: EnableUpgradeEx=%u, NeverRemindMe=%u", index,
                 GetUpdaterPlatformKeyPath(record.m_strZupName).c_str(),
                 static_cast<unsigned int>(record.m_dwEnableUpgradeEx),
                 static_cast<unsigned int>(record.m_dwNeverRemindMe));
        } else {
            Plan(L"product %d: no updater platform key HKLM\\%s: no flags saved", index,
                 GetUpdaterPlatformKeyPath(record.m_strZupName).c_str());
        }
    }
    m_backups.push_back(planned);
}

void CRunPlanner::PlanRestore(const CInstalledProduct& record, bool removed)
{
    const HKEY hives[2] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (const PlannedBackup& planned : m_backups) {
        if (planned.record != &record) {
            continue;
        }
        // After a removal that would fail, the copy goes back into the product key.
        const std::wstring carryOver = planned.forCompatible ? GetRegBackToPath(record.m_pCompatible) : std::wstring();
        const bool carry = planned.forCompatible && CarriesToRegBackTo(planned.backup, carryOver, removed ? TRUE : FALSE);
        const std::wstring destination = carry ? carryOver : planned.backup.m_strSourceKey;
        for (int h = 0; h < 2; ++h) {
            if (planned.copied[h]) {
                Plan(L"settings copy back %s", DescribeCopyBack(hives[h], planned.backup, destination, carry).c_str());
            }
        }
        if (!planned.forCompatible && removed) {
            PlanConsumerMarker(record);
        }
    }
}

void CRunPlanner::PlanConsumerMarker(const CInstalledProduct& record)
{
    if (record.m_bConsumerUpgrade) {
        Plan(L"ConsumerUpgrade=1 written under HKLM\\%s", record.GetProductKeyPath().c_str());
    }
}

bool CRunPlanner::PlanInstallShieldResponseFile(const CInstalledProduct& record)
{
    const std::wstring responseFile = InCurrentFolder(RESPONSE_FILE);
    const std::wstring backup = InCurrentFolder(RESPONSE_BACKUP);
    if (!PathExists(responseFile) && !PathExists(backup)) {
        Plan(L"would fail: the response file %s is missing, so the uninstaller is not started", responseFile.c_str());
        return false;
    }
    if (PathExists(backup)) {
        // The recovery at the start of a real run may put it back first.
        Plan(L"may fail: %s exists, and the response file cannot be set aside while it stays", backup.c_str());
    }
    // The rewrite the real run makes, in memory: a file it cannot rewrite
    // stops the removal before the uninstaller starts.
    std::string bytes;
    std::string rewritten;
    const std::wstring& source = PathExists(responseFile) ? responseFile : backup;
    if (!ReadResponseFileBytes(source, bytes) ||
        RewriteResponseText(bytes, m_package.m_strProductCode, record.m_strUninstallCode, CP_ACP, rewritten) !=
            REWRITE_DONE) {
        Plan(L"would fail: the response file %s cannot be read or rewritten in the system's code page, so the "
             L"uninstaller is not started",
             source.c_str());
        return false;
    }
    Plan(L"response file %s: set aside as uninst.bak, rewritten with %s in place of the package code %s, and put "
         L"back after the removal",
         responseFile.c_str(), record.m_strUninstallCode.c_str(), m_package.m_strProductCode.c_str());
    return true;
}

bool CRunPlanner::PlanForcedRemoval(const CInstalledProduct& record, int index)
{
    const int serverType = GetForcedServerType(record);
    Plan(L"product %d: removed by force with server type %d, without its uninstaller (silent, InstallShield, and the "
         L"console user's token can be had): the service is stopped and unregistered, then the product is "
         L"unregistered from the updater and its Windows Installer registration, uninstall entries, server folder "
         L"and shortcuts are deleted",
         index, serverType);
    // The forced work's own lookup, which only reads: a product it cannot
    // identify fully is left alone by the real run.
    CForceUninstall context;
    if (!context.SetProductInfo(record.m_strUninstallCode, serverType, TRUE)) {
        Plan(L"would fail: the display name, install location, Windows Installer registration or updater names of "
             L"product %d are not all found, so nothing is run or deleted",
             index);
        m_failing.push_back(DescribeProduct(record));
        return false;
    }
    const std::wstring entry = ForcedUninstallEntryPath(record.m_strUninstallCode);
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    const std::wstring location =
        registry.SetKey(entry, FALSE) ? ForcedInstallLocation(registry.ReadString(L"InstallLocation")) : std::wstring();
    if (!IsAbsolutePath(location) || !IsUsableFolder(location)) {
        Plan(L"would fail: HKLM\\%s gives no usable InstallLocation (\"%s\"), so nothing is run or deleted",
             entry.c_str(), location.c_str());
        m_failing.push_back(DescribeProduct(record));
        return false;
    }
    const SServerInfo& server = SERVER_TABLE[serverType];
    for (const wchar_t* argument : {L"-x", L"-u"}) {
        const std::wstring commandLine =
            ServerProgramCommandLine(location, server.folder, server.serviceExecutable, argument);
        Plan(L"forced command line:%s", commandLine.c_str());
        Plan(L"program: %s", ResolvePlannedProgram(commandLine).c_str());
    }
    Plan(L"product %d: the server folder %s\\%s is deleted", index, location.c_str(), server.folder);
    return true;
}

bool CRunPlanner::PlanRemoval(CInstalledProduct& record, int index, int silent)
{
    const int status = record.m_nUpdateStat;
    if (status == static_cast<int>(UPDATE_MINOR)) {
        Plan(L"product %d: not removed: the package installs over it in place", index);
        PlanConsumerMarker(record);
        return true;
    }
    if (status != static_cast<int>(UPDATE_DIFF_PRODUCT) && status != static_cast<int>(UPDATE_MAJOR) &&
        status != static_cast<int>(UPDATE_COMPATIBLE)) {
        Plan(L"would fail: product %d has status %d, which no removal handles", index, status);
        m_failing.push_back(DescribeProduct(record));
        return false;
    }
    if (!record.FindUninstallString()) {
        if (record.UninstallEntryExists() && record.m_strUninstallKey.empty()) {
            Plan(L"would fail: product %d has an uninstall entry that may not be read, so it stays installed", index);
            m_failing.push_back(DescribeProduct(record));
            return false;
        }
        if (record.UninstallEntryExists()) {
            Plan(L"product %d: its uninstall entry names no uninstaller: nothing to remove, counts as removed", index);
            return true;
        }
        Plan(L"product %d: no uninstall entry: nothing to remove, counts as removed", index);
        return true;
    }
    if (silent && IsConsoleUserTokenObtainable() && !record.m_bUseMsiInstaller) {
        return PlanForcedRemoval(record, index);
    }
    std::wstring commandLine;
    const wchar_t* way = nullptr;
    bool startable = true;
    if (record.m_bUseMsiInstaller) {
        way = L"Windows Installer";
        commandLine = MsiUninstallCommand(record, silent);
    } else if (silent) {
        way = L"InstallShield with the response file";
        startable = PlanInstallShieldResponseFile(record);
        if (startable) {
            commandLine = SilentInstallShieldCommandLine(record.m_strUninstallString, QueryCurrentFolder());
        }
    } else {
        way = L"InstallShield, interactive as registered";
        commandLine = record.m_strUninstallString;
    }
    Plan(L"product %d: removed by %s, silent:%d", index, way, silent);
    Plan(L"uninstall command line:%s", commandLine.c_str());
    Plan(L"program: %s", ResolvePlannedProgram(commandLine).c_str());
    if (startable && !IsPlannedProgramStartable(commandLine)) {
        Plan(L"would fail: the uninstaller cannot be started, so its entry stays");
        startable = false;
    }
    Plan(L"product %d: counts as removed when HKLM\\%s is gone afterwards", index, record.m_strUninstallKey.c_str());
    if (!startable) {
        m_failing.push_back(DescribeProduct(record));
    }
    return startable;
}

// The properties of an installer command line, in its order: every token
// with "=" (a quoted value may hold blanks).
std::wstring PropertiesOf(const std::wstring& commandLine)
{
    std::wstring properties;
    size_t pos = 0;
    while (pos < commandLine.size()) {
        while (pos < commandLine.size() && commandLine[pos] == L' ') {
            ++pos;
        }
        const size_t start = pos;
        bool quoted = false;
        while (pos < commandLine.size() && (quoted || commandLine[pos] != L' ')) {
            if (commandLine[pos] == L'"') {
                quoted = !quoted;
            }
            ++pos;
        }
        const std::wstring token = commandLine.substr(start, pos - start);
        const size_t equals = token.find(L'=');
        if (equals != std::wstring::npos && equals > 0 && token[0] != L'"') {
            properties += (properties.empty() ? L"" : L", ") + token;
        }
    }
    return properties;
}

void CRunPlanner::PlanInstall(int installType)
{
    const std::wstring commandLine = BuildSetupCommandLine(GetSystemMsiexecPath(), m_context.m_strExtraProps,
                                                           m_context.m_strUserInfo, &m_products, m_silent, installType);
    Plan(L"installer command line:%s", commandLine.c_str());
    Plan(L"program: %s", ResolvePlannedProgram(commandLine).c_str());
    Plan(L"installer properties: %s", PropertiesOf(commandLine).c_str());
    if (installType != SETUP_NEW_INSTALL) {
        Plan(L"CA_SERVERMODE comes from %s",
             m_products.m_bForceServerMode ? L"the forced server mode"
                                           : L"VXServerMode of HKLM\\Software\\Quillon Inc.\\Quillon Remote Server");
    }
    if (IsSetupSpecialCase(&m_products, m_silent)) {
        Plan(L"special case: the installer gets the console user's environment, and the service is installed "
             L"afterwards by the streamer's own executables");
    }
}

std::wstring CRunPlanner::DialogsAskedFirst() const
{
    std::wstring asked;
    for (int dialog : m_dialogs) {
        asked += Format(L"; it asks first at dialog %d, where Cancel ends it with %d", dialog, OUTCOME_CANCELLED);
    }
    return asked;
}

void CRunPlanner::Predict()
{
    if (RunOutcome().m_bDecided) {
        return;
    }
    std::wstring replaced;
    for (int i = 0; i < m_products.GetInstalledCount(); ++i) {
        const CInstalledProduct* record = m_products.GetInstalledProduct(i);
        if (record != nullptr) {
            replaced += (replaced.empty() ? L", replacing " : L", ") + DescribeProduct(*record);
        }
    }
    const std::wstring asked = DialogsAskedFirst();
    const std::wstring kind = RunOutcome().m_strRunKind;
    if (!m_failing.empty()) {
        std::wstring failing;
        for (const std::wstring& what : m_failing) {
            failing += (failing.empty() ? L"" : L", ") + what;
        }
        SetRunOutcome(OUTCOME_FAILED, Format(L"plan: a real run would not install (%s%s): %s would fail%s",
                                             kind.c_str(), replaced.c_str(), failing.c_str(), asked.c_str()));
        return;
    }
    SetRunOutcome(OUTCOME_INSTALLED, Format(L"plan: a real run would install (%s%s) if every removal and the installer "
                                            L"succeed%s",
                                            kind.c_str(), replaced.c_str(), asked.c_str()));
}

}  // namespace

void CheckSetupIni(const std::wstring& iniPath)
{
    if (!PathExists(iniPath)) {
        Warn(L"%s does not exist", iniPath.empty() ? L"setup.ini" : iniPath.c_str());
        return;
    }
    CheckKeysPresent(iniPath, L"OLDSCAN", {L"PRODUCTID", L"UPGRADEID", L"ZUPNAME", L"ZUPPRODUCT"});
    const std::wstring packageProductCode = ReadIniString(iniPath, L"OLDSCAN", L"PRODUCTID");
    const int compatibleCount = ReadIniInt(iniPath, L"OLDSCAN", L"COMPATIBLE_NUM");
    const std::vector<std::wstring> sections = ReadIniSectionNames(iniPath);
    CheckCount(L"COMPATIBLE_NUM", compatibleCount, sections, L"COMPATIBLE_", L"sections");
    for (int i : FindNumberedNames(sections, L"COMPATIBLE_", compatibleCount)) {
        CheckCompatibleSection(iniPath, i, packageProductCode);
    }
    CheckRegKeyPaths(iniPath);
}

std::wstring ResolvePlannedProgram(const std::wstring& commandLine)
{
    const SProgramCommand program = ResolveProgramCommand(commandLine);
    switch (program.lookup) {
    case PROGRAM_FOUND:
        return program.fullPath;
    case PROGRAM_NOT_IN_SYSTEM_FOLDERS:
        return program.program + L" (not in the system folders: it cannot be started)";
    case PROGRAM_NOT_FULL_PATH:
        return program.program + L" (not a full path: it is not started)";
    case PROGRAM_NOT_FOUND:
        return program.program + L" (not found)";
    default:
        return L"(none: the command line names no program)";
    }
}

bool IsPlannedProgramStartable(const std::wstring& commandLine)
{
    return ResolveProgramCommand(commandLine).lookup == PROGRAM_FOUND;
}

void WriteCheckerTurnPlan(bool anotherRunning)
{
    if (anotherRunning) {
        Plan(L"another Oldscan is running (%s is held): a real run waits for it, at most %u s, before it reads "
             L"anything, and ends with %d if it still runs then, nothing touched; the plan does not wait",
             CHECKER_MUTEX, WaitLimitSeconds(SWaitLimits()), OUTCOME_ALREADY_RUNNING);
    }
}

void WritePlanStart(const CRunContext* context)
{
    Plan(L"this run only plans: it reads setup.ini and the registry and changes nothing; silent:%d, one user:%d, "
         L"user information:\"%s\", installer log option:\"%s\"",
         context->m_bSilent, context->m_strExtraProps.empty() ? 0 : 1, context->m_strUserInfo.c_str(),
         context->m_strInstallLogPath.c_str());
    const std::wstring iniPath = GetSetupIniPath();
    Plan(L"setup.ini: %s", iniPath.c_str());
    CheckSetupIni(iniPath);
}

void WriteRecoveryPlan(const CRunContext* context)
{
    bool leftover = false;
    if (PathExists(InCurrentFolder(RESPONSE_BACKUP))) {
        Plan(L"%s is left from a run that was cut off: a real run first puts it back as uninst.iss where it can "
             L"tell the two apart",
             InCurrentFolder(RESPONSE_BACKUP).c_str());
        leftover = true;
    }
    for (const std::wstring& key : GetRecoveryProductKeys(*context->m_pProductReg)) {
        for (HKEY hRoot : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            if (KeyExistsIn(hRoot, key + L"_bak")) {
                Plan(L"%s\\%s_bak is left from a run that was cut off: a real run first puts it back, merges it or "
                     L"keeps it, by whether its product is still installed",
                     RootName(hRoot), key.c_str());
                leftover = true;
            }
        }
    }
    if (leftover) {
        Plan(L"what follows is planned on the registry and files as they are now, before that recovery");
    }
}

void WritePackageErrorPlan()
{
    Plan(L"dialog %d (%s) is shown, also in a silent run; nothing is removed or installed", IDD_PACKAGE_ERROR,
         DialogName(IDD_PACKAGE_ERROR));
    SetRunOutcome(OUTCOME_PACKAGE_INVALID, PackageErrorOutcomeText(L"plan: a real run would stop"));
}

void WriteRunPlan(CRunContext* context, unsigned int status)
{
    if (context->m_pProductReg == nullptr || context->m_pProductIni == nullptr) {
        return;
    }
    CRunPlanner(context).Write(status);
}

}  // namespace oldscan
