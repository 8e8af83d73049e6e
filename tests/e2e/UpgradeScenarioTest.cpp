// Upgrades end to end: minor in place, major over a Windows Installer
// product with its settings carried over, compatible products, several
// products, the legacy consumer server, and the special case of the setup.
#include <gtest/gtest.h>

#include "InstallScenario.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "UninstallFixture.h"
#include "system/Text.h"

namespace oldscan {
namespace test {
namespace {


// Describes upgrade runs as InstallScenario values and hands them to RunInstallScenario. A
// scenario states what is on the machine (installedBefore and arrange), the package and its
// arguments, and then the outcome: log lines in order, log lines that must be missing, products
// present and gone, values traced from the installer, and a verify step that reads registry and
// files. Helper functions build what a group of tests shares, and a test changes the fields that
// differ before the run. The logged status goes with the branch taken: 2 with DoMinorUpgrade, 4
// and 132 with DoMajorUpgrade, 8 with DoCompatibleUpgrade.
std::wstring StatusLine(int status)
{
    return L"update status:" + std::to_wstring(status);
}

TEST(UpgradeMinor, NewerPackageReinstallsInPlace)
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_STREAMER29};
    s.arrange = [] { PutUserSettings(STREAMER_KEY); };
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S";
    s.logInOrder = {StatusLine(2), L"DoMinorUpgrade", L"RunSetup start", L"Install finished"};
    // An in-place upgrade must not go through the uninstall at all; a run that removed the old
    // product first could still end with the right version installed.
    s.logAbsent = {L"RunUninstall start"};
    s.installedAfter = {STREAMER};
    // The traced properties carry a leading dash, so "-ALL" means REINSTALL arrived as ALL and a
    // bare "-" means it arrived empty. The v in vomus makes Windows Installer take the new package
    // instead of its cached one, which a minor upgrade needs because the product code stays the
    // same.
    s.traces = {{STREAMER, L"REINSTALL", L"-ALL"},
                {STREAMER, L"REINSTALLMODE", L"-vomus"},
                {STREAMER, L"CA_UPGRADE", L"-1"},
                {STREAMER, L"CA_SERVERMODE", L"-0"},
                {STREAMER, L"CA_EXTPATH", L"-1"}};
    s.verify = [] {
        EXPECT_EQ(L"3.0.0.0", RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"Version"));
        ExpectUserSettingsIn(STREAMER_KEY);
        ExpectNoSettingsCopies(STREAMER_KEY);
    };
    RunInstallScenario(s);
}

// Installs the package over itself. The log expects the same status 2 and DoMinorUpgrade as for a
// newer package, so the traces are what tells the two cases apart. The interface level depends on
// the arguments and is left to the caller to add.
InstallScenario MinorSameVersion(const std::wstring& arguments)
{
    InstallScenario s;
    s.installedBefore = {STREAMER};
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = arguments;
    s.logInOrder = {StatusLine(2), L"DoMinorUpgrade", L"RunSetup start", L"Install finished"};
    s.installedAfter = {STREAMER};
    // The plain line: no reinstall properties and no CA_UPGRADE.
    s.traces = {{STREAMER, L"REINSTALL", L"-"},
                {STREAMER, L"CA_UPGRADE", L"-"},
                {STREAMER, L"CA_SERVERMODE", L"-0"},
                {STREAMER, L"CA_EXTPATH", L"-1"}};
    return s;
}

TEST(UpgradeMinor, SameVersionSilentRunsThePlainInstall)
{
    InstallScenario s = MinorSameVersion(L"-S");
    // Windows Installer level 2 is no interface at all. UILevel is traced without the leading dash
    // of the other values. It is added to the shared traces, which still apply.
    s.traces.push_back({STREAMER, L"UILevel", L"2"});
    RunInstallScenario(s);
}

