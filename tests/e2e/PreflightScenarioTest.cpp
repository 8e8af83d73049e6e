// The checks before the first change, end to end with the release program:
// a package that cannot be installed removes nothing, a busy installer
// service is waited for, one checker runs at a time, and after a removal an
// install that still fails leaves the settings where the next run finds them.
#include <gtest/gtest.h>

#include <functional>

#include "InstallScenario.h"
#include "Scenario.h"
#include "TestSupport.h"

namespace oldscan {
namespace test {
namespace {

const TestPackage* const STREAMER = &PACKAGE_STREAMER30;
const wchar_t STREAMER_KEY[] = L"Quillon Streamer";
const wchar_t FAIL_INSTALL_KEY[] = L"Software\\Quillon Test";

void PutSettings()
{
    const std::wstring key = QuillonPath(STREAMER_KEY);
    RegSetString(HKEY_LOCAL_MACHINE, key, L"Nick", L"machine");
    RegSetString(HKEY_LOCAL_MACHINE, key + L"\\Peers", L"office", L"10.0.0.7");
    RegSetString(HKEY_CURRENT_USER, key, L"Nick", L"user");
}

void ExpectSettings()
{
    const std::wstring key = QuillonPath(STREAMER_KEY);
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
    EXPECT_EQ(L"10.0.0.7", RegGetString(HKEY_LOCAL_MACHINE, key + L"\\Peers", L"office"));
    EXPECT_EQ(L"user", RegGetString(HKEY_CURRENT_USER, key, L"Nick"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"_bak"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key + L"_bak"));
}

std::vector<std::wstring> Log()
{
    return ReadLogMessages(OldscanLogPath());
}

std::string Describe(const std::vector<std::wstring>& lines)
{
    std::string text;
    for (const std::wstring& line : lines) {
        text += "  " + ToUtf8(line) + "\n";
    }
    return text;
}

std::vector<std::wstring> LinesStartingWith(const std::wstring& prefix)
{
    std::vector<std::wstring> found;
    for (const std::wstring& line : Log()) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

std::wstring OutcomeLine()
{
    const std::vector<std::wstring> lines = LinesStartingWith(L"Run outcome:");
    return lines.empty() ? std::wstring() : lines.back();
}

// --- a package that cannot be installed ----------------------------------------

struct BrokenPackage {
    const char* name;
    std::function<void(const std::wstring& path)> make;
    std::wstring reason;  // as the log and the outcome name it
    int code;
};

std::vector<BrokenPackage> BrokenPackages()
{
    return {
        {"missing", [](const std::wstring& path) { ::DeleteFileW(path.c_str()); }, L"it is missing (error 2)", 1619},
        {"text", [](const std::wstring& path) { WriteFileBytes(path, "setup.msi is on the share\r\n"); },
         L"it is not a Windows Installer package", 1620},
        {"cut in half",
         [](const std::wstring& path) {
             const std::string whole = ReadFileBytes(path);
             WriteFileBytes(path, whole.substr(0, whole.size() / 2));
         },
         L"", 1620},
    };
}

// The run's outcome: the code of the check, the package and its reason
// named, nothing removed, and then msiexec's own code (whatever it answers).
void ExpectStoppedBeforeAnyChange(const BrokenPackage& broken, const std::wstring& kind)
{
    const std::wstring package = ScenarioPackageFolder() + L"\\setup.msi";
    const std::wstring lead = L"Run outcome:" + std::to_wstring(broken.code) + L" not installed (" + kind +
                              L"): the package " + package + L" cannot be installed: " + broken.reason;
    const std::wstring outcome = OutcomeLine();
    EXPECT_EQ(0u, outcome.find(lead)) << ToUtf8(outcome);
    EXPECT_NE(std::wstring::npos, outcome.find(L", nothing removed; the installer failed with code "))
        << ToUtf8(outcome);
    EXPECT_EQ(1u, LinesStartingWith(L"Package " + package + L" cannot be installed: " + broken.reason).size())
        << Describe(Log());
    EXPECT_EQ(1u, LinesStartingWith(L"Nothing is removed: the package cannot be installed").size());
    EXPECT_TRUE(LinesStartingWith(L"RunUninstall start").empty()) << Describe(Log());
    EXPECT_TRUE(LinesStartingWith(L"Settings copied aside").empty());
    EXPECT_TRUE(LinesStartingWith(L"Installer command line:").size() == 1) << "msiexec reports it, as before";
}

InstallScenario WindowsInstallerEdition()
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_STREAMER20};
    s.arrange = PutSettings;
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S";
    return s;
}

void RunWithBrokenPackage(const BrokenPackage& broken)
{
    InstallScenario s = WindowsInstallerEdition();
    s.installedAfter = {&PACKAGE_STREAMER20};
    s.absentAfter = {STREAMER};
    s.verify = [] {
        ExpectSettings();
        EXPECT_EQ(PACKAGE_STREAMER20.productCode,
                  RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"PRODUCTID"));
    };
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    broken.make(ScenarioPackageFolder() + L"\\setup.msi");
    RunPreparedScenario(s);
    ExpectStoppedBeforeAnyChange(broken, L"major upgrade");
}

TEST(PackageStop, MissingPackageLeavesTheWindowsInstallerEditionInstalled)
{
    RunWithBrokenPackage(BrokenPackages()[0]);
}

TEST(PackageStop, TextFileLeavesTheWindowsInstallerEditionInstalled)
{
    RunWithBrokenPackage(BrokenPackages()[1]);
}

TEST(PackageStop, PackageCutInHalfLeavesTheWindowsInstallerEditionInstalled)
{
    RunWithBrokenPackage(BrokenPackages()[2]);
}

// An InstallShield edition: its uninstaller (the fixture) is never started,
// the response file is not set aside or rewritten; with the console token
// refused (the regular uninstaller) and given (the forced removal).
const wchar_t EDITION_CODE[] = L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F250}";

