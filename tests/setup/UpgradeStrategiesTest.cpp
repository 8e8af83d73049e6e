// The four strategies on real installs of the wixl packages: what is removed,
// which settings come back, what the package receives, and the messages.
#include <gtest/gtest.h>

#include "SetupFixtures.h"
#include "TestSupport.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoReg.h"
#include "setup/UpgradeStrategies.h"

namespace oldscan {
namespace test {
namespace {

class Strategies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearQuillonKeys();
        ResetLog();
        m_folder = MakePackageFolder(L"strategy", &PACKAGE_STREAMER30);
        m_products.m_strInstallLogPath = m_folder + L"\\msiexec.txt";
    }
    void TearDown() override
    {
        for (const TestPackage* p : {&PACKAGE_STREAMER20, &PACKAGE_STREAMER29, &PACKAGE_STREAMER30, &PACKAGE_LITE10}) {
            if (PackageInstalled(*p)) {
                RunAndWait(std::wstring(L"msiexec /x ") + p->productCode + L" /qn");
            }
        }
        RegRemoveTree(HKEY_LOCAL_MACHINE, L"Software\\Quillon Test");
        ClearQuillonKeys();
    }

    // A record as the product model builds it for an installed package.
    CInstalledProduct* AddRecord(const TestPackage& package, int status)
    {
        auto record = std::make_unique<CInstalledProduct>();
        record->m_strRegPath = package.regPath;
        record->m_strProductCode = package.productCode;
        record->m_strUninstallCode = package.productCode;
        record->m_strUpgradeCode = package.upgradeCode;
        record->m_strZupName = package.zupName;
        record->m_strZupProduct = package.zupProduct;
        record->m_strVersion = package.version;
        record->m_strLogPath = m_folder + L"\\uninstall.txt";
        record->m_nUpdateStat = status;
        record->FindUninstallString();
        m_products.m_installedProducts.push_back(std::move(record));
        return m_products.m_installedProducts.back().get();
    }

    void Run(void (*strategy)(CProductInfoReg*, const std::wstring&, int, const std::wstring&, const std::wstring&),
             int bSilent = 1)
    {
        ResetLog();  // the fixture's own lookups logged already
        CCurrentDirectory inPackage(m_folder);
        strategy(&m_products, PACKAGE_STREAMER30.productCode, bSilent, L"", L"");
    }

    std::wstring m_folder;
    CProductInfoReg m_products;
};

TEST_F(Strategies, EmptyListIsReportedAndNothingIsInstalled)
{
    using Strategy = void (*)(CProductInfoReg*, const std::wstring&, int, const std::wstring&, const std::wstring&);
    struct {
        Strategy strategy;
        const wchar_t* start;
        const wchar_t* empty;
    } const cases[] = {
        {DoDiffProductInstall, nullptr, L"DoDiffProductInstall product size error"},
        {DoMinorUpgrade, L"DoMinorUpgrade", L"DoMinorUpgrade product size error"},
        {DoMajorUpgrade, L"DoMajorUpgrade", L"DoMajorUpgrade product size error"},
        {DoCompatibleUpgrade, L"DoCompatibleUpgrade", L"Current Product size error"},
    };
    for (const auto& c : cases) {
        ResetLog();
        Run(c.strategy);
        std::vector<std::wstring> expected;
        if (c.start != nullptr) {
            expected.push_back(c.start);
        }
        expected.push_back(c.empty);
        EXPECT_EQ(expected, LogLines());
        EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER30));
    }
}

TEST_F(Strategies, MinorUpgradeReinstallsInPlaceWithoutCopyingSettings)
{
    ASSERT_TRUE(InstallPackage(PACKAGE_STREAMER29));
    const std::wstring key = QuillonKey(PACKAGE_STREAMER29.regPath);
    RegSetString(HKEY_LOCAL_MACHINE, key, L"Nick", L"kept in place");
    CInstalledProduct* record = AddRecord(PACKAGE_STREAMER29, 2);
    record->m_bUpdaterFlagsSaved = TRUE;  // written back for status 4 records only
    record->m_dwEnableUpgradeEx = 0;

    Run(DoMinorUpgrade);

    ASSERT_TRUE(PackageInstalled(PACKAGE_STREAMER30));
    EXPECT_EQ(L"-ALL", TraceOf(PACKAGE_STREAMER30, L"REINSTALL"));
    EXPECT_EQ(L"-vomus", TraceOf(PACKAGE_STREAMER30, L"REINSTALLMODE"));
    EXPECT_EQ(L"-1", TraceOf(PACKAGE_STREAMER30, L"CA_UPGRADE"));
    EXPECT_EQ(L"-0", TraceOf(PACKAGE_STREAMER30, L"CA_SERVERMODE"));
    EXPECT_EQ(L"3.0.0.0", RegGetString(HKEY_LOCAL_MACHINE, key, L"Version"));
    EXPECT_EQ(L"kept in place", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"_bak"));
    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, std::wstring(PLATFORMS_ROOT) + L"\\QNST00", L"EnableUpgradeEx", 9));
    EXPECT_TRUE(LogHasInOrder({L"DoMinorUpgrade", L"RunSetup start", L"Install finished"}));
    EXPECT_FALSE(LogHas(L"RunUninstall start"));
}

