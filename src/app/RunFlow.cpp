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
static bool InstalledVersionAllows(CRunContext* context, int minor, CRunOutcome& outcome)
{
    if (CheckInstalledVersion(context->m_pProductReg, minor)) {
        return true;
    }
    ShowNewerVersionDialog(context->m_hInstance);
    SetStop(outcome, OUTCOME_NEWER_INSTALLED, NewerVersionStop(context->m_pProductReg));
    return false;
}

static bool AgreedAt(int dialogId, INT_PTR dialogResult, CRunOutcome& outcome)
{
    if (Agreed(dialogResult)) {
        outcome.m_agreedDialogs.push_back(dialogId);
        return true;
    }
    SetStop(outcome, OUTCOME_CANCELLED,
            Format(L" at dialog %d (%s): not agreed, nothing removed or installed", dialogId, DialogName(dialogId)));
    return false;
}

int WaitForCheckerTurn(CCheckerTurn* turn, CRunOutcome& outcome)
{
    if (turn->Wait()) {
        return 1;
    }
    SetStop(outcome, OUTCOME_ALREADY_RUNNING,
            Format(L": another Oldscan is still running after %u s, nothing touched", WaitLimitSeconds(SWaitLimits())));
    return 0;
}

// The cut run had installed the package: its outcome is this run's.
static bool FinishedCutRun(const CFinishedRun& finished, CRunOutcome& outcome)
{
    if (!finished.finished) {
        return false;
    }
    WriteLog(L"The interrupted run had installed the package: nothing is left to do");
    outcome.m_strRunKind = finished.runKind;
    if (!finished.replaced.empty()) {
        outcome.m_replaced.push_back(finished.replaced);
    }
    outcome.m_bInstallStarted = true;
    outcome.m_dwInstallerExitCode = 0;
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
        ShowPackageErrorDialog(context->m_hInstance);
        SetStop(outcome, OUTCOME_PACKAGE_INVALID, PackageErrorStop());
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

static void NoteStrategy(const SStrategyResult& result, CRunOutcome& outcome)
{
    for (const CInstalledProduct* record : result.failedRemovals) {
        outcome.m_failedRemovals.push_back(DescribeProduct(*record));
    }
    for (const CInstalledProduct* record : result.removed) {
        outcome.m_removed.push_back(DescribeRemoval(*record));
    }
    for (const CInstalledProduct* record : result.nothingRemoved) {
        outcome.m_nothingRemoved.push_back(DescribeProduct(*record));
    }
    if (result.installReached) {
        outcome.m_bInstallStarted = result.install.started;
        outcome.m_bInstallNotStarted = !result.install.started;
        outcome.m_dwInstallerExitCode = result.install.exitCode;
    }
}

// Before the first change of a path: the package must be installable and the
// installer service free. A package that cannot be installed is still handed
// to msiexec, so that it reports it as it always did, but nothing is removed.
static bool ChecksAllowChanges(CRunContext* context, unsigned int status, CRunOutcome& outcome)
{
    const SPackageCheck package = CheckPackage(GetPackagePath(), context->m_pProductIni->GetProductCode(),
                                               context->m_pProductIni->GetUpgradeCode());
    WriteLog(L"%s", DescribePackage(package).c_str());
    // Another product's package would replace the product with itself.
    if (package.codesDiffer) {
        WriteLog(L"%s", DescribeForeignPackage(package).c_str());
        SetStop(outcome, OUTCOME_PACKAGE_INVALID,
                Format(L": the package %s is not the package setup.ini describes: %s, nothing removed or installed",
                       package.path.c_str(), DescribeCodeMismatch(package).c_str()));
        return false;
    }
    if (!WaitForInstallerService()) {
        SetStop(outcome, OUTCOME_ALREADY_RUNNING,
                Format(L": another installation is still running after %u s, nothing removed or installed",
                       WaitLimitSeconds(SWaitLimits())));
        return false;
    }
    if (package.verdict == PACKAGE_INSTALLABLE) {
        return true;
    }
    outcome.m_nPackageError = PackageErrorCode(package);
    outcome.m_strPackageProblem = DescribePackageProblem(package);
    int installType = SETUP_NEW_INSTALL;
    if (!GetStrategyInstallType(status, &installType)) {
        return true;  // a new install changes nothing before msiexec
    }
    WriteLog(L"Nothing is removed: the package cannot be installed; the installer is started to report it");
    SStrategyResult result;
    result.installReached = true;
    result.install = RunSetup(context->m_strExtraProps, context->m_strUserInfo, context->m_pProductReg,
                              context->m_pProductIni->GetProductCode(), context->m_bSilent, installType);
    NoteStrategy(result, outcome);
    return false;
}

// The one installation path of the run, chosen by the status without its flag.
static void RunInstallPath(CRunContext* context, unsigned int status, const std::wstring& productCode,
                           CRunOutcome& outcome)
{
    CProductInfoReg* products = context->m_pProductReg;
    const int silent = context->m_bSilent;
    const std::wstring& extraProps = context->m_strExtraProps;
    const std::wstring& userInfo = context->m_strUserInfo;
    switch (status) {
    case UPDATE_NEW_INSTALL: {
        WriteLog(L"DoNewInstall");
        if (ChecksAllowChanges(context, status, outcome)) {
            SStrategyResult result;
            result.installReached = true;
            result.install = RunSetup(extraProps, userInfo, products, productCode, silent, SETUP_NEW_INSTALL);
            NoteStrategy(result, outcome);
        }
        break;
    }
    case UPDATE_DIFF_PRODUCT:
        if ((silent || AgreedAt(IDD_ANOTHER_VERSION, ShowAnotherVersionDialog(context->m_hInstance), outcome)) &&
            ChecksAllowChanges(context, status, outcome)) {
            NoteStrategy(DoDiffProductInstall(products, productCode, silent, extraProps, userInfo), outcome);
        }
        break;
    case UPDATE_MINOR:
        if (InstalledVersionAllows(context, 1, outcome) && ChecksAllowChanges(context, status, outcome)) {
            NoteStrategy(DoMinorUpgrade(products, productCode, silent, extraProps, userInfo), outcome);
        }
        break;
    case UPDATE_MAJOR:
        if (InstalledVersionAllows(context, 0, outcome) && ChecksAllowChanges(context, status, outcome)) {
            NoteStrategy(DoMajorUpgrade(products, productCode, silent, extraProps, userInfo), outcome);
        }
        break;
    case UPDATE_COMPATIBLE:
        if (ChecksAllowChanges(context, status, outcome)) {
            NoteStrategy(DoCompatibleUpgrade(products, productCode, silent, extraProps, userInfo), outcome);
        }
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

    unsigned int status = GetUpdateStatus(products, productCode, upgradeCode, zupName, zupProduct);
    WriteLog(L"install product code:%s, upgrade code:%s", productCode.c_str(), upgradeCode.c_str());
    WriteLog(L"update status:%d", static_cast<int>(status));
    NoteWhatTheRunReplaces(products, status, outcome);
    // A record of the run names it as this outcome does, for a next run that finds its install done.
    SetRecordedRun(outcome.m_strRunKind, JoinProducts(outcome.m_replaced));

    if (status & UPDATE_MULTIPLE) {
        // Removing all of them is taken as agreed in a silent run.
        if (!context->m_bSilent &&
            !AgreedAt(IDD_SEVERAL_VERSIONS, ShowSeveralVersionsDialog(context->m_hInstance), outcome)) {
            return outcome;
        }
        products->m_bForceServerMode = 1;
        status &= ~UPDATE_MULTIPLE;
    }
    RunInstallPath(context, status, productCode, outcome);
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
    // A run stopped before its strategy was done (a question refused, a newer
    // version) keeps them: the saved flags may be their only copy.
    const bool strategyDone =
        outcome.m_bInstallStarted || outcome.m_bInstallNotStarted || !outcome.m_failedRemovals.empty();
    if (context->m_pProductReg != nullptr && strategyDone) {
        RemoveRecoveryRecords(*context->m_pProductReg);
    }
}

}  // namespace oldscan