std::wstring EditionEntry()
{
    return std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\InstallShield_") + EDITION_CODE;
}

std::wstring EditionTrace()
{
    return TempFolder() + L"\\edition-uninstaller.txt";
}

TEST(PackageStop, InstallShieldEditionKeepsItsResponseFileAndIsNotRemoved)
{
    const std::string responseFile = "[" + ToUtf8(STREAMER->productCode) + "-DlgOrder]\r\nDlg0=" +
                                     ToUtf8(STREAMER->productCode) + "-SdWelcome-0\r\nCount=1\r\n";
    for (const bool refuse : {true, false}) {
        for (const BrokenPackage& broken : BrokenPackages()) {
            SCOPED_TRACE(std::string(broken.name) + (refuse ? ", uninstaller" : ", forced removal"));
            InstallScenario s;
            s.arrange = [] {
                const std::wstring key = QuillonPath(STREAMER_KEY);
                RegSetString(HKEY_LOCAL_MACHINE, key, L"PRODUCTID", EDITION_CODE);
                RegSetString(HKEY_LOCAL_MACHINE, key, L"UPGRADEID", PACKAGE_STREAMER30.upgradeCode);
                RegSetString(HKEY_LOCAL_MACHINE, key, L"Version", L"2.5.0.0");
                PutSettings();
                RegSetString(HKEY_LOCAL_MACHINE, EditionEntry(), L"UninstallString",
                             L"\"" + BinPath(L"IsUninstaller.exe") + L"\" \"/trace=" + EditionTrace() +
                                 L"\" \"/entry=" + EditionEntry() + L"\" /code=" + EDITION_CODE);
                RegSetString(HKEY_LOCAL_MACHINE, EditionEntry(), L"DisplayName", L"Quillon Streamer");
            };
            s.package = STREAMER;
            s.regKeyPaths = {STREAMER_KEY};
            s.responseFile = responseFile;
            s.arguments = L"-S";
            s.refuseConsoleToken = refuse;
            s.absentAfter = {STREAMER};
            s.verify = [responseFile] {
                ExpectSettings();
                EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, EditionEntry()));
                EXPECT_FALSE(FileExists(EditionTrace())) << "the uninstaller ran";
                EXPECT_EQ(responseFile, ReadFileBytes(ScenarioPackageFolder() + L"\\uninst.iss"));
                EXPECT_FALSE(FileExists(ScenarioPackageFolder() + L"\\uninst.bak"));
            };
            ::DeleteFileW(EditionTrace().c_str());
            PrepareInstallScenario(s);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            broken.make(ScenarioPackageFolder() + L"\\setup.msi");
            RunPreparedScenario(s);
            ExpectStoppedBeforeAnyChange(broken, L"major upgrade");
            EXPECT_TRUE(LinesStartingWith(L"ForceUninstall").empty()) << Describe(Log());
        }
    }
}

