// The checks before the first change, end to end with the release program:
// a package that cannot be installed removes nothing, a busy installer
// service is waited for, one checker runs at a time, and after a removal an
// install that still fails leaves the settings where the next run finds them.
#include <gtest/gtest.h>

#include <functional>

#include "InstallScenario.h"
#include "Scenario.h"
#include "TestSupport.h"
#include "UninstallFixture.h"

namespace oldscan {
namespace test {
namespace {


// The settings where the next run finds them: in the product key, no copy aside.
void ExpectSettings()
{
    ExpectUserSettingsIn(STREAMER_KEY);
    ExpectNoSettingsCopies(STREAMER_KEY);
}

std::vector<std::wstring> Log()
{
    return ReadLogMessages(OldscanLogPath());
}

std::vector<std::wstring> LinesStartingWith(const std::wstring& prefix)
{
    return MessagesStartingWith(Log(), prefix);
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
    const std::wstring outcome = OutcomeLine(Log());
    EXPECT_EQ(0u, outcome.find(lead)) << ToUtf8(outcome);
    EXPECT_NE(std::wstring::npos, outcome.find(L", nothing removed; the installer failed with code "))
        << ToUtf8(outcome);
    EXPECT_EQ(1u, LinesStartingWith(L"Package " + package + L" cannot be installed: " + broken.reason).size())
        << DescribeLines(Log());
    EXPECT_EQ(1u, LinesStartingWith(L"Nothing is removed: the package cannot be installed").size());
    EXPECT_TRUE(LinesStartingWith(L"RunUninstall start").empty()) << DescribeLines(Log());
    EXPECT_TRUE(LinesStartingWith(L"Settings copied aside").empty());
    EXPECT_TRUE(LinesStartingWith(L"Installer command line:").size() == 1) << "msiexec is started to report it";
}

InstallScenario WindowsInstallerEdition()
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_STREAMER20};
    s.arrange = [] { PutUserSettings(STREAMER_KEY); };
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S";
    return s;
}

// An installed edition the package would replace: the scenario that arranges
// it and says what must stay, the run's kind as the outcome names it, and
// what else must hold after each run.
struct StoppedEdition {
    std::string name;
    InstallScenario scenario;
    std::wstring kind;
    std::function<void()> after;
};

// Each broken package in turn, in the same prefix: the run stops before any
// change and the edition stays as it was.
void StopsForEveryBrokenPackage(const StoppedEdition& edition)
{
    for (const BrokenPackage& broken : BrokenPackages()) {
        SCOPED_TRACE(edition.name + ", " + broken.name);
        PrepareInstallScenario(edition.scenario);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        broken.make(ScenarioPackageFolder() + L"\\setup.msi");
        RunPreparedScenario(edition.scenario);
        ExpectStoppedBeforeAnyChange(broken, edition.kind);
        if (edition.after) {
            edition.after();
        }
    }
}

StoppedEdition WindowsInstallerEditionLeftInstalled()
{
    StoppedEdition e{"Windows Installer edition", WindowsInstallerEdition(), L"major upgrade", nullptr};
    e.scenario.installedAfter = {&PACKAGE_STREAMER20};
    e.scenario.absentAfter = {STREAMER};
    e.scenario.verify = [] {
        ExpectSettings();
        EXPECT_EQ(PACKAGE_STREAMER20.productCode,
                  RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"PRODUCTID"));
    };
    return e;
}

// An InstallShield edition: its uninstaller (the fixture) is never started,
// the response file is not set aside or rewritten; with the console token
// refused (the regular uninstaller) and given (the forced removal).

StoppedEdition InstallShieldEditionLeftInstalled(bool refuse)
{
    const std::string responseFile = ResponseFileFor(ToUtf8(STREAMER->productCode));
    StoppedEdition e;
    e.name = refuse ? "uninstaller" : "forced removal";
    e.kind = L"major upgrade";
    InstallScenario& s = e.scenario;
    s.arrange = [] {
        ::DeleteFileW(StreamerEditionTrace().c_str());
        ASSERT_FALSE(PutInstallShieldEdition(STREAMER_KEY, STREAMER_EDITION_CODE, StreamerEditionTrace()).empty());
        PutUserSettings(STREAMER_KEY);
    };
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.responseFile = responseFile;
    s.arguments = L"-S";
    s.refuseConsoleToken = refuse;
    s.absentAfter = {STREAMER};
    s.verify = [responseFile] {
        ExpectSettings();
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(STREAMER_EDITION_CODE)));
        EXPECT_FALSE(FileExists(StreamerEditionTrace())) << "the uninstaller ran";
        EXPECT_EQ(responseFile, ReadFileBytes(ScenarioPackageFolder() + L"\\uninst.iss"));
        EXPECT_FALSE(FileExists(ScenarioPackageFolder() + L"\\uninst.bak"));
    };
    e.after = [] { EXPECT_TRUE(LinesStartingWith(L"ForceUninstall").empty()) << DescribeLines(Log()); };
    return e;
}

