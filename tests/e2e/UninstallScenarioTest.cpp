// The release Oldscan.exe removing an earlier edition installed by
// InstallShield before it installs the package: a real package folder with
// setup.ini, setup.msi and uninst.iss, a real product key and uninstall entry
// whose UninstallString runs the IsUninstaller fixture.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Scenario.h"
#include "TestSupport.h"
#include "UninstallFixture.h"
#include "test/PackageCodes.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// Goes through the single LPARAM of EnumWindows: the process whose dialogs may be pressed on the
// way in, the number of presses on the way out.
struct DialogPress {
    DWORD processId;
    int pressed;
};

// EnumWindows calls this once for each top-level window. The press is a posted WM_COMMAND, the
// message a click on the IDOK button sends, so the dialog needs no focus and the test does not
// block in the dialog's handler.
BOOL CALLBACK PressContinue(HWND window, LPARAM param)
{
    auto* press = reinterpret_cast<DialogPress*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // Starts as an empty string, so a failed GetClassNameW compares unequal below. #32770 is the
    // system's window class for dialog boxes.
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    if (owner == press->processId && ::IsWindowVisible(window) && wcscmp(className, L"#32770") == 0) {
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // Counts presses, not dialogs: one still visible at the next look would be pressed and
        // counted again, which would break a test that expects an exact number.
        ++press->pressed;
        ::Sleep(500);  // lets the dialog close before the next look
    }
    // TRUE keeps the enumeration going past a pressed dialog; FALSE would end it at this window.
    return TRUE;
}