// A compatible edition whose settings would go on into the streamer's key
// (its REGBACKTO): it stays installed, its settings stay in its own key and
// nothing is copied into the other one.
TEST(PackageStop, CompatibleEditionKeepsItsSettingsInItsOwnKeyAndIsNotRemoved)
{
    const wchar_t* const deskKey = L"Quillon Remote Desk";
    for (const BrokenPackage& broken : BrokenPackages()) {
        SCOPED_TRACE(broken.name);
        InstallScenario s;
        s.installedBefore = {&PACKAGE_DESK10};
        s.arrange = [deskKey] {
            const std::wstring key = QuillonPath(deskKey);
            RegSetString(HKEY_LOCAL_MACHINE, key, L"Nick", L"machine");
            RegSetString(HKEY_CURRENT_USER, key, L"Nick", L"user");
        };
        s.package = STREAMER;
        s.regKeyPaths = {deskKey};
        s.compatibles = {{&PACKAGE_DESK10, STREAMER_KEY, 0}};
        s.arguments = L"-S";
        s.installedAfter = {&PACKAGE_DESK10};
        s.absentAfter = {STREAMER};
        s.verify = [deskKey] {
            const std::wstring key = QuillonPath(deskKey);
            EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
            EXPECT_EQ(L"user", RegGetString(HKEY_CURRENT_USER, key, L"Nick"));
            EXPECT_EQ(PACKAGE_DESK10.productCode, RegGetString(HKEY_LOCAL_MACHINE, key, L"PRODUCTID"));
            for (const std::wstring& other : {QuillonPath(STREAMER_KEY), key + L"_bak"}) {
                EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, other)) << ToUtf8(other);
                EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, other)) << ToUtf8(other);
            }
        };
        PrepareInstallScenario(s);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        broken.make(ScenarioPackageFolder() + L"\\setup.msi");
        RunPreparedScenario(s);
        ExpectStoppedBeforeAnyChange(broken, L"compatible upgrade");
    }
}

// The two other paths that replace what is installed: an older build of the
// package's own product (reinstalled in place) and another product.
TEST(PackageStop, MinorUpgradeAndAnotherProductAreLeftInstalled)
{
    const struct {
        const char* name;
        const TestPackage* installed;
        const wchar_t* regKeyPath;
        const wchar_t* kind;
    } paths[] = {
        {"minor upgrade", &PACKAGE_STREAMER29, STREAMER_KEY, L"minor upgrade"},
        {"another product", &PACKAGE_LITE10, L"Quillon Streamer Lite", L"install over a different product"},
    };
    for (const auto& path : paths) {
        for (const BrokenPackage& broken : BrokenPackages()) {
            SCOPED_TRACE(std::string(path.name) + ", " + broken.name);
            InstallScenario s;
            s.installedBefore = {path.installed};
            s.package = STREAMER;
            s.regKeyPaths = {path.regKeyPath};
            s.arguments = L"-S";
            s.installedAfter = {path.installed};
            s.absentAfter = {STREAMER};
            PrepareInstallScenario(s);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            broken.make(ScenarioPackageFolder() + L"\\setup.msi");
            RunPreparedScenario(s);
            ExpectStoppedBeforeAnyChange(broken, path.kind);
        }
    }
}

TEST(PackageStop, NewInstallStillRunsTheInstallerAndNamesTheReason)
{
    for (const BrokenPackage& broken : BrokenPackages()) {
        SCOPED_TRACE(broken.name);
        InstallScenario s;
        s.package = STREAMER;
        s.regKeyPaths = {STREAMER_KEY};
        s.arguments = L"-S";
        s.absentAfter = {STREAMER};
        PrepareInstallScenario(s);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        broken.make(ScenarioPackageFolder() + L"\\setup.msi");
        RunPreparedScenario(s);
        const std::wstring outcome = OutcomeLine();
        const std::wstring lead = L"Run outcome:" + std::to_wstring(broken.code) + L" not installed (new install): " +
                                  L"the package " + ScenarioPackageFolder() + L"\\setup.msi cannot be installed: " +
                                  broken.reason;
        EXPECT_EQ(0u, outcome.find(lead))
            << ToUtf8(outcome);
        EXPECT_EQ(1u, LinesStartingWith(L"RunSetup start").size());
        EXPECT_TRUE(LinesStartingWith(L"Nothing is removed").empty());
    }
}