// A compatible edition whose settings would go on into the streamer's key
// (its REGBACKTO): it stays installed, its settings stay in its own key and
// nothing is copied into the other one.
StoppedEdition CompatibleEditionLeftInstalled()
{
    static const wchar_t DESK_KEY[] = L"Quillon Remote Desk";
    StoppedEdition e;
    e.name = "compatible edition";
    e.kind = L"compatible upgrade";
    InstallScenario& s = e.scenario;
    s.installedBefore = {&PACKAGE_DESK10};
    s.arrange = [] { PutUserSettings(DESK_KEY); };
    s.package = STREAMER;
    s.regKeyPaths = {DESK_KEY};
    s.compatibles = {{&PACKAGE_DESK10, STREAMER_KEY, 0}};
    s.arguments = L"-S";
    s.installedAfter = {&PACKAGE_DESK10};
    s.absentAfter = {STREAMER};
    s.verify = [] {
        ExpectUserSettingsIn(DESK_KEY);
        EXPECT_EQ(PACKAGE_DESK10.productCode, RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(DESK_KEY), L"PRODUCTID"));
        for (const std::wstring& other : {QuillonPath(STREAMER_KEY), QuillonPath(DESK_KEY) + L"_bak"}) {
            EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, other)) << ToUtf8(other);
            EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, other)) << ToUtf8(other);
        }
    };
    return e;
}

// The two other paths that replace what is installed: an older build of the
// package's own product (reinstalled in place) and another product.
StoppedEdition ProductLeftInstalled(const TestPackage* installed, const wchar_t* regKeyPath, const wchar_t* kind)
{
    StoppedEdition e;
    e.name = ToUtf8(kind);
    e.kind = kind;
    InstallScenario& s = e.scenario;
    s.installedBefore = {installed};
    s.package = STREAMER;
    s.regKeyPaths = {regKeyPath};
    s.arguments = L"-S";
    s.installedAfter = {installed};
    s.absentAfter = {STREAMER};
    return e;
}

TEST(PackageStop, BrokenPackageLeavesTheWindowsInstallerEditionInstalled)
{
    StopsForEveryBrokenPackage(WindowsInstallerEditionLeftInstalled());
}

TEST(PackageStop, InstallShieldEditionKeepsItsResponseFileAndIsNotRemoved)
{
    for (const bool refuse : {true, false}) {
        StopsForEveryBrokenPackage(InstallShieldEditionLeftInstalled(refuse));
    }
}

TEST(PackageStop, CompatibleEditionKeepsItsSettingsInItsOwnKeyAndIsNotRemoved)
{
    StopsForEveryBrokenPackage(CompatibleEditionLeftInstalled());
}

TEST(PackageStop, MinorUpgradeAndAnotherProductAreLeftInstalled)
{
    StopsForEveryBrokenPackage(ProductLeftInstalled(&PACKAGE_STREAMER29, STREAMER_KEY, L"minor upgrade"));
    StopsForEveryBrokenPackage(
        ProductLeftInstalled(&PACKAGE_LITE10, L"Quillon Streamer Lite", L"install over a different product"));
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
        const std::wstring outcome = OutcomeLine(Log());
        const std::wstring lead = L"Run outcome:" + std::to_wstring(broken.code) + L" not installed (new install): " +
                                  L"the package " + ScenarioPackageFolder() + L"\\setup.msi cannot be installed: " +
                                  broken.reason;
        EXPECT_EQ(0u, outcome.find(lead))
            << ToUtf8(outcome);
        EXPECT_EQ(1u, LinesStartingWith(L"RunSetup start").size());
        EXPECT_TRUE(LinesStartingWith(L"Nothing is removed").empty());
    }
}

// --- an install that fails after the removal ------------------------------------