TEST(UpgradeMinor, SameVersionInteractiveRunsTheInstallerWithItsFullInterface)
{
    InstallScenario s = MinorSameVersion(L"");
    // Level 5 is the full interface; the interactive major upgrade below expects 3, the basic one,
    // instead.
    s.traces.push_back({STREAMER, L"UILevel", L"5"});
    RunInstallScenario(s);
}

InstallScenario MajorOverStreamer20(const std::wstring& arguments)
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_STREAMER20};
    // These lambdas capture nothing because they run after this function has returned: a reference
    // to a local or to a parameter would be dangling by then.
    s.arrange = [] {
        PutUserSettings(STREAMER_KEY);
        PutUpdaterFlags(L"QNST00");
    };
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = arguments;
    // "RunUninstall" and "RunUnInstall" are different messages that differ in one capital letter.
    // The first pair encloses the second: the outer start, the inner start and success, then the
    // outer finish. Making the spelling uniform here would break the match.
    s.logInOrder = {StatusLine(4),        L"DoMajorUpgrade",   L"RunUninstall start", L"RunUnInstall start",
                    L"RunUnInstall success", L"RunUninstall finish", L"RunSetup start", L"Install finished"};
    s.installedAfter = {STREAMER};
    s.absentAfter = {&PACKAGE_STREAMER20};
    s.traces = {{STREAMER, L"CA_UPGRADE", L"-1"}, {STREAMER, L"CA_SERVERMODE", L"-0"}, {STREAMER, L"CA_EXTPATH", L"-1"}};
    s.verify = [] {
        EXPECT_EQ(L"3.0.0.0", RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"Version"));
        EXPECT_EQ(PACKAGE_STREAMER30.productCode,
                  RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"PRODUCTID"));
        ExpectUserSettingsIn(STREAMER_KEY);
        ExpectNoSettingsCopies(STREAMER_KEY);
        // The fresh install registered the defaults; the user's flags came back.
        EXPECT_EQ(0u, RegGetDword(HKEY_LOCAL_MACHINE, PlatformPath(L"QNST00"), L"EnableUpgradeEx", 9));
        EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, PlatformPath(L"QNST00"), L"NeverRemindMe", 9));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(PACKAGE_STREAMER20.productCode)));
    };
    return s;
}

TEST(UpgradeMajor, SilentOverWindowsInstallerProductCarriesSettingsOver)
{
    RunInstallScenario(MajorOverStreamer20(L"-S"));
}

TEST(UpgradeMajor, InteractiveOverWindowsInstallerProductCarriesSettingsOver)
{
    InstallScenario s = MajorOverStreamer20(L"");
    s.traces.push_back({STREAMER, L"UILevel", L"3"});
    RunInstallScenario(s);
}

// Replaces a product that is declared compatible with the streamer. regBackTo names the key that
// receives the old product's settings, and forceQneMode comes out as CA_SERVERMODE: 0 gives "-0",
// 1 gives "-1". Each caller supplies its own verify, since the place of the settings depends on
// regBackTo.
InstallScenario CompatibleDesk(const std::wstring& regBackTo, int forceQneMode = 0)
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_DESK10};
    s.arrange = [] {
        PutUserSettings(L"Quillon Remote Desk");
        // Not carried over on this path: the uninstall takes them and nothing gives them back.
        RegSetDword(HKEY_LOCAL_MACHINE, PlatformPath(L"QNRD00"), L"EnableUpgradeEx", 0);
    };
    s.package = STREAMER;
    // The old product's key, not the streamer's: it is the only key of the two that arrange fills.
    s.regKeyPaths = {L"Quillon Remote Desk"};
    s.compatibles = {{&PACKAGE_DESK10, regBackTo, forceQneMode}};
    s.arguments = L"-S";
    s.logInOrder = {StatusLine(8), L"DoCompatibleUpgrade", L"RunUninstall start", L"RunUnInstall success",
                    L"RunSetup start", L"Install finished"};
    s.installedAfter = {STREAMER};
    s.absentAfter = {&PACKAGE_DESK10};
    s.traces = {{STREAMER, L"CA_UPGRADE", L"-1"}, {STREAMER, L"CA_SERVERMODE", L"-0"}};
    return s;
}