TEST(PackageCodes, CodesOtherThanSetupIniGiveOneWarningAndTheRunGoesOnAsBefore)
{
    InstallScenario s;
    s.package = STREAMER;
    s.packageUpgradeCode = PACKAGE_LITE10.upgradeCode;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S";
    s.installedAfter = {STREAMER};
    const std::wstring warning = std::wstring(L"Package warning: setup.msi has ProductCode ") + STREAMER->productCode +
                                 L" and UpgradeCode " + STREAMER->upgradeCode + L", setup.ini has PRODUCTID " +
                                 STREAMER->productCode + L" and UPGRADEID " + PACKAGE_LITE10.upgradeCode +
                                 L"; the run follows setup.ini";
    s.logInOrder = {L"DoNewInstall", warning, L"RunSetup start", L"Install finished",
                    L"Run outcome:0 installed (new install)"};
    RunInstallScenario(s);
    EXPECT_EQ(1u, LinesStartingWith(L"Package warning:").size());

    ::DeleteFileW(OldscanLogPath().c_str());
    EXPECT_EQ(0u, RunOldscanIn(ScenarioPackageFolder(), L"-P -S"));
    EXPECT_EQ(1u, LinesStartingWith(L"Plan: " + warning).size()) << Describe(Log());
}

// --- an install that fails after the removal ------------------------------------

TEST(FailedInstall, TheSecondRunInstallsWithTheSettingsTheFirstKept)
{
    InstallScenario s = WindowsInstallerEdition();
    s.arrange = [] {
        PutSettings();
        // The package's launch condition fails the install: after the checks.
        RegSetString(HKEY_LOCAL_MACHINE, FAIL_INSTALL_KEY, L"FailInstall", L"1");
    };
    s.absentAfter = {&PACKAGE_STREAMER20, STREAMER};
    s.logInOrder = {L"RunUninstall start", L"RunUnInstall success", L"RunSetup start", L"Install finished"};
    RunInstallScenario(s);
    EXPECT_EQ(std::wstring(L"Run outcome:1603 not installed (major upgrade): ") + STREAMER_KEY + L" " +
                  PACKAGE_STREAMER20.productCode + L" was removed, its settings are kept in HKLM and HKCU\\" +
                  QuillonPath(STREAMER_KEY) + L"; the installer failed with code 1603; a run with an installable "
                  L"package installs it with those settings",
              OutcomeLine());
    ExpectSettings();

    // The cause goes away; the same package folder, run again.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, FAIL_INSTALL_KEY, L"FailInstall", L""));
    RegRemoveTree(HKEY_LOCAL_MACHINE, FAIL_INSTALL_KEY);
    ::DeleteFileW(OldscanLogPath().c_str());
    EXPECT_EQ(0u, RunOldscanIn(ScenarioPackageFolder(), L"-S"));
    EXPECT_EQ(0u, OutcomeLine().find(L"Run outcome:0 installed (major upgrade")) << Describe(Log());
    EXPECT_EQ(PACKAGE_STREAMER30.productCode,
              RegGetString(HKEY_LOCAL_MACHINE, L"Software\\Quillon Test\\setup.msi\\streamer30", L"ProductCode"));
    EXPECT_EQ(PACKAGE_STREAMER30.productCode,
              RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"PRODUCTID"));
    ExpectSettings();
}