TEST(FailedInstall, TheSecondRunInstallsWithTheSettingsTheFirstKept)
{
    InstallScenario s = WindowsInstallerEdition();
    s.arrange = [] {
        PutUserSettings(STREAMER_KEY);
        // The package's launch condition fails the install: after the checks.
        RegSetString(HKEY_LOCAL_MACHINE, PACKAGE_TEST_KEY, L"FailInstall", L"1");
    };
    s.absentAfter = {&PACKAGE_STREAMER20, STREAMER};
    s.logInOrder = {L"RunUninstall start", L"RunUnInstall success", L"RunSetup start", L"Install finished"};
    RunInstallScenario(s);
    EXPECT_EQ(std::wstring(L"Run outcome:1603 not installed (major upgrade): ") + STREAMER_KEY + L" " +
                  PACKAGE_STREAMER20.productCode + L" was removed, its settings are kept in HKLM and HKCU\\" +
                  QuillonPath(STREAMER_KEY) + L"; the installer failed with code 1603 (its log: " + TempFolder() +
                  L"\\Oldscan.log.txt); a run with an installable "
                  L"package installs it with those settings",
              OutcomeLine(Log()));
    ExpectSettings();

    // The cause goes away; the same package folder, run again.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, PACKAGE_TEST_KEY, L"FailInstall", L""));
    RegRemoveTree(HKEY_LOCAL_MACHINE, PACKAGE_TEST_KEY);
    ::DeleteFileW(OldscanLogPath().c_str());
    EXPECT_EQ(0u, RunOldscanIn(ScenarioPackageFolder(), L"-S"));
    EXPECT_EQ(0u, OutcomeLine(Log()).find(L"Run outcome:0 installed (major upgrade")) << DescribeLines(Log());
    EXPECT_EQ(PACKAGE_STREAMER30.productCode,
              TraceOf(PACKAGE_STREAMER30, L"ProductCode"));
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
        RegSetString(HKEY_LOCAL_MACHINE, PACKAGE_TEST_KEY, L"FailInstall", L"1");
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
    RegRemoveTree(HKEY_LOCAL_MACHINE, PACKAGE_TEST_KEY);
    EXPECT_EQ(std::wstring(L"Run outcome:1603 not installed (compatible upgrade): Quillon Remote Desk ") +
                  PACKAGE_DESK10.productCode + L" was removed, its settings are kept in HKLM\\" + desk +
                  L"_bak and HKCU\\" + carry + L"; the installer failed with code 1603 (its log: " + TempFolder() +
                  L"\\Oldscan.log.txt); a run with an installable package installs it with those settings",
              OutcomeLine(Log()));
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
        << DescribeLines(Log());
    // It waits: nothing copied aside, nothing removed, the edition as it was.
    EXPECT_TRUE(checker->Running());
    EXPECT_FALSE(Logged(L"Settings copied aside"));
    EXPECT_FALSE(Logged(L"RunUninstall start"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY) + L"_bak"));
    EXPECT_EQ(PACKAGE_STREAMER20.productCode,
              TraceOf(PACKAGE_STREAMER20, L"ProductCode"));

    ASSERT_TRUE(holder.Release());
    EXPECT_EQ(0u, holder.Wait());
    EXPECT_EQ(0u, checker->Wait());
    const std::vector<std::wstring> lines = Log();
    EXPECT_TRUE(Logged(L"Another installation has ended after ")) << DescribeLines(lines);
    EXPECT_EQ(0u, OutcomeLine(Log()).find(L"Run outcome:0 installed (major upgrade")) << DescribeLines(lines);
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
        << DescribeLines(Log());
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
        << DescribeLines(lines);
    EXPECT_EQ(0u, OutcomeLine(lines).find(L"Run outcome:0 plan: a real run would install (major upgrade"))
        << DescribeLines(lines);
    ASSERT_TRUE(holder.Release());
    EXPECT_EQ(0u, holder.Wait());
}

// Two checkers in the same package folder: the second starts while the first
// waits for the child its uninstaller handed the removal to. The second waits
// and touches none of the first one's files, then runs and finds the package
// installed.
TEST(SecondChecker, WaitsForTheFirstAndTouchesNothingOfItsWork)
{
    const std::string responseFile = ResponseFileFor(ToUtf8(STREAMER->productCode));
    const std::wstring release = TempFolder() + L"\\worker-release";
    InstallScenario s;
    s.arrange = [release] {
        ASSERT_FALSE(PutInstallShieldEdition(STREAMER_KEY, STREAMER_EDITION_CODE, StreamerEditionTrace(),
                                             L"/child=0 \"/release=" + release + L"\"")
                         .empty());
        PutUserSettings(STREAMER_KEY);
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
    ASSERT_TRUE(Eventually([] {
        return ReadFileBytes(StreamerEditionTrace()).find("worker-pid=") != std::string::npos;
    }))
        << DescribeLines(Log());
    const std::string rewritten = ReadFileBytes(folder + L"\\uninst.iss");
    ASSERT_NE(std::string::npos, rewritten.find(ToUtf8(STREAMER_EDITION_CODE)))
        << "the first one's copy for the uninstaller";

    // Its own copy of the program: the first one's file is in use.
    const std::wstring secondProgram = folder + L"\\Oldscan2.exe";
    ASSERT_TRUE(::CopyFileW(BinPath(L"Oldscan.exe").c_str(), secondProgram.c_str(), FALSE));
    CStarted second(L"\"" + secondProgram + L"\" -S", folder);
    ASSERT_TRUE(Eventually([] { return Logged(L"Another Oldscan is running (Global\\Quillon Oldscan checker is "
                                              L"held)"); }))
        << DescribeLines(Log());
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
    ASSERT_EQ(2u, outcomes.size()) << DescribeLines(Log());
    EXPECT_EQ(std::wstring(L"Run outcome:0 installed (major upgrade, replacing ") + STREAMER_KEY + L" " +
                  STREAMER_EDITION_CODE + L")",
              outcomes[0]);
    EXPECT_EQ(0u, outcomes[1].find(L"Run outcome:0 installed (minor upgrade")) << ToUtf8(outcomes[1]);
    EXPECT_TRUE(Logged(L"Another Oldscan has ended after "));
    EXPECT_EQ(responseFile, ReadFileBytes(folder + L"\\uninst.iss"));
    EXPECT_FALSE(FileExists(folder + L"\\uninst.bak"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(STREAMER_EDITION_CODE)));
    ExpectSettings();
    EXPECT_EQ(PACKAGE_STREAMER30.productCode,
              RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"PRODUCTID"));
}

}  // namespace
}  // namespace test
}  // namespace oldscan