TEST(UpgradeCompatible, DistinctRegBackToReceivesTheSettings)
{
    InstallScenario s = CompatibleDesk(STREAMER_KEY);
    s.verify = [] {
        ExpectUserSettingsIn(STREAMER_KEY);
        EXPECT_EQ(PACKAGE_STREAMER30.productCode,
                  RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"PRODUCTID"));
        // The settings have moved rather than been copied, so the old key must be gone from both
        // the machine and the user hive.
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonPath(L"Quillon Remote Desk")));
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, QuillonPath(L"Quillon Remote Desk")));
        ExpectNoSettingsCopies(L"Quillon Remote Desk");
    };
    RunInstallScenario(s);
}

TEST(UpgradeCompatible, ForcedServerModeIsPassedOn)
{
    InstallScenario s = CompatibleDesk(STREAMER_KEY, 1);
    // Assigned, not appended: the shared list expects CA_SERVERMODE "-0", which would contradict
    // the "-1" wanted here.
    s.traces = {{STREAMER, L"CA_UPGRADE", L"-1"}, {STREAMER, L"CA_SERVERMODE", L"-1"}};
    s.verify = [] {
        ExpectUserSettingsIn(STREAMER_KEY);
        // Expects the fallback 9, that is, no value at all: arrange wrote 0, the uninstall took
        // it, and this path does not restore it.
        EXPECT_EQ(9u, RegGetDword(HKEY_LOCAL_MACHINE, PlatformPath(L"QNRD00"), L"EnableUpgradeEx", 9));
    };
    RunInstallScenario(s);
}

TEST(UpgradeCompatible, WithoutRegBackToTheSettingsStayInTheOldKey)
{
    InstallScenario s = CompatibleDesk(L"");
    s.verify = [] {
        ExpectUserSettingsIn(L"Quillon Remote Desk");
        ExpectNoSettingsCopies(L"Quillon Remote Desk");
        // Nick is one of the values PutUserSettings writes, so an empty one here shows that the
        // settings did not also land in the streamer's key.
        EXPECT_EQ(L"", RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"Nick"));
    };
    RunInstallScenario(s);
}

InstallScenario SeveralProducts(const std::wstring& arguments)
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_LITE10, &PACKAGE_STREAMER20};
    s.arrange = [] { PutUserSettings(STREAMER_KEY); };
    s.package = STREAMER;
    s.regKeyPaths = {L"Quillon Streamer Lite", STREAMER_KEY};
    s.arguments = arguments;
    // "RunUnInstall success" stands twice on purpose, once for each of the two old products; both
    // removals come before the setup starts.
    s.logInOrder = {StatusLine(132), L"DoMajorUpgrade", L"RunUnInstall success", L"RunUnInstall success",
                    L"RunSetup start", L"Install finished"};
    s.installedAfter = {STREAMER};
    s.absentAfter = {&PACKAGE_LITE10, &PACKAGE_STREAMER20};
    // Server mode is "-1" here although nothing in the scenario asks for it; the same upgrade over
    // the single older streamer expects "-0".
    s.traces = {{STREAMER, L"CA_UPGRADE", L"-1"}, {STREAMER, L"CA_SERVERMODE", L"-1"}};
    s.verify = [] {
        ExpectUserSettingsIn(STREAMER_KEY);
        ExpectNoSettingsCopies(STREAMER_KEY);
    };
    return s;
}

TEST(UpgradeSeveral, SilentRunSkipsTheQuestionAndForcesServerMode)
{
    RunInstallScenario(SeveralProducts(L"-S"));
}