// Each test registers an earlier edition, runs the program once or more and then judges by log,
// registry and files. SetUp leaves the console user's token alone: a test that wants an
// InstallShield edition's own uninstaller to run calls RefuseConsoleUserToken first, and without
// that call the forced removal is expected.
class UninstallScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A blank in the folder name: the response file path must stay one argument.
        m_package = MakeScratchFolder(L"Quillon Package");
        ASSERT_TRUE(::CopyFileW(BinPath(L"streamer30.msi").c_str(), InPackage(L"setup.msi").c_str(), FALSE));
        ASSERT_TRUE(WriteTextFile(InPackage(L"setup.ini"), StreamerSetupIni(PACKAGE_STREAMER30)));
        // Names the package's own product code. The bytes are kept so that a test can tell the
        // original file from one rewritten for the edition's code.
        m_packageResponse = ResponseFileFor(ToUtf8(PACKAGE_STREAMER30.productCode));
        ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), m_packageResponse));
        m_trace = TempFolder() + L"\\edition-uninstaller.txt";
    }

    std::wstring InPackage(const wchar_t* name) const { return m_package + L"\\" + name; }

    // The InstallShield edition 2.0 of the streamer, with settings in both hives.
    void InstallEdition(const std::wstring& switches, const std::wstring& upgradeCode, const std::wstring& zupName)
    {
        // The upgrade code and updater name decide how the program classes the edition: with the
        // package's own values it logs update status 4, with the foreign ones of the interactive
        // test status 1.
        ASSERT_TRUE(PutEditionIdentity(STREAMER_PRODUCT_KEY, EDITION_CODE, upgradeCode, zupName,
                                       PACKAGE_STREAMER30.zupProduct, L"2.0.0.0"));
        // ExpectSettingsRestored looks for exactly these values, one in each hive, so both places
        // must change together.
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"ServerName", L"kept-machine"));
        ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY, L"UserSetting", L"kept-user"));
        // The quotes enclose the whole switch, so a blank in the key path cannot split it. Further
        // switches follow after one blank, as in "/productkey=..." /keep; an empty string adds
        // nothing, not even the blank.
        const std::wstring allSwitches =
            L"\"/productkey=" + std::wstring(STREAMER_PRODUCT_KEY) + L"\"" + (switches.empty() ? L"" : L" " + switches);
        // The registered command line is kept because tests compare it character by character with
        // the one the uninstaller saw.
        m_registered = RegisterInstallShieldEntry(EDITION_CODE, m_trace, allSwitches);
        ASSERT_FALSE(m_registered.empty());
    }

    // The edition as InstallShield installs it: a Windows Installer product
    // (here streamer 2.0) with its server folder and updater names, to which
    // the test adds an InstallShield uninstall entry beside its own.
    void InstallEditionForForcedRemoval()
    {
        wchar_t programFiles[MAX_PATH] = {};
        ASSERT_GT(::ExpandEnvironmentStringsW(L"%ProgramFiles%", programFiles, MAX_PATH), 0u);
        // Ends in a backslash, since the file name is appended directly below and InstallLocation
        // is compared with the same text.
        const std::wstring location = std::wstring(programFiles) + L"\\Quillon Inc\\Quillon Streamer\\";
        const std::wstring earlier = L"\"" + BinPath(L"streamer20.msi") + L"\"";
        // ARPINSTALLLOCATION is the Windows Installer property that becomes InstallLocation in the
        // uninstall entry. The check after it shows that the path arrived whole, blanks and
        // closing backslash included.
        ASSERT_EQ(0u, RunAndWait(L"msiexec /i " + earlier + L" ARPINSTALLLOCATION=\"" + location + L"\" /qn"));
        ASSERT_EQ(location,
                  RegGetString(HKEY_LOCAL_MACHINE, MsiEntryKey(PACKAGE_STREAMER20.productCode), L"InstallLocation"));
        // CopyFileW creates no folders, so this also needs the Server folder to exist after the
        // msiexec run above.
        ASSERT_TRUE(
            ::CopyFileW(BinPath(L"VXService.exe").c_str(), (location + L"Server\\VXService.exe").c_str(), FALSE));
        const std::wstring server = L"Software\\Quillon Inc.\\Quillon Remote Server";
        // The crash test expects this name and the product below in the logged ProductUnregister
        // line.
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, server, L"ZUP_NAME", PACKAGE_STREAMER20.zupName));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, server, L"ZUP_PRODUCT", PACKAGE_STREAMER20.zupProduct));
    }

    void InstallMajorUpgradeEdition(const std::wstring& switches = std::wstring())
    {
        // The edition shares upgrade code, updater name and updater product with the package; its
        // product code is EDITION_CODE and its version 2.0.0.0.
        InstallEdition(switches, PACKAGE_STREAMER30.upgradeCode, PACKAGE_STREAMER30.zupName);
    }

    // Exit code 0 is expected even where the upgrade is stopped, so it tells nothing about the
    // outcome; tests must look at the log and the registry.
    void RunSilently() { ASSERT_EQ(0u, RunOldscanIn(m_package, L"-S", RUN_LIMIT_MS)); }

    // Not silent: presses Continue in every dialog the program shows.
    int RunPressingContinue()
    {
        const std::wstring program = InPackage(L"Oldscan.exe");
        // EXPECT and ADD_FAILURE are used here because the ASSERT macros return without a value
        // and do not compile in a function that returns int.
        EXPECT_TRUE(::CopyFileW(BinPath(L"Oldscan.exe").c_str(), program.c_str(), FALSE));
        // Quoted because the folder name holds a blank, and a modifiable string because
        // CreateProcessW may write into the command line buffer.
        std::wstring commandLine = L"\"" + program + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, m_package.c_str(), &si,
                              &pi)) {
            ADD_FAILURE() << "Oldscan.exe did not start";
            return -1;
        }
        DialogPress press = {pi.dwProcessId, 0};
        const DWORD startTick = ::GetTickCount();
        // The wait doubles as the polling interval: a timeout means the program still runs, so its
        // windows are looked through about every 250 ms until it ends.
        while (::WaitForSingleObject(pi.hProcess, 250) == WAIT_TIMEOUT) {
            ::EnumWindows(PressContinue, reinterpret_cast<LPARAM>(&press));
            // Unsigned subtraction stays right when the tick count wraps: a start at 0xFFFFFF00
            // and a present tick of 0x100 give 0x200, or 512 ms.
            if (::GetTickCount() - startTick > RUN_LIMIT_MS) {
                ::TerminateProcess(pi.hProcess, 1);
                ADD_FAILURE() << "Oldscan.exe did not end";
            }
        }
        // A value other than 0, so a failed GetExitCodeProcess cannot pass for success.
        DWORD exitCode = ~0u;
        ::GetExitCodeProcess(pi.hProcess, &exitCode);
        EXPECT_EQ(0u, exitCode);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        return press.pressed;
    }

    std::vector<std::wstring> Log() const { return ReadLogMessages(OldscanLogPath()); }
    // Reads the log file anew at each call, so it shows the state at that moment. A negative index
    // means the message is not there.
    bool Logged(const std::wstring& message) const { return FindLogMessage(Log(), message) >= 0; }

    void ExpectResponseFileRestored() const
    {
        // Comparing all bytes catches a rewritten file left in place; the absent uninst.bak shows
        // that no copy set aside remains.
        EXPECT_EQ(m_packageResponse, ReadFileBytes(InPackage(L"uninst.iss")));
        EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
    }

    void ExpectSettingsRestored() const
    {
        EXPECT_EQ(L"kept-machine", RegGetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"ServerName"));
        EXPECT_EQ(L"kept-user", RegGetString(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY, L"UserSetting"));
        // The _bak keys hold the settings while the uninstaller runs. A key left over in either
        // hive counts as a failure even when the values are back.
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, std::wstring(STREAMER_PRODUCT_KEY) + L"_bak"));
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, std::wstring(STREAMER_PRODUCT_KEY) + L"_bak"));
    }

    void ExpectPackageInstalled() const
    {
        EXPECT_TRUE(Logged(L"Install finished"));
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY)) << "setup.msi was not installed";
        // The edition used this same product key, so the key's presence would prove nothing; the
        // product code in it must now be the package's.
        EXPECT_EQ(PACKAGE_STREAMER30.productCode, RegGetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"PRODUCTID"));
    }

    void ExpectNotInstalledAfterFailure() const
    {
        EXPECT_TRUE(Logged(L"DoMajorUpgrade uninstall failed, one product uninstall failed."));
        EXPECT_FALSE(Logged(L"Install finished"));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY)) << "installed over a product still there";
        // Fits only tests that registered the edition under EDITION_CODE, that is through
        // InstallEdition.
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE)));
    }

    std::wstring m_package;
    std::string m_packageResponse;
    // Written by the uninstaller fixture, so a missing file means that the uninstaller never ran.
    std::wstring m_trace;
    // Stays empty in tests that do not go through InstallEdition.
    std::wstring m_registered;
};

