#include "app/RunFlow.h"

#include <new>

#include "app/Log.h"
#include "app/RunContext.h"
#include "app/RunOutcome.h"
#include "app/RunPlan.h"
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
static bool InstalledVersionAllows(CRunContext* context, int minor)
{
    if (CheckInstalledVersion(context->m_pProductReg, minor)) {
        return true;
    }
    ShowNewerVersionDialog(context->m_hInstance);
    SetRunOutcome(OUTCOME_NEWER_INSTALLED, NewerVersionOutcomeText(context->m_pProductReg, L"stopped"));
    return false;
}

static bool AgreedAt(int dialogId, INT_PTR dialogResult)
{
    if (Agreed(dialogResult)) {
        return true;
    }
    SetRunOutcome(OUTCOME_CANCELLED, Format(L"stopped at dialog %d (%s): not agreed, nothing removed or installed",
                                            dialogId, DialogName(dialogId)));
    return false;
}

int WaitForCheckerTurn(CRunContext* context, CCheckerTurn* turn)
{
    if (context->m_bPlanOnly) {
        WriteCheckerTurnPlan(CCheckerTurn::IsAnotherRunning());
        return 1;
    }
    if (turn->Wait()) {
        return 1;
    }
    SetRunOutcome(OUTCOME_ALREADY_RUNNING,
                  Format(L"stopped: another Oldscan is still running after %u s, nothing touched",
                         WaitLimitSeconds(SWaitLimits())));
    return 0;
}

// Before the first change of a path: the package must be installable and the
// installer service free. A package that cannot be installed is still handed
// to msiexec, so that it reports it as it always did, but nothing is removed.
static bool ChecksAllowChanges(CRunContext* context, unsigned int status)
{
    const SPackageCheck package = CheckPackage(GetPackagePath(), context->m_pProductIni->GetProductCode(),
                                               context->m_pProductIni->GetUpgradeCode());
    WriteLog(L"%s", DescribePackage(package).c_str());
    if (package.codesDiffer) {
        WriteLog(L"%s", DescribeCodeMismatch(package).c_str());
    }
    if (!WaitForInstallerService()) {
        SetRunOutcome(OUTCOME_ALREADY_RUNNING,
                      Format(L"stopped: another installation is still running after %u s, nothing removed or installed",
                             WaitLimitSeconds(SWaitLimits())));
        return false;
    }
    if (package.verdict == PACKAGE_INSTALLABLE) {
        return true;
    }
    NotePackageProblem(PackageErrorCode(package), DescribePackageProblem(package));
    CStrategySteps steps;
    if (!GetStrategySteps(status, &steps)) {
        return true;  // a new install changes nothing before msiexec
    }
    WriteLog(L"Nothing is removed: the package cannot be installed; the installer is started to report it");
    RunSetup(context->m_strExtraProps, context->m_strUserInfo, context->m_pProductReg,
             context->m_pProductIni->GetProductCode(), context->m_bSilent, steps.installType);
    return false;
}

// The cut run had installed the package: its outcome is this run's.
static bool FinishedCutRun(const CFinishedRun& finished)
{
    if (!finished.finished) {
        return false;
    }
    WriteLog(L"The interrupted run had installed the package: nothing is left to do");
    NoteRunKind(finished.runKind);
    if (!finished.replaced.empty()) {
        RunOutcome().m_replaced.push_back(finished.replaced);
    }
    NoteInstallEnded(0);
    return true;
}

int InitProductInfo(CRunContext* context)
{
    context->m_pProductIni = new (std::nothrow) CProductInfoIni;
    if (context->m_pProductIni == nullptr) {
        WriteLog(L"new Install product info failed");
        return 0;
    }
    if (context->m_bPlanOnly) {
        WritePlanStart(context);
    }
    if (!context->m_pProductIni->Load()) {
        if (context->m_bPlanOnly) {
            WritePackageErrorPlan();
            return 0;
        }
        // Shown in a silent run too: nothing can be installed without the package codes.
        ShowPackageErrorDialog(context->m_hInstance);
        SetRunOutcome(OUTCOME_PACKAGE_INVALID, PackageErrorOutcomeText(L"stopped"));
        return 0;
    }
    context->m_pProductReg = new (std::nothrow) CProductInfoReg;
    if (context->m_pProductReg == nullptr) {
        WriteLog(L"new Current product info failed");
        return 0;
    }
    context->m_pProductReg->Load();
    if (context->m_bPlanOnly) {
        WriteRecoveryPlan(context);
    } else if (FinishedCutRun(RecoverInterruptedRun(context->m_pProductIni, context->m_pProductReg))) {
        return 0;
    }
    // After Load, so that the command-line option wins over the default.
    if (!context->m_strInstallLogPath.empty()) {
        context->m_pProductReg->m_strInstallLogPath = context->m_strInstallLogPath;
    }
    return 1;
}