TEST(UpgradeSeveral, InteractiveRunAsksFirst)
{
    InstallScenario s = SeveralProducts(L"");
    s.dialogsExpected = {118};
    RunInstallScenario(s);
}

TEST(UpgradeSeveral, RefusedQuestionChangesNothing)
{
    // The shared scenario describes a successful upgrade, so the fields that state its outcome are
    // all replaced below. One left over would demand an installation that the refusal prevents.
    InstallScenario s = SeveralProducts(L"");
    s.answerButton = IDCANCEL;
    s.dialogsExpected = {118};
    s.logInOrder = {StatusLine(132)};
    s.logAbsent = {L"DoMajorUpgrade", L"RunSetup start"};
    // The two lists change places: the old products stay and the new one must not appear.
    s.installedAfter = {&PACKAGE_LITE10, &PACKAGE_STREAMER20};
    s.absentAfter = {STREAMER};
    // The package is never started, so there is no trace to compare.
    s.traces.clear();
    s.verify = [] { EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"Nick")); };
    RunInstallScenario(s);
}

// The legacy consumer remote server, registered by InstallShield only, with
// its cloud function off. The package shares its upgrade code, so it is a
// major upgrade; the uninstaller fixture removes the entry when the response
// file names the server's code.
std::wstring ConsumerTrace()
{
    // Arrange gives this path to the fixture and verify reads the file back, so both have to get
    // it from here.
    return TempFolder() + L"\\consumer-uninstaller.txt";
}

InstallScenario LegacyConsumerServer()
{
    InstallScenario s;
    s.arrange = [] {
        RegSetDword(HKEY_LOCAL_MACHINE, QuillonPath(L"Quillon Remote Server"), L"CloudEnable", 0);
        RegSetString(HKEY_LOCAL_MACHINE, QuillonPath(L"Quillon Remote Server"), L"Nick", L"consumer");
        ASSERT_FALSE(RegisterInstallShieldEntry(LEGACY_CONSUMER_CODE, ConsumerTrace()).empty());
    };
    s.package = &PACKAGE_STREAMER30SERVER;
    // The ",1" is not part of the key's name: arrange and verify use the key without it.
    s.regKeyPaths = {L"Quillon Remote Server,1"};
    // substr(1) drops the code's opening brace because the literals already end in one: a code {X}
    // gives "[{X}-DlgOrder]" and "Dlg0={X}-SdWelcome-0". The file names the streamer's code, not
    // the legacy server's, so the fixture removes its entry only if the code is replaced first.
    s.responseFile = "[{" + ToUtf8(STREAMER->productCode).substr(1) + "-DlgOrder]\r\nDlg0={" +
                     ToUtf8(STREAMER->productCode).substr(1) + "-SdWelcome-0\r\n";
    s.arguments = L"-S";
    return s;
}

TEST(UpgradeLegacy, ConsumerServerWithoutCloudGetsItsMarker)
{
    InstallScenario s = LegacyConsumerServer();
    s.refuseConsoleToken = true;  // an administrator: the regular InstallShield way
    // The marker is logged between the removal and the setup: written before the removal, it could
    // be lost together with the old product's key.
    s.logInOrder = {L"Read old Consumer ver", StatusLine(4), L"DoMajorUpgrade", L"TransProductID Success",
                    L"RunUnInstall success", L"SetKey C2L success", L"RunSetup start", L"Install finished"};
    s.logAbsent = {L"RunSetup using special case"};
    s.installedAfter = {&PACKAGE_STREAMER30SERVER};
    s.verify = [] {
        const std::wstring key = QuillonPath(L"Quillon Remote Server");
        // The fallback is 0, so a missing marker fails as well.
        EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, key, L"ConsumerUpgrade", 0));
        EXPECT_EQ(L"consumer", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"_bak"));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(LEGACY_CONSUMER_CODE)));
        EXPECT_NE(std::string::npos, ReadFileBytes(ConsumerTrace()).find("entry-removed=1"));
    };
    RunInstallScenario(s);
}