TEST_F(UninstallScenario, MajorUpgradeRemovesEditionWithRewrittenResponseFile)
{
    ASSERT_TRUE(RefuseConsoleUserToken());
    InstallMajorUpgradeEdition();

    RunSilently();

    const CUninstallerTrace seen(m_trace);
    ASSERT_TRUE(seen.Exists()) << "the edition's uninstaller did not run";
    // The registered command must come first and unchanged, followed by InstallShield's switches
    // for a silent run (-s) and for the response file (-f1). The path follows -f1 without a blank
    // and in quotes, because the package folder's name has one.
    EXPECT_EQ(ToUtf8(m_registered + L" -s -f1\"" + m_package + L"\\uninst.iss\""), seen.Get("cmdline"));
    // What the uninstaller read names the edition's code, while ExpectResponseFileRestored below
    // wants the package's own bytes back: the rewrite may last only as long as the removal.
    EXPECT_EQ(ResponseFileFor(ToUtf8(EDITION_CODE)), seen.Response());
    // Without this the check for restored settings would prove little, as they might never have
    // been taken away.
    EXPECT_EQ("3", seen.Get("settings-removed")) << "the uninstaller takes the settings of both hives";
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE)));
    EXPECT_TRUE(Logged(L"update status:4"));
    EXPECT_TRUE(Logged(L"RunUnInstall success"));
    EXPECT_FALSE(Logged(L"Force uninstall ZQ9"));
    ExpectResponseFileRestored();
    ExpectSettingsRestored();
    ExpectPackageInstalled();
}

