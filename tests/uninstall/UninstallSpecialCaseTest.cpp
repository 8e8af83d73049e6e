// The uninstall runner told that the console user's token can be obtained
// (under Wine it really can, as for the local system account on Windows, so
// the forced removal runs as it would there): silent InstallShield removals go
// the forced way, everything else the regular way.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Scenario.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "UninstallFixture.h"
#include "product/InstalledProduct.h"
#include "system/ConsoleSession.h"
#include "system/Text.h"
#include "uninstall/UninstallRunner.h"
#include "uninstall/UninstallRunner.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// Calls RunUninstall directly with the console token declared obtainable and judges the route
// taken by its traces: the return value, the log, the response file, the registry, and the trace
// file a started uninstaller leaves. The first test runs a table of silent InstallShield records;
// the other two cover the ways round the forced route, an interactive run and a Windows Installer
// product. Each test prepares a record and registers or installs its product before the run, since
// the checks afterwards compare against that state.
const wchar_t* const PACKAGE_CODE = ISS_PACKAGE_CODE;
const wchar_t REMOTE_SERVER_KEY[] = L"Software\\Quillon Inc.\\Quillon Remote Server";
// Has to equal the product code inside UninstallTestProduct.msi, because the test looks up the
// entry under this code right after installing.
const wchar_t MSI_PRODUCT_CODE[] = L"{3C7E9A21-6B4D-4E58-9F12-A8D3C6B5E704}";

class UninstallSpecialCaseTest : public CUninstallPackageTest {
protected:
    void SetUp() override
    {
        // A failure here returns before the base SetUp; GoogleTest then skips the test body but
        // still calls TearDown.
        ASSERT_TRUE(IsConsoleUserTokenObtainable()) << "Wine hands out the console token";
        CUninstallPackageTest::SetUp();
    }
    void TearDown() override
    {
        CUninstallPackageTest::TearDown();
        // The last table row leaves this key behind, and a failed ASSERT can leave the loop early,
        // so the key is removed here as well.
        RegRemoveTree(HKEY_LOCAL_MACHINE, REMOTE_SERVER_KEY);
    }
};

TEST_F(UninstallSpecialCaseTest, SilentInstallShieldRemovalIsForcedWithTheServerTypeOfTheRecord)
{
    struct {
        const char* name;
        const wchar_t* code;
        // In the table, 8 leads to the ZB7 announcement, while 1 and 4 lead to ZQ9 with server
        // type 0, even when PRODUCTID equals the record's code.
        int updateStat;
        const wchar_t* remoteServerProductId;  // null: no remote server key
        const wchar_t* announcement;
        // Type 2 is expected only when the stat is 8 and PRODUCTID is the business code in the
        // same letter case; the other rows with stat 8 expect 1.
        int serverType;
    } const cases[] = {
        {"second generation", L"{B1AE8C7F-E13D-4F9C-8726-48F5B1D9C360}", 4, nullptr, L"Force uninstall ZQ9", 0},
        {"business code, not compatible", LEGACY_BUSINESS_CODE, 1, LEGACY_BUSINESS_CODE, L"Force uninstall ZQ9", 0},
        {"compatible, other code", L"{B1AE8C7F-E13D-4F9C-8726-48F5B1D9C361}", 8, nullptr, L"Force uninstall ZB7", 1},
        {"compatible, business code, no remote server", LEGACY_BUSINESS_CODE, 8, nullptr, L"Force uninstall ZB7", 1},
        {"compatible, business code of another server", LEGACY_BUSINESS_CODE, 8,
         L"{B1AE8C7F-E13D-4F9C-8726-48F5B1D9C362}", L"Force uninstall ZB7", 1},
        {"compatible, business code in other case", LEGACY_BUSINESS_CODE, 8,
         L"{f1c82b47-9d3a-4e60-85b7-a6e0c4d21f9e}", L"Force uninstall ZB7", 1},
        {"compatible, business code of the remote server", LEGACY_BUSINESS_CODE, 8, LEGACY_BUSINESS_CODE,
         L"Force uninstall ZB7", 2},
    };
    const std::string packageResponse = ResponseFileFor(ToUtf8(PACKAGE_CODE));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CInstalledProduct record;
        Prepare(record, c.code, c.updateStat);
        const std::wstring trace = TracePath(c.code);
        ASSERT_FALSE(RegisterInstallShieldEntry(c.code, trace).empty());
        // Clears the key of the previous row. Without this, the third row, which wants no key,
        // would still see the PRODUCTID written by the second.
        RegRemoveTree(HKEY_LOCAL_MACHINE, REMOTE_SERVER_KEY);
        if (c.remoteServerProductId != nullptr) {
            ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, REMOTE_SERVER_KEY, L"PRODUCTID", c.remoteServerProductId));
        }
        // Written afresh for each row, so the byte comparison after the run starts from known
        // content.
        ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), packageResponse));
        ::DeleteFileW(OldscanLogPath().c_str());

        // The fixture entry has no InstallLocation, so the forced removal
        // cannot find the product and fails.
        EXPECT_EQ(0, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_OBTAINABLE));

        const auto log = ReadLogMessages(OldscanLogPath());
        const int announced = FindLogMessage(log, c.announcement);
        EXPECT_GE(announced, 0);
        // The last row, with server type 2, looks for "VXS:2 GUID:" followed by the record's code,
        // not the package's.
        const std::wstring forced = L"[ForceUinst] ForceUninstall - VXS:" + std::to_wstring(c.serverType) +
                                    L" GUID:" + c.code;
        // The position must be greater than that of the announcement, so the order of the two
        // messages is checked too.
        EXPECT_GT(FindLogMessage(log, forced, announced), announced);
        EXPECT_FALSE(CUninstallerTrace(trace).Exists()) << "the product's uninstaller may not run";
        // A negative position means the message was not found; neither end of the regular route
        // may show up in the log.
        EXPECT_LT(FindLogMessage(log, L"RunUnInstall start"), 0);
        EXPECT_LT(FindLogMessage(log, L"RunUninstall finish"), 0);
        EXPECT_EQ(packageResponse, ReadFileBytes(InPackage(L"uninst.iss")));
        EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
    }
}

