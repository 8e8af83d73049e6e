#include "app/RunFlow.h"

#include <new>

#include "app/Log.h"
#include "app/RunContext.h"
#include "app/UpdateClassification.h"
#include "product/ProductInfoIni.h"
#include "product/ProductInfoReg.h"
#include "setup/InterruptedRun.h"
#include "setup/SetupLauncher.h"
#include "setup/UpgradeStrategies.h"
#include "ui/Dialogs.h"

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
    return false;
}

int InitProductInfo(CRunContext* context)
{
    context->m_pProductIni = new (std::nothrow) CProductInfoIni;
    if (context->m_pProductIni == nullptr) {
        WriteLog(L"new Install product info failed");
        return 0;
    }
    if (!context->m_pProductIni->Load()) {
        // Shown in a silent run too: nothing can be installed without the package codes.
        ShowPackageErrorDialog(context->m_hInstance);
        return 0;
    }
    context->m_pProductReg = new (std::nothrow) CProductInfoReg;
    if (context->m_pProductReg == nullptr) {
        WriteLog(L"new Current product info failed");
        return 0;
    }
    context->m_pProductReg->Load();
    RecoverInterruptedRun(context->m_pProductIni, context->m_pProductReg);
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
        RunSetup(extraProps, userInfo, products, productCode, silent, SETUP_NEW_INSTALL);
        break;
    case UPDATE_DIFF_PRODUCT:
        if (silent || Agreed(ShowAnotherVersionDialog(context->m_hInstance))) {
            DoDiffProductInstall(products, productCode, silent, extraProps, userInfo);
        }
        break;
    case UPDATE_MINOR:
        if (InstalledVersionAllows(context, 1)) {
            DoMinorUpgrade(products, productCode, silent, extraProps, userInfo);
        }
        break;
    case UPDATE_MAJOR:
        if (InstalledVersionAllows(context, 0)) {
            DoMajorUpgrade(products, productCode, silent, extraProps, userInfo);
        }
        break;
    case UPDATE_COMPATIBLE:
        DoCompatibleUpgrade(products, productCode, silent, extraProps, userInfo);
        break;
    default:
        break;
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

    if (status & UPDATE_MULTIPLE) {
        // Removing all of them is taken as agreed in a silent run.
        if (!context->m_bSilent && !Agreed(ShowSeveralVersionsDialog(context->m_hInstance))) {
            return;
        }
        products->m_bForceServerMode = 1;
        status &= ~UPDATE_MULTIPLE;
    }
    RunInstallPath(context, status, productCode);
}

}  // namespace oldscan