TEST_F(UninstallScenario, MajorUpgradeWaitsForTheChildOfTheUninstaller)
{
    ASSERT_TRUE(RefuseConsoleUserToken());
    InstallMajorUpgradeEdition(L"/child=3");

    RunSilently();

    const CUninstallerTrace seen(m_trace);
    // A program that waited only for the process it started could check the entry and put the
    // response file back while the child was still at work.
    EXPECT_EQ("1", seen.Get("worker-finished"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE)));
    ExpectResponseFileRestored();
    ExpectSettingsRestored();
    ExpectPackageInstalled();
}

TEST_F(UninstallScenario, UninstallerThatLeavesItsEntryStopsTheUpgrade)
{
    ASSERT_TRUE(RefuseConsoleUserToken());
    InstallMajorUpgradeEdition(L"/keep");

    RunSilently();

    const CUninstallerTrace seen(m_trace);
    // The uninstaller did take the settings here and left only its entry, so they must come back
    // although the upgrade stops.
    EXPECT_EQ("3", seen.Get("settings-removed"));
    EXPECT_TRUE(Logged(L"Check uninstall path:" + InstallShieldEntryKey(EDITION_CODE) + L" exist:1"));
    ExpectNotInstalledAfterFailure();
    ExpectResponseFileRestored();
    ExpectSettingsRestored();
}

TEST_F(UninstallScenario, UninstallerThatCrashesOrIsKilledStopsTheUpgrade)
{
    ASSERT_TRUE(RefuseConsoleUserToken());
    // A crash dialog would wait for a click that nobody gives and hold up the run.
    ASSERT_TRUE(DisableCrashDialog());
    // Each way the uninstaller dies before the removal, in the same prefix.
    for (const wchar_t* fault : {L"/crash", L"/kill"}) {
        // Log and trace of the previous pass are deleted next, since their lines would satisfy the
        // checks of this one.
        SCOPED_TRACE(ToUtf8(fault));
        ::DeleteFileW(OldscanLogPath().c_str());
        ::DeleteFileW(m_trace.c_str());
        InstallMajorUpgradeEdition(fault);

        RunSilently();

        // Shows that the uninstaller died after its start, which sets this case apart from a
        // command that cannot run at all.
        EXPECT_TRUE(CUninstallerTrace(m_trace).Exists()) << "the uninstaller was started";
        EXPECT_TRUE(Logged(L"Check uninstall path:" + InstallShieldEntryKey(EDITION_CODE) + L" exist:1"));
        ExpectNotInstalledAfterFailure();
        ExpectResponseFileRestored();
        ExpectSettingsRestored();
    }
}

TEST_F(UninstallScenario, UninstallStringThatCannotRunStopsTheUpgrade)
{
    ASSERT_TRUE(RefuseConsoleUserToken());
    const std::wstring missing = m_package + L"\\gone\\uninst.exe";
    // A quoted path that does not exist, a quote that is never closed, and an empty program name.
    // The last needs the explicit std::wstring so that all elements of the list have one type.
    for (const std::wstring& registered : {L"\"" + missing + L"\"", L"\"" + missing, std::wstring(L"\"\"")}) {
        SCOPED_TRACE(ToUtf8(registered));
        ::DeleteFileW(OldscanLogPath().c_str());
        InstallMajorUpgradeEdition();
        // Must follow InstallMajorUpgradeEdition, which writes a working UninstallString in each
        // pass.
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE), L"UninstallString", registered));

        RunSilently();

        EXPECT_TRUE(Logged(L"RunUnInstall fail"));
        ExpectNotInstalledAfterFailure();
        ExpectResponseFileRestored();
        ExpectSettingsRestored();
    }
}