TEST_F(UninstallSpecialCaseTest, InteractiveInstallShieldRemovalRunsItsUninstaller)
{
    const std::wstring code = L"{C2BF9D8A-F24E-4A0D-9837-59A6C2EAD471}";
    CInstalledProduct record;
    // Stat 4 is also that of the table's first row, so a wrongly forced run would announce ZQ9,
    // the text checked for below.
    Prepare(record, code, 4);
    const std::wstring trace = TracePath(code);
    const std::wstring registered = RegisterInstallShieldEntry(code, trace);
    ASSERT_FALSE(registered.empty());

    EXPECT_EQ(1, RunUninstall(&record, PACKAGE_CODE, 0, CONSOLE_TOKEN_OBTAINABLE));

    ASSERT_TRUE(CUninstallerTrace(trace).Exists()) << "the registered uninstaller did not run";
    // The command line must arrive exactly as registered, with nothing added or requoted.
    EXPECT_EQ(ToUtf8(registered), CUninstallerTrace(trace).Get("cmdline"));
    EXPECT_FALSE(LogHasMessage(OldscanLogPath(), L"Force uninstall ZQ9"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(code)));
}

TEST_F(UninstallSpecialCaseTest, WindowsInstallerProductIsRemovedByMsiexecWithVerboseLog)
{
    const std::wstring package = L"\"" + BinPath(L"UninstallTestProduct.msi") + L"\"";
    ASSERT_EQ(0u, RunAndWait(L"msiexec /i " + package + L" /qn"));
    // Both keys must exist before the run, or their absence afterwards would prove nothing.
    ASSERT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(MSI_PRODUCT_CODE)));
    ASSERT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, std::wstring(PACKAGE_TEST_KEY) + L"\\MsiEdition"));
    CInstalledProduct record;
    Prepare(record, MSI_PRODUCT_CODE, 4);
    // The space in the file name makes the test depend on the log path being quoted properly for
    // msiexec.
    record.m_strLogPath = TempFolder() + L"\\msi uninstall.log";
    ::DeleteFileW(record.m_strLogPath.c_str());

    // Silent mode is 1 as in the table, so it is the product's installer type that keeps this run
    // off the forced route.
    EXPECT_EQ(1, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_OBTAINABLE));

    EXPECT_TRUE(record.m_bUseMsiInstaller);
    EXPECT_TRUE(EqualsNoCase(L"MsiExec.exe /X" + std::wstring(MSI_PRODUCT_CODE), record.m_strUninstallString))
        << ToUtf8(record.m_strUninstallString);
    EXPECT_TRUE(LogHasMessage(OldscanLogPath(), L"RunUnInstall success"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(MSI_PRODUCT_CODE)));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, std::wstring(PACKAGE_TEST_KEY) + L"\\MsiEdition"))
        << "the package itself must be removed";
    EXPECT_FALSE(ReadFileBytes(RemovalLogPath(record.m_strLogPath, MSI_PRODUCT_CODE)).empty())
        << "msiexec wrote no verbose log";
    EXPECT_FALSE(LogHasMessage(OldscanLogPath(), L"Force uninstall ZQ9"));
}

}  // namespace