// A copy back that fails leaves the settings in the copy, and the outcome
// names the copy: the next run or an administrator finds them there. The
// compatible edition's carry-over key already exists and nobody may write it.
TEST(FailedInstall, ACopyBackThatFailsNamesTheCopyTheSettingsStayIn)
{
    const std::wstring desk = QuillonPath(L"Quillon Remote Desk");
    const std::wstring carry = QuillonPath(L"Quillon Carry");
    InstallScenario s;
    s.installedBefore = {&PACKAGE_DESK10};
    s.arrange = [desk, carry] {
        RegSetString(HKEY_LOCAL_MACHINE, desk, L"Nick", L"machine");
        RegSetString(HKEY_CURRENT_USER, desk, L"Nick", L"user");
        RegSetString(HKEY_LOCAL_MACHINE, FAIL_INSTALL_KEY, L"FailInstall", L"1");
        ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, carry));
        ASSERT_TRUE(SetMachineKeyDacl(carry, L"D:P(A;;KR;;;WD)"));
    };
    s.package = STREAMER;
    s.regKeyPaths = {L"Quillon Remote Desk"};
    s.compatibles = {{&PACKAGE_DESK10, L"Quillon Carry", 0}};
    s.arguments = L"-S";
    s.absentAfter = {&PACKAGE_DESK10, STREAMER};
    s.logInOrder = {L"RunUnInstall success",
                    L"Settings could not be copied back in HKLM: " + desk + L"_bak to " + carry + L"; they stay in " +
                        desk + L"_bak",
                    L"Settings copied back in HKCU: " + desk + L"_bak to " + carry + L", then " + desk + L" and " +
                        desk + L"_bak deleted",
                    L"Install finished"};
    RunInstallScenario(s);
    SetMachineKeyDacl(carry, nullptr);
    RegRemoveTree(HKEY_LOCAL_MACHINE, carry);
    RegRemoveTree(HKEY_LOCAL_MACHINE, FAIL_INSTALL_KEY);
    EXPECT_EQ(std::wstring(L"Run outcome:1603 not installed (compatible upgrade): Quillon Remote Desk ") +
                  PACKAGE_DESK10.productCode + L" was removed, its settings are kept in HKLM\\" + desk +
                  L"_bak and HKCU\\" + carry + L"; the installer failed with code 1603; a run with an installable "
                  L"package installs it with those settings",
              OutcomeLine());
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, desk + L"_bak", L"Nick"));
    EXPECT_EQ(L"user", RegGetString(HKEY_CURRENT_USER, carry, L"Nick"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, desk + L"_bak"));
    RegRemoveTree(HKEY_LOCAL_MACHINE, desk + L"_bak");
    RegRemoveTree(HKEY_CURRENT_USER, carry);
}

// --- waiting for another installation or another checker -------------------------

// A program started without waiting for it.
class CStarted {
public:
    CStarted(const std::wstring& commandLine, const std::wstring& folder)
    {
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        std::wstring buffer = commandLine;
        buffer.push_back(L'\0');
        m_started = ::CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr,
                                     folder.empty() ? nullptr : folder.c_str(), &si, &m_pi) != FALSE;
    }
    ~CStarted()
    {
        if (m_started) {
            if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
                ::TerminateProcess(m_pi.hProcess, 1);
            }
            ::CloseHandle(m_pi.hThread);
            ::CloseHandle(m_pi.hProcess);
        }
    }
    bool Started() const { return m_started; }
    bool Running() const { return m_started && ::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT; }
    // The exit code, or ~0u when it did not end within five minutes.
    DWORD Wait() const
    {
        DWORD code = ~0u;
        if (m_started && ::WaitForSingleObject(m_pi.hProcess, 300000) == WAIT_OBJECT_0) {
            ::GetExitCodeProcess(m_pi.hProcess, &code);
        }
        return code;
    }

private:
    PROCESS_INFORMATION m_pi = {};
    bool m_started = false;
};

// Creates the file that lets a fixture go on when the scope ends, also after a
// failed assertion, so that nothing is left waiting for it.
class CReleaseOnExit {
public:
    explicit CReleaseOnExit(const std::wstring& file) : m_file(file) {}
    ~CReleaseOnExit() { WriteFileBytes(m_file, ""); }

private:
    std::wstring m_file;
};

CStarted* StartOldscan(const std::wstring& folder, const std::wstring& arguments)
{
    const std::wstring program = folder + L"\\Oldscan.exe";
    ::CopyFileW(BinPath(L"Oldscan.exe").c_str(), program.c_str(), FALSE);
    return new CStarted(L"\"" + program + L"\" " + arguments, folder);
}

// Polls for a condition that another process brings about (at most 2 minutes).
bool Eventually(const std::function<bool()>& condition)
{
    for (int pass = 0; pass < 1200; ++pass) {
        if (condition()) {
            return true;
        }
        ::Sleep(100);
    }
    return condition();
}

bool Logged(const std::wstring& prefix)
{
    return !LinesStartingWith(prefix).empty();
}

// The Windows Installer edition in place and the package folder made; false
// when that failed.
bool PrepareWindowsInstallerEdition()
{
    PrepareInstallScenario(WindowsInstallerEdition());
    return !::testing::Test::HasFatalFailure();
}

