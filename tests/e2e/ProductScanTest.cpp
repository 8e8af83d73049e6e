// The release Oldscan.exe in a package folder: what it reads of setup.ini and
// of the installed products, and the update status it logs.
#include <gtest/gtest.h>

#include <algorithm>

#include "../product/ProductFixtures.h"
#include "Scenario.h"
#include "TestSupport.h"

using namespace oldscan::test;

namespace {

const wchar_t OTHER_PRODUCT[] = L"{99999999-0000-4000-8000-000000000001}";
const wchar_t OTHER_UPGRADE[] = L"{99999999-0000-4000-8000-000000000002}";
const wchar_t OLD_120[] = L"{D1472EA9-0B3F-4C68-A2D9-5F8E6B13C0A7}";

const std::string STREAMER_PATHS = "[OLDSCANREG]\r\nREGKEYPATH_NUM=2\r\nREGKEYPATH_0=Quillon Streamer\r\n"
                                   "REGKEYPATH_1=Quillon Streamer Old,1\r\n";

std::wstring PackageFolder(const std::string& ini)
{
    const std::wstring folder = MakeScratchFolder(L"package");
    if (!ini.empty()) {
        WriteSetupIni(folder, ini);
    }
    return folder;
}

// The messages of the log from the first that starts with `from`, in order.
std::vector<std::wstring> LogFrom(const std::wstring& from)
{
    const std::vector<std::wstring> lines = LogLines();
    auto start = std::find_if(lines.begin(), lines.end(),
                              [&from](const std::wstring& line) { return line.compare(0, from.size(), from) == 0; });
    return std::vector<std::wstring>(start, lines.end());
}

std::wstring PackageCodesLine()
{
    return std::wstring(L"strProductCode:") + PKG_PRODUCT + L", strUpgradeCode:" + PKG_UPGRADE;
}

std::wstring InstallCodesLine()
{
    return std::wstring(L"install product code:") + PKG_PRODUCT + L", upgrade code:" + PKG_UPGRADE;
}

void ExpectNothingClassified()
{
    EXPECT_EQ(1, LogCount(L"Read ini failed"));
    for (const std::wstring& line : LogLines()) {
        EXPECT_NE(0u, line.find(L"strProductCode:")) << "classified without a package description";
        EXPECT_NE(L"DoNewInstall", line);
    }
}

}  // namespace

TEST(ProductScan, MissingSetupIniStopsWithTheErrorDialogEvenWhenSilent)
{
    const std::wstring folder = PackageFolder("");
    ResetLog();
    CDialogAnswerer answerer(IDCANCEL);  // dialog 109 has one button, id 2
    EXPECT_EQ(0u, RunOldscanIn(folder, L"-S"));
    EXPECT_EQ(1, answerer.AnsweredCount());
    ExpectNothingClassified();
}

TEST(ProductScan, SetupIniWithoutZupProductStopsWithTheErrorDialog)
{
    const std::wstring folder =
        PackageFolder("[OLDSCAN]\r\nPRODUCTID={P}\r\nUPGRADEID={U}\r\nZUPNAME=QNAZ00\r\n" + STREAMER_PATHS);
    ResetLog();
    CDialogAnswerer answerer(IDCANCEL);
    EXPECT_EQ(0u, RunOldscanIn(folder, L""));
    EXPECT_EQ(1, answerer.AnsweredCount());
    ExpectNothingClassified();
}

TEST(ProductScan, SetupIniIsReadBesideTheProgramNotInTheCurrentFolder)
{
    const std::wstring programFolder = PackageFolder("");
    const std::wstring currentFolder = MakeScratchFolder(L"current");
    ASSERT_TRUE(FileExists(WriteSetupIni(currentFolder, PackageIni(STREAMER_PATHS))));
    ASSERT_TRUE(::CopyFileW(BinPath(L"Oldscan.exe").c_str(), (programFolder + L"\\Oldscan.exe").c_str(), FALSE));
    ResetLog();
    CDialogAnswerer answerer(IDCANCEL);
    EXPECT_EQ(0u, RunAndWait(L"\"" + programFolder + L"\\Oldscan.exe\" -S", currentFolder));
    EXPECT_EQ(1, answerer.AnsweredCount());
    ExpectNothingClassified();
}

TEST(ProductScan, NoInstalledProductIsANewInstall)
{
    const std::wstring folder = PackageFolder(PackageIni(STREAMER_PATHS));
    ResetLog();
    CDialogAnswerer answerer;
    EXPECT_EQ(0u, RunOldscanIn(folder, L"-S"));
    const std::vector<std::wstring> expected = {
        PackageCodesLine(), L"CurrentInstallProduct size:0", InstallCodesLine(), L"update status:0", L"DoNewInstall",
    };
    const std::vector<std::wstring> lines = LogFrom(L"strProductCode:");
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::wstring>(lines.begin(), lines.begin() + expected.size()));
    EXPECT_EQ(0, answerer.AnsweredCount());
}