// The one installation path of the run, chosen by the status without its flag.
static void RunInstallPath(CRunContext* context, unsigned int status, const std::wstring& productCode)
{
    CProductInfoReg* products = context->m_pProductReg;
    const int silent = context->m_bSilent;
    const std::wstring& extraProps = context->m_strExtraProps;
    const std::wstring& userInfo = context->m_strUserInfo;
    switch (status) {
    case UPDATE_NEW_INSTALL:
        WriteLog(L"DoNewInstall");
        if (ChecksAllowChanges(context, status)) {
            RunSetup(extraProps, userInfo, products, productCode, silent, SETUP_NEW_INSTALL);
        }
        break;
    case UPDATE_DIFF_PRODUCT:
        if ((silent || AgreedAt(IDD_ANOTHER_VERSION, ShowAnotherVersionDialog(context->m_hInstance))) &&
            ChecksAllowChanges(context, status)) {
            DoDiffProductInstall(products, productCode, silent, extraProps, userInfo);
        }
        break;
    case UPDATE_MINOR:
        if (InstalledVersionAllows(context, 1) && ChecksAllowChanges(context, status)) {
            DoMinorUpgrade(products, productCode, silent, extraProps, userInfo);
        }
        break;
    case UPDATE_MAJOR:
        if (InstalledVersionAllows(context, 0) && ChecksAllowChanges(context, status)) {
            DoMajorUpgrade(products, productCode, silent, extraProps, userInfo);
        }
        break;
    case UPDATE_COMPATIBLE:
        if (ChecksAllowChanges(context, status)) {
            DoCompatibleUpgrade(products, productCode, silent, extraProps, userInfo);
        }
        break;
    default:
        break;
    }
}

// Every installed product is replaced, by its removal or in place.
static void NoteWhatTheRunReplaces(const CProductInfoReg* products, unsigned int status)
{
    NoteRunKind(RunKindName(status));
    for (int i = 0; i < products->GetInstalledCount(); ++i) {
        const CInstalledProduct* record = products->GetInstalledProduct(i);
        if (record != nullptr) {
            NoteReplacedProduct(*record);
        }
    }
}

void DispatchUpdate(CRunContext* context)
{
    CProductInfoReg* products = context->m_pProductReg;
    const CProductInfoIni* package = context->m_pProductIni;
    if (products == nullptr || package == nullptr) {
        return;
    }
    const std::wstring productCode = package->GetProductCode();
    const std::wstring upgradeCode = package->GetUpgradeCode();
    const std::wstring zupName = package->GetZupName();
    const std::wstring zupProduct = package->GetZupProduct();

    unsigned int status = GetUpdateStatus(products, productCode, upgradeCode, zupName, zupProduct);
    WriteLog(L"install product code:%s, upgrade code:%s", productCode.c_str(), upgradeCode.c_str());
    WriteLog(L"update status:%d", static_cast<int>(status));
    if (context->m_bPlanOnly) {
        WriteRunPlan(context, status);
        return;
    }
    NoteWhatTheRunReplaces(products, status);

    if (status & UPDATE_MULTIPLE) {
        // Removing all of them is taken as agreed in a silent run.
        if (!context->m_bSilent &&
            !AgreedAt(IDD_SEVERAL_VERSIONS, ShowSeveralVersionsDialog(context->m_hInstance))) {
            return;
        }
        products->m_bForceServerMode = 1;
        status &= ~UPDATE_MULTIPLE;
    }
    RunInstallPath(context, status, productCode);
}

void EndRun(CRunContext* context)
{
    // A run stopped before its strategy was done (a question refused, a newer
    // version) keeps them: the saved flags may be their only copy.
    const CRunOutcome& outcome = RunOutcome();
    // A package that could not be installed stopped the run before its first change.
    const bool strategyDone = outcome.m_nPackageError == 0 && (outcome.m_bInstallStarted ||
                                                               outcome.m_bInstallNotStarted ||
                                                               !outcome.m_failedRemovals.empty());
    if (!context->m_bPlanOnly && context->m_pProductReg != nullptr && strategyDone) {
        RemoveRecoveryRecords(*context->m_pProductReg);
    }
}

}  // namespace oldscan