// MutexHolder.exe holding a named mutex until its release file appears; the
// file is made when the scope ends, also after a failed assertion.
class CHeldMutex {
public:
    CHeldMutex(const std::wstring& mutexName, const std::wstring& tag)
        : m_held(TempFolder() + L"\\" + tag + L"-held"),
          m_release(TempFolder() + L"\\" + tag + L"-release"),
          m_releaseAtTheEnd(m_release),
          m_holder(L"\"" + BinPath(L"MutexHolder.exe") + L"\" \"" + mutexName + L"\" \"" + m_held + L"\" \"" +
                       m_release + L"\"",
                   L"")
    {
    }
    // Whether the holder has taken the mutex.
    bool Taken() const
    {
        const std::wstring held = m_held;
        return Eventually([held] { return FileExists(held); });
    }
    bool Running() const { return m_holder.Running(); }
    bool Release() const { return WriteFileBytes(m_release, ""); }
    DWORD Wait() const { return m_holder.Wait(); }

private:
    std::wstring m_held;
    std::wstring m_release;
    CReleaseOnExit m_releaseAtTheEnd;  // destroyed after the holder, which is ended first if still running
    CStarted m_holder;
};

TEST(InstallerServiceBusy, NothingIsRemovedWhileAnotherInstallationRunsThenTheUpgradeCompletes)
{
    ASSERT_TRUE(PrepareWindowsInstallerEdition());
    const CHeldMutex holder(L"Global\\_MSIExecute", L"msiexecute");
    ASSERT_TRUE(holder.Taken());

    std::unique_ptr<CStarted> checker(StartOldscan(ScenarioPackageFolder(), L"-S"));
    ASSERT_TRUE(Eventually([] { return Logged(L"Another installation is running (Global\\_MSIExecute is held)"); }))
        << Describe(Log());
    // It waits: nothing copied aside, nothing removed, the edition as it was.
    EXPECT_TRUE(checker->Running());
    EXPECT_FALSE(Logged(L"Settings copied aside"));
    EXPECT_FALSE(Logged(L"RunUninstall start"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY) + L"_bak"));
    EXPECT_EQ(PACKAGE_STREAMER20.productCode,
              RegGetString(HKEY_LOCAL_MACHINE, L"Software\\Quillon Test\\setup.msi\\streamer20", L"ProductCode"));

    ASSERT_TRUE(holder.Release());
    EXPECT_EQ(0u, holder.Wait());
    EXPECT_EQ(0u, checker->Wait());
    const std::vector<std::wstring> lines = Log();
    EXPECT_TRUE(Logged(L"Another installation has ended after ")) << Describe(lines);
    EXPECT_EQ(0u, OutcomeLine().find(L"Run outcome:0 installed (major upgrade")) << Describe(lines);
    ExpectSettings();
}

TEST(InstallerServiceBusy, ThePlanNamesABusyServiceWithoutWaiting)
{
    ASSERT_TRUE(PrepareWindowsInstallerEdition());
    const CHeldMutex holder(L"Global\\_MSIExecute", L"msiexecute");
    ASSERT_TRUE(holder.Taken());
    // It ends while the mutex is still held: the plan does not wait.
    EXPECT_EQ(0u, RunOldscanIn(ScenarioPackageFolder(), L"-P -S"));
    EXPECT_TRUE(holder.Running());
    EXPECT_TRUE(Logged(L"Plan: would wait for Global\\_MSIExecute, which another process holds now"))
        << Describe(Log());
    EXPECT_FALSE(Logged(L"Another installation is running"));
    ASSERT_TRUE(holder.Release());
    EXPECT_EQ(0u, holder.Wait());
}

TEST(SecondChecker, ThePlanSaysThatAnotherRunsAndDoesNotWait)
{
    ASSERT_TRUE(PrepareWindowsInstallerEdition());
    const CHeldMutex holder(L"Global\\Quillon Oldscan checker", L"checker");
    ASSERT_TRUE(holder.Taken());
    EXPECT_EQ(0u, RunOldscanIn(ScenarioPackageFolder(), L"-P -S"));
    EXPECT_TRUE(holder.Running());
    const std::vector<std::wstring> lines = Log();
    ASSERT_FALSE(lines.empty());
    // After the header, the plan's first line and setup.ini's.
    EXPECT_EQ(L"Plan: would wait for Global\\Quillon Oldscan checker, which another process holds now", lines.at(3))
        << Describe(lines);
    EXPECT_EQ(0u, OutcomeLine().find(L"Run outcome:0 plan: a real run would install (major upgrade")) << Describe(lines);
    ASSERT_TRUE(holder.Release());
    EXPECT_EQ(0u, holder.Wait());
}