TEST(ProductScan, SameProductUnderWindowsInstallerIsAMinorUpgrade)
{
    CRegistryFixture registry;
    registry.AddProduct({L"Quillon Streamer", PKG_PRODUCT, PKG_UPGRADE, PKG_ZUPNAME, PKG_ZUPPRODUCT, L"2.0.0.0"});
    const std::wstring uninstall = std::wstring(L"MsiExec.exe /X") + PKG_PRODUCT;
    registry.AddUninstallEntry(UNINSTALL_MSI, PKG_PRODUCT, uninstall.c_str());
    const std::wstring folder = PackageFolder(PackageIni(STREAMER_PATHS));
    ResetLog();
    CDialogAnswerer answerer;
    EXPECT_EQ(0u, RunOldscanIn(folder, L"-S"));
    const std::vector<std::wstring> expected = {
        std::wstring(L"Last installed ProductID:") + PKG_PRODUCT + L" in path:Quillon Streamer",
        std::wstring(L"Last installed UpgradeID:") + PKG_UPGRADE + L" in path:Quillon Streamer",
        L"READ msi UninstallString:" + uninstall,
    };
    const std::vector<std::wstring> lines = LogFrom(L"Last installed ProductID:");
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::wstring>(lines.begin(), lines.begin() + expected.size()));
    EXPECT_TRUE(LogHas(L"Init RegPath:Quillon Streamer Old has error, because have no Productcode or Upgrade code"));
    EXPECT_TRUE(LogHas(L"No old ver exist"));
    EXPECT_TRUE(LogHas(L"CurrentInstallProduct size:1"));
    EXPECT_TRUE(LogHas(L"update status:2"));
    EXPECT_EQ(0, answerer.AnsweredCount());
}

TEST(ProductScan, NewerInstalledVersionShowsItsNoticeEvenWhenSilent)
{
    CRegistryFixture registry;
    registry.AddProduct({L"Quillon Streamer", OTHER_PRODUCT, PKG_UPGRADE, L"", L"", L"99.0.0.0"});
    registry.AddUninstallEntry(UNINSTALL_INSTALLSHIELD, OTHER_PRODUCT, L"C:\\nowhere\\uninst.exe");
    const std::wstring folder = PackageFolder(PackageIni(STREAMER_PATHS));
    ResetLog();
    CDialogAnswerer answerer(IDCANCEL);  // dialog 121 has one button, id 2
    EXPECT_EQ(0u, RunOldscanIn(folder, L"-S"));
    EXPECT_TRUE(LogHas(L"READ InstallShield UninstallString:C:\\nowhere\\uninst.exe"));
    EXPECT_TRUE(LogHas(L"update status:4"));
    EXPECT_EQ(1, answerer.AnsweredCount());
}

TEST(ProductScan, TwoProductsWithoutServerModeValueLog132AndAskOnlyWhenNotSilent)
{
    CRegistryFixture registry;
    registry.AddProduct({L"Quillon Streamer", OTHER_PRODUCT, OTHER_UPGRADE, L"", L"", L"1.0.0.0"});
    registry.AddProduct({L"Quillon Streamer Old", PKG_PRODUCT, PKG_UPGRADE, L"", L"", L"1.0.0.0"});
    const std::wstring folder = PackageFolder(PackageIni(STREAMER_PATHS));
    ResetLog();
    {
        CDialogAnswerer answerer(IDCANCEL);
        EXPECT_EQ(0u, RunOldscanIn(folder, L"-S"));
        EXPECT_EQ(0, answerer.AnsweredCount()) << "dialog 118 is not shown in a silent run";
    }
    EXPECT_TRUE(LogHas(L"CurrentInstallProduct size:2"));
    EXPECT_EQ(1, LogCount(L"update status:132"));
    {
        CDialogAnswerer answerer(IDCANCEL);
        EXPECT_EQ(0u, RunOldscanIn(folder, L""));
        EXPECT_EQ(1, answerer.AnsweredCount()) << "dialog 118, refused";
    }
    EXPECT_EQ(2, LogCount(L"update status:132"));
}

TEST(ProductScan, LegacyEditionStandsInForAnEmptyFlaggedPath)
{
    CRegistryFixture registry;
    registry.AddUninstallEntry(UNINSTALL_INSTALLSHIELD, OLD_120, L"C:\\nowhere\\uninst.exe");
    const std::wstring folder = PackageFolder(PackageIni(STREAMER_PATHS));
    ResetLog();
    CDialogAnswerer answerer;
    EXPECT_EQ(0u, RunOldscanIn(folder, L"-S"));
    const std::vector<std::wstring> expected = {
        L"Init RegPath:Quillon Streamer Old has error, because have no Productcode or Upgrade code",
        L"Read old ver 120",
        L"READ InstallShield UninstallString:C:\\nowhere\\uninst.exe",
    };
    const std::vector<std::wstring> lines = LogFrom(L"Init RegPath:Quillon Streamer Old");
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::wstring>(lines.begin(), lines.begin() + expected.size()));
    EXPECT_TRUE(LogHas(L"CurrentInstallProduct size:1"));
    EXPECT_TRUE(LogHas(L"update status:1"));
    EXPECT_EQ(0, answerer.AnsweredCount());
}