TEST_F(UninstallScenario, SettingsDeeperThanTheDeleteBufferAreKept)
{
    // Settings whose key paths pass the 520-character delete buffer: the copy
    // aside must not be lost, whatever the copy's removal manages.
    ASSERT_TRUE(RefuseConsoleUserToken());
    InstallMajorUpgradeEdition();
    std::wstring deep = STREAMER_PRODUCT_KEY;
    // Each level adds a backslash and 100 letters, so six levels make 606 characters below the
    // product key, past the 520 of the buffer. A single key name stays within the registry's limit
    // of 255.
    for (int level = 0; level < 6; ++level) {
        deep += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + level));
    }
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, deep, L"DeepSetting", L"kept-deep"));

    RunSilently();

    EXPECT_EQ("3", CUninstallerTrace(m_trace).Get("settings-removed")) << "the uninstaller must take the settings";
    EXPECT_TRUE(Logged(L"RunUnInstall success"));
    EXPECT_EQ(L"kept-deep", RegGetString(HKEY_LOCAL_MACHINE, deep, L"DeepSetting")) << "the deep setting is lost";
    // ExpectSettingsRestored is not used because it also demands that the _bak keys are gone,
    // which this test leaves open.
    EXPECT_EQ(L"kept-machine", RegGetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"ServerName"));
    ExpectPackageInstalled();
}

TEST_F(UninstallScenario, CrashInsideTheProgramLeavesADumpAndTheLogUpToIt)
{
    // The forced removal of an InstallShield edition loads the updater's own
    // library into the program, and this one faults in ProductUnregister.
    ASSERT_TRUE(DisableCrashDialog());
    InstallEditionForForcedRemoval();
    const std::wstring code = PACKAGE_STREAMER20.productCode;
    // Leads the program to the folder with the faulting library.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, L"Software\\Quillon Inc.\\Quillon Software Updater", L"InstallPath",
                             BinPath(L"updater-faulting")));
    // Uses the Windows Installer product's own code, so both uninstall entries stand for the same
    // product.
    ASSERT_FALSE(RegisterInstallShieldEntry(code, m_trace).empty());
    const std::wstring dumpPattern = TempFolder() + L"\\Oldscan_*.dmp";

    // RunSilently would not do, as it asserts exit code 0.
    const DWORD exitCode = RunOldscanIn(m_package, L"-S", RUN_LIMIT_MS);

    EXPECT_NE(0u, exitCode) << "the process ends as the system decides after the dump";
    WIN32_FIND_DATAW found = {};
    HANDLE find = ::FindFirstFileW(dumpPattern.c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find) << "no minidump in the temporary folder";
    ::FindClose(find);
    // A find result of 0 means that the name begins with this text.
    EXPECT_EQ(0u, std::wstring(found.cFileName).find(L"Oldscan_" + ToWide(OLDSCAN_TEST_FILE_VERSION) + L"_"))
        << "named by the file version: " << ToUtf8(found.cFileName);
    // MDMP is the signature at the start of every minidump file, so an empty or broken dump does
    // not pass.
    EXPECT_EQ("MDMP", ReadFileBytes(TempFolder() + L"\\" + found.cFileName).substr(0, 4));
    const auto log = Log();
    const int unregister = FindLogMessage(
        log, L"[ForceUinst] ..[UnInstallZUP] ProductUnregister...Name:" + std::wstring(PACKAGE_STREAMER20.zupName) +
                 L" Product:" + PACKAGE_STREAMER20.zupProduct);
    EXPECT_GE(unregister, 0) << "the log holds every line up to the crash";
    // The index counts from 0: in a log of 12 messages the last one is 11.
    EXPECT_EQ(static_cast<int>(log.size()) - 1, unregister) << "and nothing after it";
}

