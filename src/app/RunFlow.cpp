#include "app/RunFlow.h"

#include <new>

#include "system/Log.h"
#include "app/RunContext.h"
#include "app/RunOutcome.h"
#include "app/UpdateClassification.h"
#include "product/ProductInfoIni.h"
#include "product/ProductInfoReg.h"
#include "setup/InstallerService.h"
#include "setup/InterruptedRun.h"
#include "setup/PackageCheck.h"
#include "setup/RecoveryRecord.h"
#include "setup/SetupLauncher.h"
#include "setup/SingleChecker.h"
#include "setup/UpgradeStrategies.h"
#include "system/Text.h"
#include "ui/Dialogs.h"
#include "ui/resource.h"

namespace oldscan {

static bool Agreed(INT_PTR dialogResult)
{
    return dialogResult == IDOK;
}

// Minor and major upgrades stop with the newer-version notice, silent or not.
static bool InstalledVersionAllows(CRunContext* context, UpgradeVersionRule rule, CRunOutcome& outcome)
{
    if (CheckInstalledVersion(context->m_pProductReg, rule)) {
        return true;
    }
    ShowNewerVersionDialog(context->m_hInstance, context->m_visibility);
    SetEnding(outcome, ENDING_NEWER_INSTALLED, NewerVersionStop(context->m_pProductReg));
    return false;
}

static bool AgreedAt(int dialogId, INT_PTR dialogResult, CRunOutcome& outcome)
{
    if (Agreed(dialogResult)) {
        outcome.m_agreedDialogs.push_back(dialogId);
        return true;
    }
    SetEnding(outcome, ENDING_REFUSED,
              Format(L" at dialog %d (%s): not agreed, nothing removed or installed", dialogId, DialogName(dialogId)));
    return false;
}

int WaitForCheckerTurn(CCheckerTurn* turn, CRunOutcome& outcome)
{
    if (turn->Wait()) {
        return 1;
    }
    SetEnding(outcome, ENDING_CHECKER_BUSY,
              Format(L": another Oldscan is still running after %u s, nothing touched",
                     WaitLimitSeconds(SWaitLimits())));
    return 0;
}

// The cut run had installed the package: its outcome is this run's.
static bool FinishedCutRun(const CFinishedCutRun& finished, CRunOutcome& outcome)
{
    if (!finished.cutRunInstalled) {
        return false;
    }
    WriteLog(L"The interrupted run had installed the package: nothing is left to do");
    outcome.m_strRunKind = finished.runKind;
    if (!finished.replaced.empty()) {
        outcome.m_replaced.push_back(finished.replaced);
    }
    SetEnding(outcome, ENDING_CUT_RUN_FINISHED);
    return true;
}

int InitProductInfo(CRunContext* context, CRunOutcome& outcome)
{
    context->m_pProductIni = new (std::nothrow) CProductInfoIni;
    if (context->m_pProductIni == nullptr) {
        WriteLog(L"new Install product info failed");
        return 0;
    }
    if (!context->m_pProductIni->Load()) {
        // Shown in a silent run too: nothing can be installed without the package codes.
        ShowPackageErrorDialog(context->m_hInstance, context->m_visibility);
        SetEnding(outcome, ENDING_PACKAGE_CODES_MISSING, PackageErrorStop());
        return 0;
    }
    context->m_pProductReg = new (std::nothrow) CProductInfoReg;
    if (context->m_pProductReg == nullptr) {
        WriteLog(L"new Current product info failed");
        return 0;
    }
    context->m_pProductReg->Load();
    if (FinishedCutRun(RecoverInterruptedRun(context->m_pProductIni, context->m_pProductReg), outcome)) {
        return 0;
    }
    // After Load, so that the command-line option wins over the default.
    if (!context->m_strInstallLogPath.empty()) {
        context->m_pProductReg->SetInstallLogPath(context->m_strInstallLogPath);
    }
    return 1;
}

// The removal's own installer log, where it wrote one.
static std::wstring RemovalLogOf(const SStrategyResult& result, const CInstalledProduct* record)
{
    for (const auto& removal : result.removalLogs) {
        if (removal.first == record) {
            return removal.second;
        }
    }
    return std::wstring();
}

static void NoteStrategy(const SStrategyResult& result, CRunOutcome& outcome)
{
    for (const CInstalledProduct* record : result.failedRemovals) {
        outcome.m_failedRemovals.push_back(DescribeProduct(*record));
        const std::wstring log = RemovalLogOf(result, record);
        if (!log.empty()) {
            outcome.m_failedRemovalLogs.push_back(log);
        }
    }
    for (const CInstalledProduct* record : result.restartNeeded) {
        outcome.m_restartNeeded.push_back(DescribeProduct(*record));
    }
    for (const CInstalledProduct* record : result.removed) {
        outcome.m_removed.push_back(DescribeRemoval(*record));
    }
    for (const CInstalledProduct* record : result.nothingRemoved) {
        outcome.m_nothingRemoved.push_back(DescribeProduct(*record));
    }
    if (!result.failedRemovals.empty()) {
        SetEnding(outcome, ENDING_REMOVAL_FAILED);
    }
    if (result.installReached) {
        outcome.m_install = result.install;
        const RunEnding exited =
            outcome.m_restartNeeded.empty() ? ENDING_INSTALLER_EXITED : ENDING_INSTALLER_EXITED_REMOVAL_RESTART;
        SetEnding(outcome, result.install.started ? exited : ENDING_INSTALLER_NOT_STARTED);
    }
}

// What the checks before the first change of a path found.
enum ChangeVerdict {
    CHANGES_ALLOWED,
    CHANGES_STOPPED,          // the installer service stayed busy
    CHANGES_PACKAGE_REFUSED,  // the package cannot be installed
};

// Before the first change of a path: the package must be installable and the
// installer service free.
static ChangeVerdict CheckBeforeChanges(CRunContext* context, CRunOutcome& outcome)
{
    const SPackageCheck package = CheckPackage(GetPackagePath(), context->m_pProductIni->GetProductCode(),
                                               context->m_pProductIni->GetUpgradeCode());
    WriteLog(L"%s", DescribePackage(package).c_str());
    // Another product's package would replace the product with itself.
    if (package.codesDiffer) {
        WriteLog(L"%s", DescribeForeignPackage(package).c_str());
        SetEnding(outcome, ENDING_PACKAGE_NOT_DESCRIBED,
                  Format(L": package %s is not the package setup.ini describes: %s, nothing removed or installed",
                         package.path.c_str(), DescribeCodeMismatch(package).c_str()));
        return CHANGES_STOPPED;
    }
    if (!WaitForInstallerService()) {
        SetEnding(outcome, ENDING_INSTALLER_SERVICE_BUSY,
                  Format(L": another installation is still running after %u s, nothing removed or installed",
                         WaitLimitSeconds(SWaitLimits())));
        return CHANGES_STOPPED;
    }
    if (package.verdict == PACKAGE_INSTALLABLE) {
        return CHANGES_ALLOWED;
    }
    outcome.m_nPackageError = PackageErrorCode(package);
    outcome.m_strPackageProblem = DescribePackageProblem(package);
    SetEnding(outcome, ENDING_PACKAGE_REFUSED);
    return CHANGES_PACKAGE_REFUSED;
}

// The path's own steps, all of the same form; the new install is RunSetup alone.
typedef SStrategyResult (*StrategyStep)(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                                        ConsoleUserToken consoleToken, const std::wstring& extraProps,
                                        const std::wstring& userInfo);

static SStrategyResult DoNewInstall(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                                    ConsoleUserToken consoleToken, const std::wstring& extraProps,
                                    const std::wstring& userInfo)
{
    SStrategyResult result;
    result.installReached = true;
    result.install = RunSetup(extraProps, userInfo, products, productCode, bSilent, consoleToken, SETUP_NEW_INSTALL);
    return result;
}

// A package that cannot be installed is still handed to msiexec, so that it
// reports the fault in its own words (an interactive user sees them), but
// nothing is removed. A new install changes
// nothing before msiexec: it runs as it is.
static SStrategyResult HandRefusedPackageToInstaller(CRunContext* context, unsigned int status, StrategyStep step)
{
    const std::wstring productCode = context->m_pProductIni->GetProductCode();
    int installType = SETUP_NEW_INSTALL;
    if (!GetStrategyInstallType(status, &installType)) {
        return step(context->m_pProductReg, productCode, context->QuietPrograms(), context->m_consoleToken,
                    context->m_strExtraProps, context->m_strUserInfo);
    }
    WriteLog(L"Nothing is removed: the package cannot be installed; the installer is started to report it");
    SStrategyResult result;
    result.installReached = true;
    result.install = RunSetup(context->m_strExtraProps, context->m_strUserInfo, context->m_pProductReg, productCode,
                              context->QuietPrograms(), context->m_consoleToken, installType);
    return result;
}

// The checks before the first change, then the path's step, or for a refused
// package msiexec alone.
static void CheckThenRun(CRunContext* context, unsigned int status, StrategyStep step, CRunOutcome& outcome)
{
    switch (CheckBeforeChanges(context, outcome)) {
    case CHANGES_ALLOWED:
        NoteStrategy(step(context->m_pProductReg, context->m_pProductIni->GetProductCode(),
                          context->QuietPrograms(), context->m_consoleToken, context->m_strExtraProps,
                          context->m_strUserInfo),
                     outcome);
        break;
    case CHANGES_PACKAGE_REFUSED:
        NoteStrategy(HandRefusedPackageToInstaller(context, status, step), outcome);
        break;
    default:
        break;
    }
}

// The one installation path of the run, chosen by the status without its flag.
// A cut run taken up from its record asked its questions and checked the
// versions before it changed anything: `recorded` skips them.
static void RunInstallPath(CRunContext* context, unsigned int status, bool recorded, CRunOutcome& outcome)
{
    switch (status) {
    case UPDATE_NEW_INSTALL:
        WriteLog(L"DoNewInstall");
        CheckThenRun(context, status, DoNewInstall, outcome);
        break;
    case UPDATE_DIFF_PRODUCT:
        if (context->m_bSilent || recorded ||
            AgreedAt(IDD_ANOTHER_VERSION, ShowAnotherVersionDialog(context->m_hInstance, context->m_visibility),
                     outcome)) {
            CheckThenRun(context, status, DoDiffProductInstall, outcome);
        }
        break;
    case UPDATE_MINOR:
        if (recorded || InstalledVersionAllows(context, VERSION_FOR_MINOR_UPGRADE, outcome)) {
            CheckThenRun(context, status, DoMinorUpgrade, outcome);
        }
        break;
    case UPDATE_MAJOR:
        if (recorded || InstalledVersionAllows(context, VERSION_FOR_MAJOR_UPGRADE, outcome)) {
            CheckThenRun(context, status, DoMajorUpgrade, outcome);
        }
        break;
    case UPDATE_COMPATIBLE:
        CheckThenRun(context, status, DoCompatibleUpgrade, outcome);
        break;
    default:
        break;
    }
}

// Every installed product is replaced, by its removal or in place.
static void NoteWhatTheRunReplaces(const CProductInfoReg* products, unsigned int status, CRunOutcome& outcome)
{
    outcome.m_strRunKind = RunKindName(status);
    for (int i = 0; i < products->GetInstalledCount(); ++i) {
        const CInstalledProduct* record = products->GetInstalledProduct(i);
        if (record != nullptr) {
            outcome.m_replaced.push_back(DescribeProduct(*record));
        }
    }
}

CRunOutcome DispatchUpdate(CRunContext* context)
{
    CRunOutcome outcome;
    CProductInfoReg* products = context->m_pProductReg;
    const CProductInfoIni* package = context->m_pProductIni;
    if (products == nullptr || package == nullptr) {
        return outcome;
    }
    const std::wstring productCode = package->GetProductCode();
    const std::wstring upgradeCode = package->GetUpgradeCode();
    const std::wstring zupName = package->GetZupName();
    const std::wstring zupProduct = package->GetZupProduct();

    // A cut run's record gave the products and the status: the machine it half changed is not classified.
    const bool recorded = products->m_bRecordedDecision != FALSE;
    unsigned int status =
        recorded ? products->m_nRunStatus : GetUpdateStatus(products, productCode, upgradeCode, zupName, zupProduct);
    products->m_nRunStatus = status;
    WriteLog(L"install product code:%s, upgrade code:%s", productCode.c_str(), upgradeCode.c_str());
    WriteLog(L"update status:%d", static_cast<int>(status));
    NoteWhatTheRunReplaces(products, status, outcome);
    // The recovery records name the run as this outcome does, for a next run that finds its install done.
    products->m_strRunKind = outcome.m_strRunKind;
    products->m_strReplaced = JoinProducts(outcome.m_replaced);

    if (status & UPDATE_MULTIPLE) {
        // Removing all of them is taken as agreed in a silent run.
        if (!context->m_bSilent && !recorded &&
            !AgreedAt(IDD_SEVERAL_VERSIONS, ShowSeveralVersionsDialog(context->m_hInstance, context->m_visibility),
                      outcome)) {
            return outcome;
        }
        products->m_bForceServerMode = 1;
        status &= ~UPDATE_MULTIPLE;
    }
    RunInstallPath(context, status, recorded, outcome);
    return outcome;
}

CRunOutcome RunFlow(CRunContext* context)
{
    CRunOutcome stopped;
    if (!InitProductInfo(context, stopped)) {
        return stopped;
    }
    return DispatchUpdate(context);
}

void EndRun(CRunContext* context, const CRunOutcome& outcome)
{
    if (context->m_pProductReg != nullptr && StrategyDone(outcome)) {
        RemoveRecoveryRecords(*context->m_pProductReg);
    }
}

}  // namespace oldscan
