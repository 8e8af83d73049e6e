// The run when another installation or another checker still runs at the end
// of the whole wait: it stops with 1618 and changes nothing. The mutex is held
// for good through the run's wait seam, so that the ten minutes of passes go
// by at once; an installable package and a product that a major upgrade would
// replace are in place, so that a run that went on would show.
#include <gtest/gtest.h>

#include "../product/ProductFixtures.h"
#include "ScriptedWaits.h"
#include "TestSupport.h"
#include "app/Entry.h"
#include "app/RunContext.h"
#include "app/RunFlow.h"
#include "app/RunOutcome.h"
#include "product/ProductInfoIni.h"
#include "product/ProductInfoReg.h"
#include "setup/InstallerService.h"
#include "setup/SingleChecker.h"
#include "system/Log.h"
#include "test/PackageCodes.h"

namespace oldscan {
namespace test {
namespace {

const wchar_t INSTALLED_PATH[] = L"Oldscan Wait Test Edition";
const wchar_t INSTALLED_CODE[] = L"{99999999-0000-4000-8000-0000000000A1}";

std::wstring InstalledKey()
{
    return std::wstring(QUILLON_KEY) + L"\\" + INSTALLED_PATH;
}

// An older edition of the package's product under another code: a major
// upgrade. setup.ini names the codes of the setup.msi in the folder, or the
// run would stop at the package's identity, before the wait.
void FillMajorUpgrade(CRunContext& context)
{
    context.m_hInstance = ::GetModuleHandleW(nullptr);
    context.m_bSilent = 1;
    context.m_pProductIni = new CProductInfoIni;
    context.m_pProductIni->m_strProductCode = PACKAGE_STREAMER30.productCode;
    context.m_pProductIni->m_strUpgradeCode = PACKAGE_STREAMER30.upgradeCode;
    context.m_pProductIni->m_strZupName = PKG_ZUPNAME;
    context.m_pProductIni->m_strZupProduct = PKG_ZUPPRODUCT;
    context.m_pProductReg = new CProductInfoReg;
    std::unique_ptr<CInstalledProduct> record(new CInstalledProduct);
    record->m_strRegPath = INSTALLED_PATH;
    record->m_strProductCode = INSTALLED_CODE;
    record->m_strUninstallCode = INSTALLED_CODE;
    record->m_strUpgradeCode = PACKAGE_STREAMER30.upgradeCode;
    record->m_strVersion = L"1.0.0.0";
    context.m_pProductReg->m_installedProducts.push_back(std::move(record));
}

// The package folder as the current directory, with an installable setup.msi.
class CPackageFolder {
public:
    CPackageFolder() : m_folder(MakeScratchFolder(L"wait-limit-package"))
    {
        m_ready = ::CopyFileW(BinPath(L"streamer30.msi").c_str(), (m_folder + L"\\setup.msi").c_str(), FALSE) &&
                  ::SetCurrentDirectoryW(m_folder.c_str());
    }
    ~CPackageFolder() { ::SetCurrentDirectoryW(TempFolder().c_str()); }
    bool Ready() const { return m_ready; }

private:
    std::wstring m_folder;
    bool m_ready = false;
};

// The lines after the first one equal to `line`; all of them when it is missing.
std::vector<std::wstring> LinesAfter(const std::vector<std::wstring>& lines, const std::wstring& line)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == line) {
            return std::vector<std::wstring>(lines.begin() + static_cast<long>(i) + 1, lines.end());
        }
    }
    return lines;
}

TEST(WaitLimit, AnInstallationStillRunningStopsTheRunBeforeItsFirstChange)
{
    CRegistryFixture registry;
    registry.AddProduct({INSTALLED_PATH, INSTALLED_CODE, PKG_UPGRADE, L"", L"", L"1.0.0.0"});
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, InstalledKey(), L"Nick", L"machine"));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, InstalledKey(), L"Nick", L"user"));
    const CPackageFolder package;
    ASSERT_TRUE(package.Ready());
    CRunContext context;
    FillMajorUpgrade(context);
    ResetLog();
    CRunOutcome outcome;
    {
        const CScriptedWaits waits(INSTALLER_SERVICE_MUTEX);
        outcome = DispatchUpdate(&context);
        ASSERT_EQ(601u, waits.Pauses().size()) << "the first look and the whole limit in passes of a second";
        EXPECT_EQ(1000u, waits.Pauses().back());
    }

    EXPECT_EQ(ENDING_INSTALLER_SERVICE_BUSY, outcome.m_ending);
    const SOutcomeLine line = DescribeOutcome(outcome, false);
    EXPECT_EQ(OUTCOME_ALREADY_RUNNING, line.code);
    EXPECT_EQ(L"stopped: another installation is still running after 600 s, nothing removed or installed",
              line.words);
    EXPECT_EQ(std::vector<std::wstring>(),
              LinesAfter(LogLines(), L"Another installation is still running after 600 s: giving up"));
    EXPECT_FALSE(outcome.m_install.started);
    EXPECT_TRUE(outcome.m_removed.empty());
    // Nothing copied aside, nothing removed.
    EXPECT_EQ(INSTALLED_CODE, RegGetString(HKEY_LOCAL_MACHINE, InstalledKey(), L"PRODUCTID"));
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, InstalledKey(), L"Nick"));
    EXPECT_EQ(L"user", RegGetString(HKEY_CURRENT_USER, InstalledKey(), L"Nick"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstalledKey() + L"_bak"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, InstalledKey() + L"_bak"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, PackageTraceKey(PACKAGE_STREAMER30)));
    RegRemoveTree(HKEY_CURRENT_USER, InstalledKey());
    RegRemoveTree(HKEY_LOCAL_MACHINE, InstalledKey() + L"_bak");
    RegRemoveTree(HKEY_CURRENT_USER, InstalledKey() + L"_bak");
}

// The whole program, as the entry runs it, beside no setup.ini of its own: a
// run that went on past the wait would read it and say so.
TEST(WaitLimit, ASecondCheckerStillWaitingAtItsLimitEndsWithoutReadingAnything)
{
    ::DeleteFileW(GetLogFilePath().c_str());
    {
        const CScriptedWaits waits(CHECKER_MUTEX);
        EXPECT_EQ(0, RunOldscan(::GetModuleHandleW(nullptr), L"-S"));
        EXPECT_EQ(601u, waits.Takes().size()) << "the first look and the whole limit in passes of a second";
    }
    const std::vector<std::wstring> lines = ReadLogMessages(GetLogFilePath());
    EXPECT_EQ(std::vector<std::wstring>({L"Run outcome:1618 stopped: another Oldscan is still running after 600 s, "
                                         L"nothing touched"}),
              LinesAfter(lines, L"Another Oldscan is still running after 600 s: giving up"));
}

}  // namespace
}  // namespace test
}  // namespace oldscan