// The typical run: "-S" by an administrator over an earlier edition of the
// streamer that InstallShield installed. Its uninstaller (the fixture) only
// removes its entry when the response file names its own code.

TEST(UpgradeTypicalRun, SilentMajorUpgradeOverAnInstallShieldEdition)
{
    const std::string responseFile = ResponseFileFor(ToUtf8(STREAMER->productCode));
    InstallScenario s;
    s.arrange = [] {
        // A failed ASSERT leaves only this lambda, not the test, so the settings below would then
        // not be written.
        ASSERT_FALSE(PutInstallShieldEdition(STREAMER_KEY, STREAMER_EDITION_CODE, StreamerEditionTrace()).empty());
        PutUserSettings(STREAMER_KEY);
        RegSetDword(HKEY_LOCAL_MACHINE, PlatformPath(L"QNST00"), L"EnableUpgradeEx", 0);
    };
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.responseFile = responseFile;
    s.arguments = L"-S";
    s.refuseConsoleToken = true;
    // The code in the response file must be translated before the uninstaller starts, since the
    // fixture keeps its entry when it reads a foreign code.
    s.logInOrder = {StatusLine(4),           L"DoMajorUpgrade",      L"RunUninstall start",
                    L"TransProductID Success", L"RunUnInstall start",  L"RunUnInstall stop",
                    L"RunUnInstall success",  L"RunUninstall finish", L"RunSetup start",
                    L"RunSetup stop",         L"Install finished"};
    s.logAbsent = {L"RunSetup using special case", L"RenameSetupfile failed"};
    s.installedAfter = {STREAMER};
    s.traces = {{STREAMER, L"CA_UPGRADE", L"-1"}, {STREAMER, L"CA_SERVERMODE", L"-0"}, {STREAMER, L"CA_EXTPATH", L"-1"},
                {STREAMER, L"UILevel", L"2"}};
    s.verify = [responseFile] {
        ExpectUserSettingsIn(STREAMER_KEY);
        ExpectNoSettingsCopies(STREAMER_KEY);
        EXPECT_EQ(PACKAGE_STREAMER30.productCode,
                  RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"PRODUCTID"));
        // The fresh install reset the flag to 1; the saved 0 is back.
        EXPECT_EQ(0u, RegGetDword(HKEY_LOCAL_MACHINE, PlatformPath(L"QNST00"), L"EnableUpgradeEx", 9));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(STREAMER_EDITION_CODE)));
        // The uninstaller ran silently on a copy naming its own code; the
        // package's response file is back as it was.
        const std::string trace = ReadFileBytes(StreamerEditionTrace());
        EXPECT_NE(std::string::npos, trace.find("entry-removed=1")) << trace;
        // The fixture's copy of the response file, kept beside its trace, shows which code the
        // uninstaller was really given.
        EXPECT_NE(std::string::npos,
                  ReadFileBytes(StreamerEditionTrace() + L".iss").find(ToUtf8(STREAMER_EDITION_CODE)));
        // Compares the whole content with the text the scenario started from, captured by value
        // above. A leftover uninst.bak would mean that the original was not moved back.
        EXPECT_EQ(responseFile, ReadFileBytes(ScenarioPackageFolder() + L"\\uninst.iss"));
        EXPECT_FALSE(FileExists(ScenarioPackageFolder() + L"\\uninst.bak"));
    };
    RunInstallScenario(s);
}

// A product key of the family without any uninstall entry: nothing to
// remove, and the first record counts as an InstallShield product, so a
// silent run takes the special case of the setup when the console user's
// token is obtainable (always under Wine, unless refused).
InstallScenario OrphanedProductKey(bool refuse)
{
    // Only product codes are written and installedBefore stays empty, so an uninstall has nothing
    // to work on. The refuse argument alone decides between the two ways of starting the setup.
    InstallScenario s;
    s.arrange = [] {
        ASSERT_TRUE(PutProductCodes(STREAMER_PRODUCT_KEY, PACKAGE_STREAMER20.productCode,
                                    PACKAGE_STREAMER20.upgradeCode, L"2.0.0.0"));
    };
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S";
    s.refuseConsoleToken = refuse;
    s.installedAfter = {STREAMER};
    return s;
}