TEST_F(UninstallScenario, BackupResponseFileAlreadyPresentRunsNoUninstaller)
{
    ASSERT_TRUE(RefuseConsoleUserToken());
    InstallMajorUpgradeEdition();
    const std::string earlierBackup = ResponseFileFor("{00000000-0000-0000-0000-000000000000}");
    // Takes the name under which the program sets uninst.iss aside, so the rename fails and no
    // response file for the edition can be made.
    ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.bak"), earlierBackup));

    RunSilently();

    EXPECT_FALSE(CUninstallerTrace(m_trace).Exists());
    EXPECT_TRUE(Logged(L"RenameSetupfile failed"));
    EXPECT_EQ(m_packageResponse, ReadFileBytes(InPackage(L"uninst.iss")));
    // The earlier backup may be the only copy of someone's original, so it must be neither
    // overwritten nor put back over uninst.iss.
    EXPECT_EQ(earlierBackup, ReadFileBytes(InPackage(L"uninst.bak")));
    ExpectNotInstalledAfterFailure();
    ExpectSettingsRestored();
}

TEST_F(UninstallScenario, MissingResponseFileRunsNoUninstaller)
{
    ASSERT_TRUE(RefuseConsoleUserToken());
    InstallMajorUpgradeEdition();
    ASSERT_TRUE(::DeleteFileW(InPackage(L"uninst.iss").c_str()));

    RunSilently();

    EXPECT_FALSE(CUninstallerTrace(m_trace).Exists());
    EXPECT_TRUE(Logged(L"RenameSetupfile failed"));
    // Putting things back after the failure must not create a file that was not there before.
    EXPECT_FALSE(FileExists(InPackage(L"uninst.iss")));
    EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
    ExpectNotInstalledAfterFailure();
    ExpectSettingsRestored();
}

TEST_F(UninstallScenario, InteractiveRunStartsTheRegisteredUninstallerUnchanged)
{
    ASSERT_TRUE(RefuseConsoleUserToken());
    // Another product of the maker (other upgrade code and updater name):
    // status 1, asked in dialog 102, removed as the user would remove it.
    InstallEdition(std::wstring(), L"{2B3C4D5E-6F70-4182-93A4-B5C6D7E8F901}", L"QNOT00");

    // Exactly one: none would mean removal without consent, and a second would be a question too
    // many.
    EXPECT_EQ(1, RunPressingContinue()) << "one consent dialog expected";

    const CUninstallerTrace seen(m_trace);
    // No -s and no -f1 are added, unlike in the silent run, so the response file plays no part and
    // must stay as it was.
    EXPECT_EQ(ToUtf8(m_registered), seen.Get("cmdline"));
    EXPECT_EQ("0", seen.Get("silent"));
    EXPECT_TRUE(Logged(L"update status:1"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE)));
    EXPECT_EQ(m_packageResponse, ReadFileBytes(InPackage(L"uninst.iss")));
    EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
    EXPECT_TRUE(Logged(L"Install finished"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY));
}

// As the local system account with a user at the console: no uninstaller,
// no response file, the forced removal of the second-generation server.
void ExpectForcedInsteadOfUninstaller(const std::vector<std::wstring>& log, const std::wstring& code,
                                      const std::wstring& trace)
{
    const int announced = FindLogMessage(log, L"Force uninstall ZQ9");
    EXPECT_GE(announced, 0);
    // The search starts at the announcement, so an earlier line cannot match: the forced removal
    // must come after it.
    EXPECT_GT(FindLogMessage(log, L"[ForceUinst] ForceUninstall - VXS:0 GUID:" + code, announced), announced);
    EXPECT_FALSE(CUninstallerTrace(trace).Exists()) << "the edition's uninstaller may not run";
    EXPECT_LT(FindLogMessage(log, L"RunUnInstall start"), 0);
}

