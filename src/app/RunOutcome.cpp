#include "app/RunOutcome.h"

#include "system/Log.h"
#include "system/ModuleVersion.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoReg.h"
#include "system/Text.h"
#include "ui/Dialogs.h"
#include "ui/resource.h"

namespace oldscan {

static const DWORD MSIEXEC_USER_EXIT = 1602;
static const DWORD MSIEXEC_RESTART_REQUIRED = 3010;
static const DWORD MSIEXEC_RESTART_INITIATED = 1641;
static const DWORD MSIEXEC_ALREADY_RUNNING = 1618;

std::wstring DescribeProduct(const CInstalledProduct& record)
{
    const std::wstring& code = record.m_strUninstallCode.empty() ? record.m_strProductCode : record.m_strUninstallCode;
    return Format(L"%s %s", record.m_strRegPath.c_str(), code.c_str());
}

// Where the restore after a removal put the record's settings, as the
// carry-over recorded it in either hive.
static std::wstring SettingsKeptIn(const CInstalledProduct& record)
{
    const std::wstring& machine = record.m_machineBackup.m_strSettingsKey;
    const std::wstring& user = record.m_userBackup.m_strSettingsKey;
    if (machine.empty() && user.empty()) {
        return L"it had no settings to keep";
    }
    if (machine.empty() || user.empty()) {
        return Format(L"its settings are kept in %s\\%s", machine.empty() ? L"HKCU" : L"HKLM",
                      machine.empty() ? user.c_str() : machine.c_str());
    }
    if (EqualsNoCase(machine, user)) {
        return Format(L"its settings are kept in HKLM and HKCU\\%s", machine.c_str());
    }
    return Format(L"its settings are kept in HKLM\\%s and HKCU\\%s", machine.c_str(), user.c_str());
}

std::wstring DescribeRemoval(const CInstalledProduct& record)
{
    return Format(L"%s was removed, %s", DescribeProduct(record).c_str(), SettingsKeptIn(record).c_str());
}

std::wstring JoinProducts(const std::vector<std::wstring>& products)
{
    std::wstring text;
    for (const std::wstring& product : products) {
        text += (text.empty() ? L"" : L", ") + product;
    }
    return text;
}

std::wstring KindAndReplaced(const CRunOutcome& outcome)
{
    std::wstring text = outcome.m_strRunKind.empty() ? std::wstring(L"install") : outcome.m_strRunKind;
    if (!outcome.m_replaced.empty()) {
        text += L", replacing " + JoinProducts(outcome.m_replaced);
    }
    if (!outcome.m_nothingRemoved.empty()) {
        text += L"; nothing to remove for " + JoinProducts(outcome.m_nothingRemoved) +
                L": its uninstall entry names no uninstaller";
    }
    return text;
}

// The installer's exit code as the outcome's: its successes and the
// refusals that mean the same to a deployment tool, 1603 for every failure.
static int InstallerCode(const CRunOutcome& outcome)
{
    switch (outcome.m_install.exitCode) {
    case 0:
        return OUTCOME_INSTALLED;
    case MSIEXEC_RESTART_REQUIRED:
    case MSIEXEC_RESTART_INITIATED:
        return OUTCOME_RESTART_NEEDED;
    case MSIEXEC_USER_EXIT:
        return OUTCOME_CANCELLED;
    case MSIEXEC_ALREADY_RUNNING:
        return OUTCOME_ALREADY_RUNNING;
    default:
        return OUTCOME_FAILED;
    }
}

// msiexec installing the package anyway, or the user cancelling it there,
// says more than the check.
static bool InstallerOutranksCheck(const CRunOutcome& outcome)
{
    const int code = InstallerCode(outcome);
    return outcome.m_install.started &&
           (code == OUTCOME_INSTALLED || code == OUTCOME_RESTART_NEEDED || code == OUTCOME_CANCELLED);
}

// The package check's own code, unless the installer's answer outranks it.
static int PackageRefusedCode(const CRunOutcome& outcome)
{
    return InstallerOutranksCheck(outcome) ? InstallerCode(outcome) : outcome.m_nPackageError;
}

// In a plan msiexec answers 0, which tells nothing about the real installer:
// the package check's finding is what the real msiexec would report.
static int PlanPackageRefusedCode(const CRunOutcome& outcome)
{
    return outcome.m_nPackageError;
}

static std::wstring StoppedWords(const CRunOutcome& outcome)
{
    return L"stopped" + outcome.m_strStop;
}

static std::wstring PlanStoppedWords(const CRunOutcome& outcome)
{
    return L"stop" + outcome.m_strStop;
}

static std::wstring BeforeInstallWords(const CRunOutcome&)
{
    return L"not installed: the run ended before the install";
}

static std::wstring PlanBeforeInstallWords(const CRunOutcome&)
{
    return L"end before the install";
}

// Where the step that failed wrote why: "; its log: <path>", empty without one.
static std::wstring LogClause(const std::vector<std::wstring>& logs)
{
    if (logs.empty()) {
        return std::wstring();
    }
    return (logs.size() == 1 ? L"; its log: " : L"; their logs: ") + JoinProducts(logs);
}

static std::wstring RemovalFailedWords(const CRunOutcome& outcome)
{
    return Format(L"not installed (%s): the removal of %s failed%s", outcome.m_strRunKind.c_str(),
                  JoinProducts(outcome.m_failedRemovals).c_str(), LogClause(outcome.m_failedRemovalLogs).c_str());
}

static std::wstring PlanRemovalFailedWords(const CRunOutcome& outcome)
{
    return Format(L"not install (%s): %s would fail", KindAndReplaced(outcome).c_str(),
                  JoinProducts(outcome.m_failedRemovals).c_str());
}

static std::wstring InstallerFailedWith(const CRunOutcome& outcome)
{
    const std::wstring log = outcome.m_install.logPath.empty()
                                 ? std::wstring()
                                 : Format(L" (its log: %s)", outcome.m_install.logPath.c_str());
    return Format(L"the installer failed with code %u%s", static_cast<unsigned int>(outcome.m_install.exitCode),
                  log.c_str());
}

static std::wstring NotStartedWords(const CRunOutcome& outcome)
{
    return Format(L"not installed (%s): the installer could not be started", outcome.m_strRunKind.c_str());
}

static std::wstring PlanNotStartedWords(const CRunOutcome& outcome)
{
    return Format(L"not install (%s): the installer could not be started", KindAndReplaced(outcome).c_str());
}

// What the installer did, in the words of the outcome: installed, cancelled
// in the installer, or failed after what the run removed before it, with where
// the settings wait for the next run.
static std::wstring InstallerExitedWords(const CRunOutcome& outcome)
{
    switch (InstallerCode(outcome)) {
    case OUTCOME_INSTALLED:
        return Format(L"installed (%s)", KindAndReplaced(outcome).c_str());
    case OUTCOME_RESTART_NEEDED:
        return Format(L"installed (%s), a restart is needed to finish", KindAndReplaced(outcome).c_str());
    case OUTCOME_CANCELLED:
        return Format(L"not installed (%s): the install was cancelled in the installer",
                      KindAndReplaced(outcome).c_str());
    default:
        break;
    }
    if (outcome.m_removed.empty()) {
        return Format(L"not installed (%s): %s", KindAndReplaced(outcome).c_str(), InstallerFailedWith(outcome).c_str());
    }
    std::wstring removed;
    for (const std::wstring& what : outcome.m_removed) {
        removed += (removed.empty() ? L"" : L"; ") + what;
    }
    return Format(L"not installed (%s): %s; %s; a run with an installable package installs it with those settings",
                  outcome.m_strRunKind.c_str(), removed.c_str(), InstallerFailedWith(outcome).c_str());
}

static std::wstring PlanInstallerExitedWords(const CRunOutcome& outcome)
{
    return Format(L"install (%s) if every removal and the installer succeed", KindAndReplaced(outcome).c_str());
}

static std::wstring PackageRefusedWords(const CRunOutcome& outcome)
{
    if (InstallerOutranksCheck(outcome)) {
        return InstallerExitedWords(outcome);
    }
    const std::wstring installer =
        outcome.m_install.started ? InstallerFailedWith(outcome) : std::wstring(L"the installer could not be started");
    return Format(L"not installed (%s): %s, nothing removed; %s", outcome.m_strRunKind.c_str(),
                  outcome.m_strPackageProblem.c_str(), installer.c_str());
}

static std::wstring PlanPackageRefusedWords(const CRunOutcome& outcome)
{
    return Format(L"not install (%s): %s, nothing removed", outcome.m_strRunKind.c_str(),
                  outcome.m_strPackageProblem.c_str());
}

// The installer's own answer says more than a removal's restart when it
// failed or was cancelled; a restart it asks for itself is the same code.
static int RemovalRestartCode(const CRunOutcome& outcome)
{
    const int code = InstallerCode(outcome);
    return code == OUTCOME_INSTALLED ? OUTCOME_RESTART_NEEDED : code;
}

static std::wstring RemovalRestartWords(const CRunOutcome& outcome)
{
    const int code = InstallerCode(outcome);
    if (code != OUTCOME_INSTALLED && code != OUTCOME_RESTART_NEEDED) {
        return InstallerExitedWords(outcome);
    }
    return Format(L"installed (%s), a restart is needed to finish removing %s%s", KindAndReplaced(outcome).c_str(),
                  JoinProducts(outcome.m_restartNeeded).c_str(),
                  code == OUTCOME_RESTART_NEEDED ? L" and to finish the install" : L"");
}

static std::wstring PlanCutRunFinishedWords(const CRunOutcome& outcome)
{
    return Format(L"find the interrupted run's install done: installed (%s)", KindAndReplaced(outcome).c_str());
}

namespace {

// One row per ending. A row's code is `code`, or what `codeRule` makes of the
// run when it depends on what happened; the plan takes `planCodeRule` where the
// plan's held-back steps tell less than the real ones (null: the real run's
// code). The plan's words follow "plan: a real run would " and precede the
// questions it answered on the way. `strategyDone` tells EndRun that the run
// is done with its recovery records.
// To add an ending: a value in RunEnding, its row here, and one SetEnding
// call where it happens; the outcome line, the exit code of -E, the last-run
// record and EndRun follow from the row.
struct SEndingRow {
    RunEnding ending;
    int code;
    int (*codeRule)(const CRunOutcome&);
    int (*planCodeRule)(const CRunOutcome&);
    std::wstring (*words)(const CRunOutcome&);
    std::wstring (*planWords)(const CRunOutcome&);
    bool strategyDone;
};

const SEndingRow ENDING_TABLE[] = {
    {ENDING_BEFORE_INSTALL, OUTCOME_FAILED, nullptr, nullptr, BeforeInstallWords, PlanBeforeInstallWords, false},
    {ENDING_CHECKER_BUSY, OUTCOME_ALREADY_RUNNING, nullptr, nullptr, StoppedWords, PlanStoppedWords, false},
    {ENDING_PACKAGE_CODES_MISSING, OUTCOME_PACKAGE_INVALID, nullptr, nullptr, StoppedWords, PlanStoppedWords,
     false},
    {ENDING_REFUSED, OUTCOME_CANCELLED, nullptr, nullptr, StoppedWords, PlanStoppedWords, false},
    {ENDING_NEWER_INSTALLED, OUTCOME_NEWER_INSTALLED, nullptr, nullptr, StoppedWords, PlanStoppedWords, false},
    {ENDING_INSTALLER_SERVICE_BUSY, OUTCOME_ALREADY_RUNNING, nullptr, nullptr, StoppedWords, PlanStoppedWords,
     false},
    {ENDING_REMOVAL_FAILED, OUTCOME_FAILED, nullptr, nullptr, RemovalFailedWords, PlanRemovalFailedWords, true},
    {ENDING_PACKAGE_REFUSED, OUTCOME_FAILED, PackageRefusedCode, PlanPackageRefusedCode, PackageRefusedWords,
     PlanPackageRefusedWords, true},
    {ENDING_INSTALLER_NOT_STARTED, OUTCOME_FAILED, nullptr, nullptr, NotStartedWords, PlanNotStartedWords, true},
    {ENDING_INSTALLER_EXITED, OUTCOME_FAILED, InstallerCode, nullptr, InstallerExitedWords, PlanInstallerExitedWords,
     true},
    {ENDING_CUT_RUN_FINISHED, OUTCOME_INSTALLED, nullptr, nullptr, InstallerExitedWords, PlanCutRunFinishedWords,
     true},
    {ENDING_PACKAGE_NOT_DESCRIBED, OUTCOME_PACKAGE_INVALID, nullptr, nullptr, StoppedWords, PlanStoppedWords, false},
    // A plan's uninstallers never ask for a restart; the row is the real run's.
    {ENDING_INSTALLER_EXITED_REMOVAL_RESTART, OUTCOME_RESTART_NEEDED, RemovalRestartCode, nullptr,
     RemovalRestartWords, PlanInstallerExitedWords, true},
};

static_assert(sizeof(ENDING_TABLE) / sizeof(ENDING_TABLE[0]) == ENDING_COUNT, "every ending has its row");

const SEndingRow& RowOf(RunEnding ending)
{
    for (const SEndingRow& row : ENDING_TABLE) {
        if (row.ending == ending) {
            return row;
        }
    }
    return ENDING_TABLE[0];
}

}  // namespace

void SetEnding(CRunOutcome& outcome, RunEnding ending, const std::wstring& stop)
{
    if (outcome.m_ending != ENDING_BEFORE_INSTALL) {
        return;
    }
    outcome.m_ending = ending;
    outcome.m_strStop = stop;
}

bool StrategyDone(const CRunOutcome& outcome)
{
    return RowOf(outcome.m_ending).strategyDone;
}

static const wchar_t PLAN_LEAD[] = L"plan: a real run would";

// The questions the plan answered with Continue, each of which a real run may be refused.
static std::wstring AskedFirst(const CRunOutcome& outcome)
{
    std::wstring asked;
    for (int dialog : outcome.m_agreedDialogs) {
        asked += Format(L"; it asks first at dialog %d, where Cancel ends it with %d", dialog, OUTCOME_CANCELLED);
    }
    return asked;
}

// A setup engineer reads the count where he reads the forecast.
static std::wstring WarningsWritten(const CRunOutcome& outcome)
{
    if (outcome.m_nSetupIniWarnings == 0) {
        return std::wstring();
    }
    return Format(L"; the plan wrote %d setup.ini warning%s", outcome.m_nSetupIniWarnings,
                  outcome.m_nSetupIniWarnings == 1 ? L"" : L"s");
}

SOutcomeLine DescribeOutcome(const CRunOutcome& outcome, bool plan)
{
    const SEndingRow& row = RowOf(outcome.m_ending);
    SOutcomeLine line;
    int (*rule)(const CRunOutcome&) = plan && row.planCodeRule != nullptr ? row.planCodeRule : row.codeRule;
    line.code = rule != nullptr ? rule(outcome) : row.code;
    line.words = plan ? Format(L"%s %s%s%s", PLAN_LEAD, row.planWords(outcome).c_str(), AskedFirst(outcome).c_str(),
                               WarningsWritten(outcome).c_str())
                      : row.words(outcome);
    return line;
}
std::wstring RunKindName(unsigned int status)
{
    std::wstring name;
    switch (status & ~UPDATE_MULTIPLE) {
    case UPDATE_NEW_INSTALL:
        name = L"new install";
        break;
    case UPDATE_DIFF_PRODUCT:
        name = L"install over a different product";
        break;
    case UPDATE_MINOR:
        name = L"minor upgrade";
        break;
    case UPDATE_MAJOR:
        name = L"major upgrade";
        break;
    case UPDATE_COMPATIBLE:
        name = L"compatible upgrade";
        break;
    default:
        name = Format(L"status %u", status & ~UPDATE_MULTIPLE);
        break;
    }
    if (status & UPDATE_MULTIPLE) {
        name += L", several products installed";
    }
    return name;
}

std::wstring NewerVersionStop(const CProductInfoReg* products)
{
    const CInstalledProduct* first = products != nullptr ? products->GetInstalledProduct(0) : nullptr;
    return Format(L" at dialog %d: a newer version is installed (installed %s, package %s), "
                  L"nothing removed or installed",
                  IDD_NEWER_VERSION, first != nullptr ? first->m_strVersion.c_str() : L"",
                  GetModuleVersion(MODULE_PRODUCT_VERSION).c_str());
}

std::wstring PackageErrorStop()
{
    return Format(L" at dialog %d: setup.ini lacks the package codes (PRODUCTID, UPGRADEID, ZUPNAME, ZUPPRODUCT), "
                  L"nothing removed or installed",
                  IDD_PACKAGE_ERROR);
}

SOutcomeLine WriteRunOutcome(const CRunOutcome& outcome, bool plan)
{
    const SOutcomeLine line = DescribeOutcome(outcome, plan);
    WriteLogWithoutPrefix(L"Run outcome:%d %s", line.code, line.words.c_str());
    return line;
}
}  // namespace oldscan