TEST(UpgradeSpecialCase, ConsoleTokenObtainableInstallsWithTheUsersEnvironment)
{
    InstallScenario s = OrphanedProductKey(false);
    // "Force Install service" is expected after the installation has finished, and only on this
    // way; the refused case below lists it as absent.
    s.logInOrder = {StatusLine(4), L"DoMajorUpgrade", L"RunSetup start", L"RunSetup using special case",
                    L"RunSetup stop", L"Install finished", L"Force Install service"};
    RunInstallScenario(s);
}

TEST(UpgradeSpecialCase, TheUsersTempTmpPathAndOtherVariablesDoNotSteerTheInstaller)
{
    // What any user may set in HKCU\Environment for himself.
    InstallScenario s = OrphanedProductKey(false);
    // Keeps the shared step in a copy, because s.arrange is replaced next. Calling s.arrange from
    // inside the new lambda would make it call itself without end.
    const auto arrange = s.arrange;
    s.arrange = [arrange] {
        arrange();
        RegSetString(HKEY_CURRENT_USER, L"Environment", L"TEMP", L"C:\\users\\Public\\planted-temp");
        RegSetString(HKEY_CURRENT_USER, L"Environment", L"TMP", L"C:\\users\\Public\\planted-temp");
        RegSetString(HKEY_CURRENT_USER, L"Environment", L"PATH", L"C:\\users\\Public\\planted-bin");
        RegSetString(HKEY_CURRENT_USER, L"Environment", L"OLDSCAN_USER_VAR", L"the user's");
    };
    s.logInOrder = {L"RunSetup start", L"RunSetup using special case", L"Install finished"};
    s.verify = [] {
        const std::wstring trace = PackageTraceKey(*STREAMER);
        // The dash belongs to the trace format. Both sides are lowered before comparing because
        // Windows paths ignore case.
        const std::wstring temp = L"-" + TempFolder();
        EXPECT_EQ(ToUtf8(ToLower(temp)), ToUtf8(ToLower(RegGetString(HKEY_LOCAL_MACHINE, trace, L"ENV_TEMP"))));
        EXPECT_EQ(ToUtf8(ToLower(temp)), ToUtf8(ToLower(RegGetString(HKEY_LOCAL_MACHINE, trace, L"ENV_TMP"))));
        const std::wstring path = ToLower(RegGetString(HKEY_LOCAL_MACHINE, trace, L"ENV_PATH"));
        EXPECT_EQ(std::wstring::npos, path.find(L"planted")) << ToUtf8(path);
        // Guards the check before it: an empty or missing PATH would not contain "planted" either.
        EXPECT_NE(std::wstring::npos, path.find(L"system32")) << ToUtf8(path);
        // A bare dash means the variable was not set for the installer; had it come through, the
        // trace would read "-the user's".
        EXPECT_EQ(L"-", RegGetString(HKEY_LOCAL_MACHINE, trace, L"ENV_USER"))
            << "a variable of the user's reached the installer";
    };
    RunInstallScenario(s);
}

TEST(UpgradeSpecialCase, ConsoleTokenRefusedStartsMsiexecDirectly)
{
    InstallScenario s = OrphanedProductKey(true);
    s.logInOrder = {StatusLine(4), L"DoMajorUpgrade", L"RunSetup start", L"RunSetup stop", L"Install finished"};
    s.logAbsent = {L"RunSetup using special case", L"Force Install service"};
    RunInstallScenario(s);
}

}  // namespace
}  // namespace test
}  // namespace oldscan
