// New installs, the options of the command line, and the runs that must
// change nothing: a newer version installed, a different product refused.
#include <gtest/gtest.h>

#include "InstallScenario.h"
#include "TestSupport.h"

namespace oldscan {
namespace test {
namespace {


// Checks how a run ends when nothing is installed, when a newer version is, and when a different
// product is. Builder functions fill an InstallScenario with the starting products, the answer to
// a dialog and the log lines expected in order; a test then adds what is particular to it and
// hands the scenario to RunInstallScenario. The status in the log tells the cases apart: 0 for a
// new install, 1 for a different product, 4 for a newer version. Where a run must stop, the log
// lines of removal and setup are listed as absent.
std::wstring StatusLine(int status)
{
    return L"update status:" + std::to_wstring(status);
}

std::wstring CodesLine()
{
    return std::wstring(L"install product code:") + STREAMER->productCode + L", upgrade code:" + STREAMER->upgradeCode;
}

// Leaves installedBefore unset, which is what makes status 0 the expected one. The log
// expectations hold for whatever arguments are passed, so a caller adds just its traces and its
// verify step.
InstallScenario NewInstall(const std::wstring& arguments)
{
    InstallScenario s;
    s.package = STREAMER;
    s.regKeyPaths = {L"Quillon Streamer"};
    s.arguments = arguments;
    s.logInOrder = {CodesLine(), StatusLine(0), L"DoNewInstall", L"RunSetup start", L"RunSetup stop",
                    L"Install finished"};
    s.logAbsent = {L"RunSetup fail", L"RunSetup using special case"};
    s.installedAfter = {STREAMER};
    return s;
}

TEST(InstallNew, SilentRunInstallsWithoutInterface)
{
    InstallScenario s = NewInstall(L"-S");
    // Apart from UILevel, a recorded value starts with a dash: a lone dash is a property that came
    // through empty, and -1 is the value 1. UILevel is the Windows Installer level itself, where 2
    // means no interface and 3 the basic one.
    s.traces = {{STREAMER, L"CA_UPGRADE", L"-"},      {STREAMER, L"CA_SERVERMODE", L"-"},
                {STREAMER, L"CA_EXTPATH", L"-1"},     {STREAMER, L"CA_ONEUSERMODE", L"-"},
                {STREAMER, L"USERINFO", L"-"},        {STREAMER, L"REINSTALL", L"-"},
                {STREAMER, L"UILevel", L"2"}};
    s.verify = [] {
        const std::wstring key = QuillonPath(L"Quillon Streamer");
        EXPECT_EQ(L"3.0.0.0", RegGetString(HKEY_LOCAL_MACHINE, key, L"Version"));
        EXPECT_TRUE(FileExists(TempFolder() + L"\\Oldscan.log.txt")) << "the default installer log";
    };
    RunInstallScenario(s);
}

TEST(InstallNew, InteractiveRunShowsTheBasicInterface)
{
    InstallScenario s = NewInstall(L"");
    s.traces = {{STREAMER, L"UILevel", L"3"}, {STREAMER, L"CA_EXTPATH", L"-1"}};
    RunInstallScenario(s);
}

TEST(InstallNew, OptionsReachThePackage)
{
    const std::wstring log = L"C:\\users\\Public\\streamer-install.txt";
    InstallScenario s = NewInstall(L"-S -O -I \"ACME\"/\"Ops\" -L " + log);
    // The double quotes of the -I argument are expected back as single quotes in USERINFO.
    s.traces = {{STREAMER, L"CA_ONEUSERMODE", L"-1"},
                {STREAMER, L"USERINFO", L"-'ACME'/'Ops'"},
                {STREAMER, L"CA_EXTPATH", L"-1"}};
    s.verify = [log] {
        EXPECT_TRUE(FileExists(log)) << "the installer log named by -L";
        // With -L the default log must not appear as well. A default log left in the temp folder
        // by an earlier run would fail this too.
        EXPECT_FALSE(FileExists(TempFolder() + L"\\Oldscan.log.txt"));
    };
    RunInstallScenario(s);
}

InstallScenario OverNewerVersion(const std::wstring& arguments)
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_STREAMER35};
    s.package = STREAMER;
    s.regKeyPaths = {L"Quillon Streamer"};
    s.arguments = arguments;
    s.answerButton = IDCANCEL;  // the notice's only button
    s.dialogsExpected = {121};
    s.logInOrder = {CodesLine(), StatusLine(4)};
    s.logAbsent = {L"DoMajorUpgrade", L"RunSetup start", L"RunUninstall start"};
    s.installedAfter = {&PACKAGE_STREAMER35};
    s.absentAfter = {STREAMER};
    s.verify = [] {
        EXPECT_EQ(L"3.5.0.0", RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(L"Quillon Streamer"), L"Version"));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonPath(L"Quillon Streamer_bak")));
    };
    return s;
}

TEST(InstallNew, NewerVersionInstalledStopsWithTheNotice)
{
    RunInstallScenario(OverNewerVersion(L""));
}

// The same dialog is expected as without -S: the silent switch does not suppress this notice.
TEST(InstallNew, NewerVersionInstalledStopsWithTheNoticeAlsoSilent)
{
    RunInstallScenario(OverNewerVersion(L"-S"));
}

// What is installed afterwards depends on the answer, so the callers fill in installedAfter,
// absentAfter and the remaining log lines.
InstallScenario OverDifferentProduct(int answer)
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_LITE10};
    s.package = STREAMER;
    s.regKeyPaths = {L"Quillon Streamer Lite"};
    s.answerButton = answer;
    s.dialogsExpected = {102};
    s.logInOrder = {CodesLine(), StatusLine(1)};
    return s;
}

// The question answered with `button`, or closed from its title bar, without
// agreeing: nothing is removed or installed.
InstallScenario NotAgreedOverDifferentProduct(int button, bool closeFromTitleBar)
{
    InstallScenario s = OverDifferentProduct(button);
    s.closeFromTitleBar = closeFromTitleBar;
    s.logAbsent = {L"RunUninstall start", L"RunSetup start"};
    s.installedAfter = {&PACKAGE_LITE10};
    s.absentAfter = {STREAMER};
    return s;
}

TEST(InstallNew, DifferentProductRefusedChangesNothing)
{
    RunInstallScenario(NotAgreedOverDifferentProduct(IDCANCEL, false));
}

TEST(InstallNew, DifferentProductQuestionClosedFromTheTitleBarChangesNothing)
{
    // IDOK is the agreeing answer, so if closing the window counted as that button, the product
    // would be replaced and the absent log lines would turn up.
    RunInstallScenario(NotAgreedOverDifferentProduct(IDOK, true));
}

TEST(InstallNew, DifferentProductAcceptedIsReplaced)
{
    InstallScenario s = OverDifferentProduct(IDOK);
    // Appended after the codes and status lines, so the old product's removal must have succeeded
    // before setup starts.
    s.logInOrder.insert(s.logInOrder.end(), {L"RunUninstall start", L"RunUnInstall success", L"RunSetup start",
                                             L"Install finished"});
    s.installedAfter = {STREAMER};
    s.absentAfter = {&PACKAGE_LITE10};
    s.traces = {{STREAMER, L"CA_UPGRADE", L"-"}, {STREAMER, L"CA_SERVERMODE", L"-"}};
    s.verify = [] {
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\"
                                                                   L"Uninstall\\") + PACKAGE_LITE10.productCode));
    };
    RunInstallScenario(s);
}

}  // namespace
}  // namespace test
}  // namespace oldscan