TEST_F(UninstallScenario, ConsoleTokenObtainableRemovesTheEditionByForce)
{
    InstallEditionForForcedRemoval();
    const std::wstring code = PACKAGE_STREAMER20.productCode;
    // Written by hand because InstallEditionForForcedRemoval sets up no user settings, and
    // ExpectSettingsRestored needs both values.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"ServerName", L"kept-machine"));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY, L"UserSetting", L"kept-user"));
    ASSERT_FALSE(RegisterInstallShieldEntry(code, m_trace).empty());

    RunSilently();

    ExpectForcedInsteadOfUninstaller(Log(), code, m_trace);
    EXPECT_TRUE(Logged(L"[ForceUinst] ForceUninstall - RemoveShortcut..."));
    EXPECT_FALSE(Logged(L"RunUninstall finish")) << "the forced way ends with the forced removal";
    // The product has an InstallShield entry and one of Windows Installer; the forced removal must
    // take both.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(code)));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(code)));
    EXPECT_EQ(m_packageResponse, ReadFileBytes(InPackage(L"uninst.iss")));
    EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
    ExpectSettingsRestored();
    ExpectPackageInstalled();
}

TEST_F(UninstallScenario, ForcedRemovalThatFailsStopsTheUpgrade)
{
    // An entry without InstallLocation: the forced removal finds nothing to work on.
    InstallMajorUpgradeEdition();

    RunSilently();

    // Also shows that a failed forced removal does not fall back to the registered uninstaller.
    ExpectForcedInsteadOfUninstaller(Log(), EDITION_CODE, m_trace);
    EXPECT_TRUE(Logged(L"[ForceUinst] ForceUninstall - SetProductInfo failed"));
    EXPECT_EQ(m_packageResponse, ReadFileBytes(InPackage(L"uninst.iss")));
    EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
    ExpectNotInstalledAfterFailure();
    ExpectSettingsRestored();
}

TEST_F(UninstallScenario, MajorUpgradeRemovesWindowsInstallerEditionWithMsiexec)
{
    // Windows Installer products never take the forced way, token or not.
    const std::wstring earlier = L"\"" + BinPath(L"streamer20.msi") + L"\"";
    ASSERT_EQ(0u, RunAndWait(L"msiexec /i " + earlier + L" /qn"));
    const std::wstring entry = MsiEntryKey(PACKAGE_STREAMER20.productCode);
    ASSERT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, entry));
    ASSERT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, PackageTraceKey(PACKAGE_STREAMER20)));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"ServerName", L"kept-machine"));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY, L"UserSetting", L"kept-user"));
    const std::wstring installLog = TempFolder() + L"\\install.log";
    // The removal's log name comes from the option's path with the product code put before the
    // extension: install.log becomes install.{code}.log.
    const std::wstring uninstallLog =
        TempFolder() + L"\\install." + std::wstring(PACKAGE_STREAMER20.productCode) + L".log";
    ::DeleteFileW(uninstallLog.c_str());

    // The installer log option places the removal's own log beside the install's.
    ASSERT_EQ(0u, RunOldscanIn(m_package, L"-S -L " + installLog, RUN_LIMIT_MS));

    EXPECT_TRUE(Logged(L"READ msi UninstallString:MsiExec.exe /X" + std::wstring(PACKAGE_STREAMER20.productCode)));
    EXPECT_TRUE(Logged(L"Check uninstall path:" + entry + L" exist:0"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, PackageTraceKey(PACKAGE_STREAMER20)))
        << "the earlier package is still installed";
    const std::string removalLog = ReadFileBytes(uninstallLog);
    EXPECT_FALSE(removalLog.empty()) << "msiexec wrote no verbose log of the removal";
    // With the option given, no installer log may appear under the program log's name with .txt
    // added.
    EXPECT_FALSE(FileExists(OldscanLogPath() + L".txt")) << "an installer log outside the option's folder";
    EXPECT_FALSE(ReadFileBytes(installLog).empty());
    EXPECT_FALSE(Logged(L"Force uninstall ZQ9"));
    EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
    EXPECT_EQ(m_packageResponse, ReadFileBytes(InPackage(L"uninst.iss")));
    ExpectSettingsRestored();
    ExpectPackageInstalled();
}

}  // namespace
