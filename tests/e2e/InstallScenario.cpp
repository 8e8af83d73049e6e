/*
 * Drives one table row of an install test from a bare machine to checked results. Preparation
 * installs the earlier products, applies the row's own setup and builds a package folder with
 * setup.ini and setup.msi; the run then starts Oldscan there, answers its dialogs and compares
 * exit code, dialogs, log and registry traces with the row. The two halves share only the folder
 * path kept in a static variable, so preparation must come first.
 */
#include "InstallScenario.h"

#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "Scenario.h"
#include "TestSupport.h"
#include "ui/resource.h"

namespace oldscan {
namespace test {

// Empty until the first preparation, then replaced by each later one; an arrange callback still
// sees the previous value, because the folder is made after it.
static std::wstring g_packageFolder;

std::wstring PlatformPath(const std::wstring& zupName)
{
    return L"Software\\Quillon Inc.\\Quillon Software Updater\\Platforms\\" + zupName;
}

std::wstring ScenarioPackageFolder()
{
    return g_packageFolder;
}

static std::wstring TraceOf(const TestPackage& package, const std::wstring& property)
{
    return RegGetString(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Quillon Test\\setup.msi\\") + package.variant,
                        property);
}

// Judged by the ProductCode the package recorded in its trace key, compared as it stands, without
// the "-" prefix that other recorded properties carry.
static bool Installed(const TestPackage& package)
{
    return TraceOf(package, L"ProductCode") == package.productCode;
}

// The row's package must be set, since it is dereferenced unchecked. An empty override code falls
// back to the package's own.
static std::string BuildSetupIni(const InstallScenario& s)
{
    const TestPackage& p = *s.package;
    const std::wstring upgrade = s.packageUpgradeCode.empty() ? p.upgradeCode : s.packageUpgradeCode;
    const std::wstring product = s.packageProductCode.empty() ? p.productCode : s.packageProductCode;
    std::wstring ini = L"[OLDSCAN]\r\nPRODUCTID=" + product + L"\r\nUPGRADEID=" + upgrade +
                       L"\r\nZUPNAME=" + p.zupName + L"\r\nZUPPRODUCT=" + p.zupProduct +
                       L"\r\nCOMPATIBLE_NUM=" + std::to_wstring(s.compatibles.size()) + L"\r\n";
    // Sections count from zero: two entries give COMPATIBLE_NUM=2 with [COMPATIBLE_0] and
    // [COMPATIBLE_1].
    for (size_t i = 0; i < s.compatibles.size(); ++i) {
        const CompatibleEntry& c = s.compatibles[i];
        ini += L"[COMPATIBLE_" + std::to_wstring(i) + L"]\r\nPRODUCTID=" + c.product->productCode +
               L"\r\nUPGRADEID=" + c.product->upgradeCode + L"\r\nZUPNAME=" + c.product->zupName +
               L"\r\nREGBACKTO=" + c.regBackTo + L"\r\nFORCEQNEMODE=" + std::to_wstring(c.forceQneMode) + L"\r\n";
    }
    ini += L"[OLDSCANREG]\r\nREGKEYPATH_NUM=" + std::to_wstring(s.regKeyPaths.size()) + L"\r\n";
    for (size_t i = 0; i < s.regKeyPaths.size(); ++i) {
        ini += L"REGKEYPATH_" + std::to_wstring(i) + L"=" + s.regKeyPaths[i] + L"\r\n";
    }
    return ToUtf8(ini);
}

// A dialog is recognised by a control it holds, the first match winning. An unknown one yields 0,
// so it still counts in the comparison with the expected list.
static int DialogIdOf(const dialogdriver::DialogState& shown)
{
    if (shown.Find(IDC_ANOTHER_VERSION_QUESTION) != nullptr) return IDD_ANOTHER_VERSION;
    if (shown.Find(IDC_SEVERAL_VERSIONS_QUESTION) != nullptr) return IDD_SEVERAL_VERSIONS;
    if (shown.Find(IDC_NEWER_VERSION_NOTICE) != nullptr) return IDD_NEWER_VERSION;
    if (shown.Find(IDC_ERROR_TEXT1) != nullptr) return IDD_PACKAGE_ERROR;
    return 0;
}

static void CheckLog(const InstallScenario& s)
{
    const std::vector<std::wstring> lines = ReadLogMessages(OldscanLogPath());
    EXPECT_TRUE(HoldsInOrder(lines, s.logInOrder));
    // Compares whole messages, so a line that merely contains the unwanted text passes.
    for (const auto& absent : s.logAbsent) {
        for (const auto& line : lines) {
            EXPECT_NE(absent, line) << "log:\n" << DescribeLines(lines);
        }
    }
}

void PrepareInstallScenario(const InstallScenario& s)
{
    for (const TestPackage* p : s.installedBefore) {
        RunAndWait(L"msiexec /i \"" + BinPath(std::wstring(p->variant) + L".msi") + L"\" /qn");
        ASSERT_TRUE(Installed(*p)) << "fixture install of " << ToUtf8(p->variant);
    }
    if (s.arrange) {
        s.arrange();
    }
    g_packageFolder = MakeScratchFolder(L"package");
    ASSERT_TRUE(WriteTextFile(g_packageFolder + L"\\setup.ini", BuildSetupIni(s)));
    // Only the copied file changes here; setup.ini still describes the row's package, which lets a
    // row make the two disagree.
    const TestPackage* file = s.packageFile != nullptr ? s.packageFile : s.package;
    ASSERT_TRUE(::CopyFileW(BinPath(std::wstring(file->variant) + L".msi").c_str(),
                            (g_packageFolder + L"\\setup.msi").c_str(), FALSE));
    if (!s.responseFile.empty()) {
        ASSERT_TRUE(WriteTextFile(g_packageFolder + L"\\uninst.iss", s.responseFile));
    }
    if (s.refuseConsoleToken) {
        ASSERT_TRUE(RefuseConsoleUserToken());
    }
    ::DeleteFileW(OldscanLogPath().c_str());
}

void RunPreparedScenario(const InstallScenario& s)
{
    std::vector<dialogdriver::AnsweredDialog> answered;
    {
        // Must be listening before the run starts, because that call blocks until Oldscan exits.
        dialogdriver::CDialogAnswerer answerer(L"Quillon Streamer",
                                               {s.closeFromTitleBar ? dialogdriver::Answer::CloseTitleBar(L"")
                                                                    : dialogdriver::Answer::Press(L"", s.answerButton)});
        EXPECT_EQ(s.exitCode, RunOldscanIn(g_packageFolder, s.arguments));
        answered = answerer.Stop();
    }
    std::vector<int> shown;
    for (const auto& dialog : answered) {
        shown.push_back(DialogIdOf(dialog.shown));
    }
    // Checks number and order together; an empty expected list means no dialog may appear.
    EXPECT_EQ(s.dialogsExpected, shown);

    CheckLog(s);
    for (const TestPackage* p : s.installedAfter) {
        EXPECT_TRUE(Installed(*p)) << ToUtf8(p->variant) << " should be installed";
    }
    for (const TestPackage* p : s.absentAfter) {
        EXPECT_FALSE(Installed(*p)) << ToUtf8(p->variant) << " should not be installed";
    }
    for (const auto& t : s.traces) {
        EXPECT_EQ(t.value, TraceOf(*t.package, t.property)) << ToUtf8(t.package->variant) << " " << ToUtf8(t.property);
    }
    if (s.verify) {
        s.verify();
    }
}

void RunInstallScenario(const InstallScenario& s)
{
    PrepareInstallScenario(s);
    // A failed ASSERT leaves only the function it stands in, so without this check the run would
    // start on a half-prepared machine.
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    RunPreparedScenario(s);
}

}  // namespace test
}  // namespace oldscan
