// The run flow's handling of the several-products flag: consent, forced
// server mode, and the status it logs.
#include <gtest/gtest.h>

#include "../product/ProductFixtures.h"
#include "Scenario.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "app/RunContext.h"
#include "app/RunOutcome.h"
#include "app/RunFlow.h"
#include "product/ProductInfoIni.h"
#include "product/ProductInfoReg.h"

namespace oldscan {
namespace test {
namespace {


// The list owns the record and the caller gets a plain pointer to it. That pointer stays good when
// more records are added, since the list holds pointers and the record itself does not move.
CInstalledProduct* AddRecord(CProductInfoReg* products, const wchar_t* regPath, const wchar_t* product,
                             const wchar_t* upgrade)
{
    std::unique_ptr<CInstalledProduct> record(new CInstalledProduct);
    record->m_strRegPath = regPath;
    record->m_strProductCode = product;
    record->m_strUninstallCode = product;
    record->m_strUpgradeCode = upgrade;
    record->m_strVersion = L"1.0.0.0";
    products->m_installedProducts.push_back(std::move(record));
    return products->m_installedProducts.back().get();
}

// Two installed products, the first another product: status 0x84.
void FillTwoProducts(CRunContext& context)
{
    context.m_hInstance = ::GetModuleHandleW(nullptr);
    context.m_pProductIni = new CProductInfoIni;
    context.m_pProductIni->m_strProductCode = PKG_PRODUCT;
    context.m_pProductIni->m_strUpgradeCode = PKG_UPGRADE;
    context.m_pProductIni->m_strZupName = PKG_ZUPNAME;
    context.m_pProductIni->m_strZupProduct = PKG_ZUPPRODUCT;
    context.m_pProductReg = new CProductInfoReg;
    AddRecord(context.m_pProductReg, L"No Such Product A", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE);
    AddRecord(context.m_pProductReg, L"No Such Product B", PKG_PRODUCT, PKG_UPGRADE);
}

// A dialog would be answered with Cancel and counted, so a count of zero together with the forced
// mode shows that the silent run took the consent for granted and asked nobody.
TEST(RunFlowMultiple, SilentRunForcesServerModeWithoutAsking)
{
    CRegistryFixture registry;
    CRunContext context;
    FillTwoProducts(context);
    context.m_bSilent = 1;
    // Emptied just before the run, because the checks below read log lines by position.
    ResetLog();
    CDialogAnswerer answerer(IDCANCEL);
    DispatchUpdate(&context);
    EXPECT_EQ(1, context.m_pProductReg->m_bForceServerMode);
    EXPECT_EQ(0, answerer.AnsweredCount());
    EXPECT_EQ(std::wstring(L"install product code:") + PKG_PRODUCT + L", upgrade code:" + PKG_UPGRADE,
              LogLines().at(2));
    // The log has the status in decimal: 0x84 is 8 * 16 + 4 = 132.
    EXPECT_EQ(L"update status:132", LogLines().at(3));
    // The first record keeps its own status, 1; only the status of the whole run is 0x84.
    EXPECT_EQ(1, context.m_pProductReg->GetInstalledProduct(0)->m_nUpdateStat);
}

// m_bSilent is not set here, so the run has to ask before it forces server mode. The status is
// still logged, as it is worked out before the question.
TEST(RunFlowMultiple, DialogThatCannotBeShownCountsAsRefusal)
{
    CRegistryFixture registry;
    CRunContext context;
    // This test program holds no dialog templates, so dialog 118 cannot be created.
    FillTwoProducts(context);
    ResetLog();
    DispatchUpdate(&context);
    EXPECT_EQ(0, context.m_pProductReg->m_bForceServerMode);
    EXPECT_TRUE(LogHas(L"update status:132"));
    EXPECT_FALSE(LogHas(L"DoMajorUpgrade")) << "a refusal stops the run";
    EXPECT_FALSE(LogHas(L"RunSetup start"));
}

// Only the registry description is set. The empty log shows that the run turns back before its
// first log line.
TEST(RunFlowMultiple, NothingIsDoneWithoutBothDescriptions)
{
    CRunContext context;
    context.m_pProductReg = new CProductInfoReg;
    ResetLog();
    DispatchUpdate(&context);
    EXPECT_TRUE(LogLines().empty());
}

}  // namespace
}  // namespace test
}  // namespace oldscan