// Two checkers in the same package folder: the second starts while the first
// waits for the child its uninstaller handed the removal to. The second waits
// and touches none of the first one's files, then runs and finds the package
// installed.
TEST(SecondChecker, WaitsForTheFirstAndTouchesNothingOfItsWork)
{
    const std::string responseFile = "[" + ToUtf8(STREAMER->productCode) + "-DlgOrder]\r\nDlg0=" +
                                     ToUtf8(STREAMER->productCode) + "-SdWelcome-0\r\nCount=1\r\n";
    const std::wstring release = TempFolder() + L"\\worker-release";
    InstallScenario s;
    s.arrange = [release] {
        const std::wstring key = QuillonPath(STREAMER_KEY);
        RegSetString(HKEY_LOCAL_MACHINE, key, L"PRODUCTID", EDITION_CODE);
        RegSetString(HKEY_LOCAL_MACHINE, key, L"UPGRADEID", PACKAGE_STREAMER30.upgradeCode);
        RegSetString(HKEY_LOCAL_MACHINE, key, L"Version", L"2.5.0.0");
        PutSettings();
        RegSetString(HKEY_LOCAL_MACHINE, EditionEntry(), L"UninstallString",
                     L"\"" + BinPath(L"IsUninstaller.exe") + L"\" \"/trace=" + EditionTrace() + L"\" \"/entry=" +
                         EditionEntry() + L"\" /code=" + EDITION_CODE + L" /child=0 \"/release=" + release + L"\"");
    };
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.responseFile = responseFile;
    s.arguments = L"-S";
    s.refuseConsoleToken = true;
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::wstring folder = ScenarioPackageFolder();
    const CReleaseOnExit releaseAtTheEnd(release);

    std::unique_ptr<CStarted> first(StartOldscan(folder, L"-S"));
    ASSERT_TRUE(Eventually([] { return ReadFileBytes(EditionTrace()).find("worker-pid=") != std::string::npos; }))
        << Describe(Log());
    const std::string rewritten = ReadFileBytes(folder + L"\\uninst.iss");
    ASSERT_NE(std::string::npos, rewritten.find(ToUtf8(EDITION_CODE))) << "the first one's copy for the uninstaller";

    // Its own copy of the program: the first one's file is in use.
    const std::wstring secondProgram = folder + L"\\Oldscan2.exe";
    ASSERT_TRUE(::CopyFileW(BinPath(L"Oldscan.exe").c_str(), secondProgram.c_str(), FALSE));
    CStarted second(L"\"" + secondProgram + L"\" -S", folder);
    ASSERT_TRUE(Eventually([] { return Logged(L"Another Oldscan is running (Global\\Quillon Oldscan checker is "
                                              L"held)"); }))
        << Describe(Log());
    EXPECT_TRUE(second.Running());
    EXPECT_EQ(rewritten, ReadFileBytes(folder + L"\\uninst.iss"));
    EXPECT_EQ(responseFile, ReadFileBytes(folder + L"\\uninst.bak"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY) + L"_bak"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, QuillonPath(STREAMER_KEY) + L"_bak"));
    EXPECT_EQ(1u, LinesStartingWith(L"update status:").size()) << "the second one has read nothing yet";

    ASSERT_TRUE(WriteFileBytes(release, ""));
    EXPECT_EQ(0u, first->Wait());
    EXPECT_EQ(0u, second.Wait());
    const std::vector<std::wstring> outcomes = LinesStartingWith(L"Run outcome:");
    ASSERT_EQ(2u, outcomes.size()) << Describe(Log());
    EXPECT_EQ(std::wstring(L"Run outcome:0 installed (major upgrade, replacing ") + STREAMER_KEY + L" " + EDITION_CODE +
                  L")",
              outcomes[0]);
    EXPECT_EQ(0u, outcomes[1].find(L"Run outcome:0 installed (minor upgrade")) << ToUtf8(outcomes[1]);
    EXPECT_TRUE(Logged(L"Another Oldscan has ended after "));
    EXPECT_EQ(responseFile, ReadFileBytes(folder + L"\\uninst.iss"));
    EXPECT_FALSE(FileExists(folder + L"\\uninst.bak"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, EditionEntry()));
    ExpectSettings();
    EXPECT_EQ(PACKAGE_STREAMER30.productCode,
              RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"PRODUCTID"));
}

}  // namespace
}  // namespace test
}  // namespace oldscan