TEST_F(Strategies, MinorUpgradeOfTheLegacyConsumerServerWritesItsMarker)
{
    ASSERT_TRUE(InstallPackage(PACKAGE_STREAMER29));
    CInstalledProduct* record = AddRecord(PACKAGE_STREAMER29, 2);
    record->m_strRegPath = L"Quillon Remote Server";
    record->m_bConsumerUpgrade = TRUE;

    Run(DoMinorUpgrade);

    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, QuillonKey(L"Quillon Remote Server"), L"ConsumerUpgrade", 0));
    EXPECT_TRUE(LogHasInOrder({L"DoMinorUpgrade", L"SetKey C2L success", L"RunSetup start"}));
}

TEST_F(Strategies, RecordOfAnUnknownStatusCountsAsAFailedRemoval)
{
    AddRecord(PACKAGE_STREAMER29, 16);
    Run(DoMinorUpgrade);
    EXPECT_EQ((std::vector<std::wstring>{L"DoMinorUpgrade",
                                         L"DoMinorUpgrade uninstall failed, one product uninstall failed."}),
              LogLines());
    EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER30));
}

TEST_F(Strategies, MajorUpgradeRemovesCarriesOverInstallsAndGivesTheFlagsBack)
{
    ASSERT_TRUE(InstallPackage(PACKAGE_STREAMER20));
    const std::wstring key = QuillonKey(PACKAGE_STREAMER20.regPath);
    const std::wstring platform = std::wstring(PLATFORMS_ROOT) + L"\\QNST00";
    RegSetString(HKEY_LOCAL_MACHINE, key, L"Nick", L"machine");
    RegSetString(HKEY_CURRENT_USER, key, L"Nick", L"user");
    RegSetDword(HKEY_LOCAL_MACHINE, platform, L"EnableUpgradeEx", 0);
    RegSetDword(HKEY_LOCAL_MACHINE, platform, L"NeverRemindMe", 1);
    AddRecord(PACKAGE_STREAMER20, 4);

    Run(DoMajorUpgrade, 0);

    EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER20));
    ASSERT_TRUE(PackageInstalled(PACKAGE_STREAMER30));
    EXPECT_EQ(L"-1", TraceOf(PACKAGE_STREAMER30, L"CA_UPGRADE"));
    EXPECT_EQ(L"3", TraceOf(PACKAGE_STREAMER30, L"UILevel"));  // the run's own flag for the install
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
    EXPECT_EQ(L"user", RegGetString(HKEY_CURRENT_USER, key, L"Nick"));
    EXPECT_EQ(L"3.0.0.0", RegGetString(HKEY_LOCAL_MACHINE, key, L"Version"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"_bak"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key + L"_bak"));
    EXPECT_EQ(0u, RegGetDword(HKEY_LOCAL_MACHINE, platform, L"EnableUpgradeEx", 9));
    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, platform, L"NeverRemindMe", 9));
    EXPECT_TRUE(LogHasInOrder({L"DoMajorUpgrade", L"RunUninstall start", L"RunUnInstall success",
                               L"RunSetup start", L"Install finished"}));
}

TEST_F(Strategies, FailedRemovalStopsBeforeTheInstallButEveryRecordIsDealtWith)
{
    // The second record's uninstall entry names nothing that can run, so it stays.
    ASSERT_TRUE(InstallPackage(PACKAGE_STREAMER20));
    const std::wstring key = QuillonKey(PACKAGE_STREAMER20.regPath);
    RegSetString(HKEY_LOCAL_MACHINE, key, L"Nick", L"machine");
    AddRecord(PACKAGE_STREAMER20, 4);
    const std::wstring ghost = L"{0D0D0D0D-0000-4000-8000-00000000DEAD}";
    const std::wstring ghostEntry = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + ghost;
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, ghostEntry, L"UninstallString", L"C:\\nowhere\\uninstall.exe"));
    CInstalledProduct* second = AddRecord(PACKAGE_LITE10, 4);
    second->m_strUninstallCode = ghost;
    RegSetString(HKEY_LOCAL_MACHINE, QuillonKey(PACKAGE_LITE10.regPath), L"Nick", L"lite");

    Run(DoMajorUpgrade);

    EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER20));
    EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER30));
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
    EXPECT_EQ(L"lite", RegGetString(HKEY_LOCAL_MACHINE, QuillonKey(PACKAGE_LITE10.regPath), L"Nick"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonKey(PACKAGE_LITE10.regPath) + L"_bak"));
    EXPECT_TRUE(LogHas(L"DoMajorUpgrade uninstall failed, one product uninstall failed."));
    EXPECT_TRUE(LogHas(L"Check uninstall path:" + ghostEntry + L" exist:1")) << "the second record was dealt with";
    EXPECT_FALSE(LogHas(L"RunSetup start"));
    RegRemoveTree(HKEY_LOCAL_MACHINE, ghostEntry);
}

TEST_F(Strategies, DifferentProductIsRemovedAndThePackageInstalledAsNew)
{
    ASSERT_TRUE(InstallPackage(PACKAGE_LITE10));
    AddRecord(PACKAGE_LITE10, 1);

    Run(DoDiffProductInstall);

    EXPECT_FALSE(PackageInstalled(PACKAGE_LITE10));
    ASSERT_TRUE(PackageInstalled(PACKAGE_STREAMER30));
    EXPECT_EQ(L"-", TraceOf(PACKAGE_STREAMER30, L"CA_UPGRADE"));
    EXPECT_EQ(L"-", TraceOf(PACKAGE_STREAMER30, L"CA_SERVERMODE"));
}

}  // namespace
}  // namespace test
}  // namespace oldscan
