// Runs nobody watches, end to end with the release program: a deployment tool
// starts it silently as the system account (TEMP=TMP=C:\windows\temp stands in
// for that) on a window station no user sees (tests/fixtures/hidden-station:
// a station and desktop of the launcher's own, without WSF_VISIBLE, as a
// service's). Such a run never waits for a dialog, never restarts the machine,
// keeps every installer log and never replaces the product with a package
// that is not the one setup.ini describes. A fresh prefix per case.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "InstallScenario.h"
#include "Scenario.h"
#include "TestSupport.h"
#include "UninstallFixture.h"

namespace oldscan {
namespace test {
namespace {


std::wstring SystemLogPath()
{
    return std::wstring(SYSTEM_LOG_FOLDER) + L"\\Oldscan.log";
}

bool Has(const std::vector<std::wstring>& lines, const std::wstring& line)
{
    for (const std::wstring& candidate : lines) {
        if (candidate == line) {
            return true;
        }
    }
    return false;
}

bool HasStartingWith(const std::vector<std::wstring>& lines, const std::wstring& prefix)
{
    for (const std::wstring& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

std::wstring LastLine(const std::vector<std::wstring>& lines)
{
    return lines.empty() ? std::wstring() : lines.back();
}

// The run as a deployment tool makes it: the system account's temporary
// folder, a window station nobody sees. The launcher's exit code: the
// checker's, or 259 when it waited for something that never came (the
// launcher ends it after 120 s).
DWORD RunUnattended(const std::wstring& packageFolder, const std::wstring& arguments)
{
    const std::wstring program = packageFolder + L"\\Oldscan.exe";
    if (!::CopyFileW(BinPath(L"Oldscan.exe").c_str(), program.c_str(), FALSE)) {
        return ~0u;
    }
    ::DeleteFileW(SystemLogPath().c_str());
    wchar_t temp[MAX_PATH] = {};
    wchar_t tmp[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
    ::GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
    ::SetEnvironmentVariableW(L"TEMP", SYSTEM_TEMP);
    ::SetEnvironmentVariableW(L"TMP", SYSTEM_TEMP);
    const DWORD exitCode = RunAndWait(L"\"" + BinPath(L"HiddenStation.exe") + L"\" \"" + program + L"\" " + arguments,
                                      packageFolder, 300000);
    ::SetEnvironmentVariableW(L"TEMP", temp);
    ::SetEnvironmentVariableW(L"TMP", tmp);
    return exitCode;
}

// --- no dialog where nobody can see it ------------------------------------------

// The launcher's station is what the tests take it for.
TEST(Unattended, TheLaunchersStationIsNotVisible)
{
    const std::wstring report = MakeScratchFolder(L"station") + L"\\report.txt";
    ASSERT_EQ(0u, RunAndWait(L"\"" + BinPath(L"HiddenStation.exe") + L"\" \"" + BinPath(L"HiddenStation.exe") +
                             L"\" --report " + report));
    EXPECT_EQ(0u, ReadFileBytes(report).find("flags=0 known=1")) << ReadFileBytes(report);
}

struct HiddenDialogCase {
    InstallScenario scenario;
    std::string setupIni;       // replaces the scenario's when not empty
    std::wstring notShown;      // the dialog's line
    std::wstring outcomeStart;  // the outcome line begins so
    std::vector<const TestPackage*> installedAfter;
    std::vector<const TestPackage*> absentAfter;
};

void RunHiddenDialogCase(const HiddenDialogCase& c)
{
    PrepareInstallScenario(c.scenario);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (!c.setupIni.empty()) {
        ASSERT_TRUE(WriteTextFile(ScenarioPackageFolder() + L"\\setup.ini", c.setupIni));
    }
    // A dialog on the user's desktop would be answered and counted here.
    CDialogAnswerer answerer;
    EXPECT_EQ(0u, RunUnattended(ScenarioPackageFolder(), c.scenario.arguments)) << "the run waited for an answer";
    EXPECT_EQ(0, answerer.AnsweredCount());
    const std::vector<std::wstring> log = ReadLogMessages(SystemLogPath());
    EXPECT_TRUE(Has(log, c.notShown)) << DescribeLines(log);
    EXPECT_TRUE(HasStartingWith(log, L"No user can see this program's windows: its window station is not visible "
                                     L"(window station flags 0x0, session "))
        << DescribeLines(log);
    EXPECT_EQ(0u, LastLine(log).find(c.outcomeStart)) << DescribeLines(log);
    for (const TestPackage* p : c.installedAfter) {
        EXPECT_TRUE(PackageInstalled(*p)) << ToUtf8(p->variant);
    }
    for (const TestPackage* p : c.absentAfter) {
        EXPECT_FALSE(PackageInstalled(*p)) << ToUtf8(p->variant);
    }
}

TEST(Unattended, ANewerVersionInstalledEndsWithItsOutcomeAndNoDialog)
{
    HiddenDialogCase c;
    c.scenario.installedBefore = {&PACKAGE_STREAMER31};
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {STREAMER_KEY};
    c.scenario.arguments = L"-S";
    c.notShown = L"Dialog 121 (a newer version is installed) not shown: no user can see it; taken as OK";
    c.outcomeStart = L"Run outcome:1638 stopped at dialog 121: a newer version is installed";
    c.installedAfter = {&PACKAGE_STREAMER31};
    c.absentAfter = {STREAMER};
    RunHiddenDialogCase(c);
}

TEST(Unattended, AnUnreadableSetupIniEndsWithItsOutcomeAndNoDialog)
{
    HiddenDialogCase c;
    c.scenario.package = STREAMER;
    c.scenario.arguments = L"-S";
    c.setupIni = "[OLDSCAN]\r\nZUPNAME=QNST00\r\n";
    c.notShown = L"Dialog 109 (the package codes cannot be read) not shown: no user can see it; taken as OK";
    c.outcomeStart = L"Run outcome:1620 stopped at dialog 109: setup.ini lacks the package codes";
    c.absentAfter = {STREAMER};
    RunHiddenDialogCase(c);
}

// Not silent, yet nobody can answer: the question is taken as refused.
TEST(Unattended, AQuestionNobodyCanAnswerIsTakenAsCancelled)
{
    HiddenDialogCase c;
    c.scenario.installedBefore = {&PACKAGE_LITE10};
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {PACKAGE_LITE10.regPath};
    c.notShown = L"Dialog 102 (another version installed) not shown: no user can see it; taken as Cancel";
    c.outcomeStart = L"Run outcome:1602 stopped at dialog 102 (another version installed): not agreed";
    c.installedAfter = {&PACKAGE_LITE10};
    c.absentAfter = {STREAMER};
    RunHiddenDialogCase(c);
}

// --- the programs the run starts, where nobody can see them ----------------------

// Not silent, yet nobody can see the run: every program it starts gets its
// quiet form, for a window of msiexec's or an uninstaller's would wait there
// for a click nobody can give.
struct QuietProgramsCase {
    const char* name;
    InstallScenario scenario;
    std::vector<std::wstring> lines;  // each in the log
    std::wstring outcomeStart;
    std::function<void()> verify;
};

const wchar_t QUIET_PROGRAMS_LINE[] =
    L"No user can see this run (its window station is not visible): the programs it starts run quietly, as with -S";

std::wstring RemovalLogOf(const std::wstring& folder, const std::wstring& installLogName, const TestPackage& removed)
{
    const size_t dot = installLogName.find(L'.');
    return folder + L"\\" + installLogName.substr(0, dot) + L"." + removed.productCode + installLogName.substr(dot);
}

// The quiet Windows Installer removal of a system-account run, as it is logged.
std::wstring QuietRemovalLine(const TestPackage& removed)
{
    return L"Uninstall command line:MsiExec.exe /X" + std::wstring(removed.productCode) + L" /norestart /qn /l*v \"" +
           RemovalLogOf(SYSTEM_LOG_FOLDER, L"Oldscan.log.txt", removed) + L"\"";
}

// The install's command line, as the run logged it.
std::wstring InstallCommandLine(const std::vector<std::wstring>& log)
{
    const std::wstring lead = L"Installer command line:";
    for (const std::wstring& line : log) {
        if (line.compare(0, lead.size(), lead) == 0) {
            return line.substr(lead.size());
        }
    }
    return std::wstring();
}

QuietProgramsCase QuietCase(const char* name)
{
    QuietProgramsCase c;
    c.name = name;
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {STREAMER_KEY};
    c.outcomeStart = L"Run outcome:0 installed";
    return c;
}

void RunQuietProgramsCase(const QuietProgramsCase& c)
{
    SCOPED_TRACE(c.name);
    PrepareInstallScenario(c.scenario);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    CDialogAnswerer answerer;
    EXPECT_EQ(0u, RunUnattended(ScenarioPackageFolder(), c.scenario.arguments)) << "the run waited for a click";
    EXPECT_EQ(0, answerer.AnsweredCount());
    const std::vector<std::wstring> log = ReadLogMessages(SystemLogPath());
    EXPECT_EQ(1, std::count(log.begin(), log.end(), std::wstring(QUIET_PROGRAMS_LINE))) << DescribeLines(log);
    for (const std::wstring& line : c.lines) {
        EXPECT_TRUE(Has(log, line)) << ToUtf8(line) << "\n" << DescribeLines(log);
    }
    EXPECT_EQ(0u, LastLine(log).find(c.outcomeStart)) << DescribeLines(log);
    EXPECT_TRUE(PackageInstalled(*STREAMER));
    EXPECT_NE(std::wstring::npos, InstallCommandLine(log).find(L" /qn ")) << DescribeLines(log);
    EXPECT_EQ(L"2", TraceOf(*STREAMER, L"UILevel")) << "msiexec without /qn";
    if (c.verify) {
        c.verify();
    }
}

// The edition's uninstaller ran with the silent switch and took its entry with it.
void ExpectRemovedSilently(const std::wstring& uninstallerTrace, const std::wstring& editionCode)
{
    const std::string trace = ReadFileBytes(uninstallerTrace);
    EXPECT_NE(std::string::npos, trace.find("silent=1")) << trace;
    EXPECT_NE(std::string::npos, trace.find("entry-removed=1")) << trace;
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(editionCode)));
}

TEST(UnattendedQuietPrograms, ANewInstallRunsMsiexecQuietly)
{
    RunQuietProgramsCase(QuietCase("a new install"));
}

TEST(UnattendedQuietPrograms, AMajorUpgradeRemovesAndInstallsQuietly)
{
    QuietProgramsCase c = QuietCase("a major upgrade over a Windows Installer product");
    c.scenario.installedBefore = {&PACKAGE_STREAMER20};
    c.lines = {QuietRemovalLine(PACKAGE_STREAMER20)};
    c.verify = [] { EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER20)); };
    RunQuietProgramsCase(c);
}

// Without the console user's token: the edition's uninstaller gets the
// silent switch and the response file naming its own code.
TEST(UnattendedQuietPrograms, AnInstallShieldEditionIsRemovedWithItsResponseFile)
{
    QuietProgramsCase c = QuietCase("a major upgrade over an InstallShield edition");
    c.scenario.arrange = [] {
        ASSERT_FALSE(PutInstallShieldEdition(STREAMER_KEY, STREAMER_EDITION_CODE, StreamerEditionTrace()).empty());
    };
    c.scenario.responseFile = ResponseFileFor(ToUtf8(STREAMER->productCode));
    c.scenario.refuseConsoleToken = true;
    c.lines = {L"TransProductID Success"};
    c.verify = [] { ExpectRemovedSilently(StreamerEditionTrace(), STREAMER_EDITION_CODE); };
    RunQuietProgramsCase(c);
}

// The console user's token can be had over an InstallShield product: the
// install takes the special case of a silent run, with that user's environment.
TEST(UnattendedQuietPrograms, TheConsoleUsersTokenTakesTheSilentRunsSpecialCase)
{
    QuietProgramsCase c = QuietCase("an InstallShield product with the console user's token");
    c.scenario.arrange = [] {
        ASSERT_TRUE(PutProductCodes(STREAMER_PRODUCT_KEY, PACKAGE_STREAMER20.productCode,
                                    PACKAGE_STREAMER20.upgradeCode, L"2.0.0.0"));
    };
    c.lines = {L"RunSetup using special case", L"Force Install service"};
    RunQuietProgramsCase(c);
}

// A user agreed to replace another product (dialog 102) and the run was cut
// off before the removal; the deployment tool starts the package again where
// nobody can see it, without -S. The cut run's decision is taken up without
// asking, and the removal it had agreed to runs quietly.
// The record a run leaves that was cut off after the user agreed to replace
// the Lite product (`code`, of either installer kind) and before its removal.
void LeaveRecordOfAnAgreedReplacement(const std::wstring& code, DWORD msiInstaller)
{
    const TestPackage& lite = PACKAGE_LITE10;
    const std::wstring record = QuillonPath(lite.regPath) + L"_run";
    const std::vector<std::pair<const wchar_t*, std::wstring>> strings = {
        {L"RegPath", lite.regPath},   {L"ProductCode", code},           {L"UpgradeCode", lite.upgradeCode},
        {L"ZupName", lite.zupName},   {L"ZupProduct", lite.zupProduct}, {L"Version", lite.version},
        {L"UninstallCode", code},     {L"Package", STREAMER->productCode}};
    for (const auto& value : strings) {
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, record, value.first, value.second));
    }
    // Settings being copied aside, one product of status 1 (another product), not yet removed.
    const std::vector<std::pair<const wchar_t*, DWORD>> dwords = {
        {L"Phase", 1}, {L"MsiInstaller", msiInstaller}, {L"RunStatus", 1}, {L"Count", 1}, {L"Order", 0},
        {L"UpdateStat", 1}, {L"Removed", 0}};
    for (const auto& value : dwords) {
        ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, record, value.first, value.second));
    }
}

const wchar_t LITE_EDITION_CODE[] = L"{C54F1A38-92E6-4B07-8D1C-6E3B7F0A2150}";

std::wstring LiteEditionTrace()
{
    return TempFolder() + L"\\lite-edition-uninstaller.txt";
}

TEST(UnattendedQuietPrograms, AResumedReplacementRemovesTheOtherProductQuietly)
{
    QuietProgramsCase c = QuietCase("a cut replacement of another product taken up");
    c.scenario.installedBefore = {&PACKAGE_LITE10};
    c.scenario.regKeyPaths = {PACKAGE_LITE10.regPath};
    c.scenario.arrange = [] { LeaveRecordOfAnAgreedReplacement(PACKAGE_LITE10.productCode, 1); };
    c.lines = {L"The interrupted run is finished with its own decisions: update status:1, 1 products",
               QuietRemovalLine(PACKAGE_LITE10)};
    c.verify = [] { EXPECT_FALSE(PackageInstalled(PACKAGE_LITE10)); };
    RunQuietProgramsCase(c);
}

// The same over an InstallShield edition of the Lite product: its uninstaller
// gets the silent switch and the response file, not its own dialogs.
TEST(UnattendedQuietPrograms, AResumedReplacementRemovesAnInstallShieldEditionWithItsResponseFile)
{
    QuietProgramsCase c = QuietCase("a cut replacement of an InstallShield edition taken up");
    c.scenario.arrange = [] {
        const TestPackage& lite = PACKAGE_LITE10;
        ASSERT_TRUE(PutEditionIdentity(QuillonPath(lite.regPath), LITE_EDITION_CODE, lite.upgradeCode, lite.zupName,
                                       lite.zupProduct, lite.version));
        ASSERT_FALSE(RegisterInstallShieldEntry(LITE_EDITION_CODE, LiteEditionTrace(), L"").empty());
        LeaveRecordOfAnAgreedReplacement(LITE_EDITION_CODE, 0);
    };
    c.scenario.regKeyPaths = {PACKAGE_LITE10.regPath};
    c.scenario.responseFile = ResponseFileFor(ToUtf8(STREAMER->productCode));
    c.scenario.refuseConsoleToken = true;
    c.lines = {L"The interrupted run is finished with its own decisions: update status:1, 1 products",
               L"TransProductID Success"};
    c.verify = [] { ExpectRemovedSilently(LiteEditionTrace(), LITE_EDITION_CODE); };
    RunQuietProgramsCase(c);
}

// The streamer's package on a station nobody sees, nothing installed before; its log.
void RunStreamerPackageUnattended(const wchar_t* arguments, std::vector<std::wstring>* log)
{
    InstallScenario s;
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = arguments;
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(0u, RunUnattended(ScenarioPackageFolder(), s.arguments));
    *log = ReadLogMessages(SystemLogPath());
}

// The plan of such a run foresees it: the same line, msiexec's quiet form, nothing installed.
TEST(UnattendedQuietPrograms, ThePlanWritesTheSameLineAndTheQuietCommand)
{
    std::vector<std::wstring> log;
    ASSERT_NO_FATAL_FAILURE(RunStreamerPackageUnattended(L"-P", &log));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), std::wstring(QUIET_PROGRAMS_LINE))) << DescribeLines(log);
    const std::wstring lead = L"Plan: Installer command line:";
    bool quiet = false;
    for (const std::wstring& line : log) {
        quiet = quiet || (line.compare(0, lead.size(), lead) == 0 && line.find(L" /qn ") != std::wstring::npos);
    }
    EXPECT_TRUE(quiet) << DescribeLines(log);
    EXPECT_FALSE(PackageInstalled(*STREAMER)) << "a plan changes nothing";
}

// The same run with -S: the line is the unseen interactive run's alone.
TEST(UnattendedQuietPrograms, ASilentRunDoesNotSayItGoesQuiet)
{
    std::vector<std::wstring> log;
    ASSERT_NO_FATAL_FAILURE(RunStreamerPackageUnattended(L"-S", &log));
    EXPECT_FALSE(HasStartingWith(log, L"No user can see this run")) << DescribeLines(log);
    EXPECT_NE(std::wstring::npos, InstallCommandLine(log).find(L" /qn ")) << DescribeLines(log);
}

// --- removals: no restart, an exit code, a log of their own ----------------------


// Wine's msiexec answers 3010 for a removal that schedules a restart, and
// restarts nothing, with /norestart or without: that the checker never lets
// it restart shows in the command line it gives it.
TEST(UnattendedRemoval, ARemovalThatAsksForARestartEndsWith3010AndRestartsNothing)
{
    InstallScenario s;
    s.arrange = [] {
        RunAndWait(L"msiexec /i \"" + BinPath(L"streamer20-restart.msi") + L"\" /qn");
        ASSERT_TRUE(PackageInstalled(PACKAGE_STREAMER20)) << "fixture install of streamer20-restart";
    };
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S";
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    EXPECT_EQ(0u, RunUnattended(ScenarioPackageFolder(), s.arguments));

    const std::vector<std::wstring> log = ReadLogMessages(SystemLogPath());
    const std::wstring code = PACKAGE_STREAMER20.productCode;
    EXPECT_TRUE(Has(log, QuietRemovalLine(PACKAGE_STREAMER20))) << DescribeLines(log);
    EXPECT_TRUE(Has(log, L"Uninstaller exit code:3010")) << DescribeLines(log);
    EXPECT_TRUE(Has(log, L"The removal of " + code + L" needs a restart to finish; none is made")) << DescribeLines(log);
    EXPECT_TRUE(Has(log, L"Install finished")) << DescribeLines(log);
    EXPECT_EQ(0u, LastLine(log).find(L"Run outcome:3010 ")) << DescribeLines(log);
    EXPECT_NE(std::wstring::npos, LastLine(log).find(L"a restart is needed to finish removing")) << DescribeLines(log);
    EXPECT_TRUE(PackageInstalled(*STREAMER));
    const std::wstring removalLog = RemovalLogOf(SYSTEM_LOG_FOLDER, L"Oldscan.log.txt", PACKAGE_STREAMER20);
    EXPECT_NE(std::string::npos, ReadFileBytes(removalLog).find("ScheduleReboot")) << "the removal's own log";
    EXPECT_FALSE(ReadFileBytes(std::wstring(SYSTEM_LOG_FOLDER) + L"\\Oldscan.log.txt").empty()) << "the install's";
}

// An install that fails after the removal: each step's log is there to tell why.
void ExpectBothLogsAfterAFailedInstall(const std::wstring& arguments, const std::wstring& logFolder,
                                       const std::wstring& installLogName)
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_STREAMER20};
    s.arrange = [] { RegSetString(HKEY_LOCAL_MACHINE, PACKAGE_TEST_KEY, L"FailInstall", L"1"); };
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = arguments;
    s.logInOrder = {L"RunUnInstall success", L"RunSetup start", L"Install finished"};
    s.absentAfter = {&PACKAGE_STREAMER20, STREAMER};
    RunInstallScenario(s);

    const std::wstring installLog = logFolder + L"\\" + installLogName;
    const std::wstring removalLog = RemovalLogOf(logFolder, installLogName, PACKAGE_STREAMER20);
    const std::string removal = ReadFileBytes(removalLog);
    const std::string install = ReadFileBytes(installLog);
    // Each is the verbose log of its own msiexec run, neither written over.
    const std::string removed = "Property(S): ProductCode = " + ToUtf8(PACKAGE_STREAMER20.productCode);
    const std::string installed = "Property(S): ProductCode = " + ToUtf8(STREAMER->productCode);
    EXPECT_NE(std::string::npos, removal.find(removed)) << ToUtf8(removalLog) << " is the removal's log";
    EXPECT_NE(std::string::npos, removal.find("Property(S): REMOVE = ALL")) << ToUtf8(removalLog);
    EXPECT_EQ(std::string::npos, removal.find(installed)) << ToUtf8(removalLog);
    EXPECT_NE(std::string::npos, install.find(installed)) << ToUtf8(installLog) << " is the install's log";
    EXPECT_EQ(std::string::npos, install.find(removed)) << ToUtf8(installLog);
    const std::vector<std::wstring> log = ReadLogMessages(OldscanLogPath());
    EXPECT_EQ(0u, LastLine(log).find(L"Run outcome:1603 ")) << DescribeLines(log);
}

TEST(UnattendedRemoval, AFailedInstallAfterARemovalKeepsBothLogs)
{
    ExpectBothLogsAfterAFailedInstall(L"-S", TempFolder(), L"Oldscan.log.txt");
}

TEST(UnattendedRemoval, TheLogOptionPlacesEveryInstallerLog)
{
    const std::wstring folder = MakeScratchFolder(L"deployment-logs");
    ExpectBothLogsAfterAFailedInstall(L"-S -L " + folder + L"\\streamer.log", folder, L"streamer.log");
    EXPECT_FALSE(FileExists(TempFolder() + L"\\Oldscan.log.txt"));
    EXPECT_FALSE(FileExists(RemovalLogOf(TempFolder(), L"Oldscan.log.txt", PACKAGE_STREAMER20)));
}

// --- the package's identity --------------------------------------------------------

TEST(PackageIdentity, TheLitePackageBesideTheStreamersSetupIniRemovesNothing)
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_STREAMER20};
    s.package = STREAMER;
    s.packageFile = &PACKAGE_LITE10;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S";
    s.installedAfter = {&PACKAGE_STREAMER20};
    s.absentAfter = {&PACKAGE_LITE10, STREAMER};
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::wstring foreign = L"Package " + ScenarioPackageFolder() +
                                 L"\\setup.msi is not the package setup.ini describes: its UpgradeCode is " +
                                 PACKAGE_LITE10.upgradeCode + L", setup.ini's UPGRADEID is " + STREAMER->upgradeCode +
                                 L"; its ProductCode is " + PACKAGE_LITE10.productCode + L", setup.ini's PRODUCTID is " +
                                 STREAMER->productCode;
    s.logInOrder = {L"update status:4", foreign};
    s.logAbsent = {L"RunUninstall start", L"RunSetup start", L"DoMajorUpgrade"};

    // The plan foresees it.
    EXPECT_EQ(0u, RunOldscanIn(ScenarioPackageFolder(), L"-P -S"));
    const std::vector<std::wstring> plan = ReadLogMessages(OldscanLogPath());
    EXPECT_TRUE(Has(plan, L"Plan: " + foreign)) << DescribeLines(plan);
    EXPECT_EQ(0u, LastLine(plan).find(L"Run outcome:1620 plan: a real run would stop")) << DescribeLines(plan);

    ::DeleteFileW(OldscanLogPath().c_str());
    RunPreparedScenario(s);
    const std::vector<std::wstring> log = ReadLogMessages(OldscanLogPath());
    EXPECT_EQ(0u, LastLine(log).find(L"Run outcome:1620 ")) << DescribeLines(log);
    EXPECT_NE(std::wstring::npos, LastLine(log).find(L"is not the package setup.ini describes")) << DescribeLines(log);
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY)));
}

// Only the UpgradeCode differs: the package is still another product's.
TEST(PackageIdentity, AnotherUpgradeCodeInSetupIniStopsANewInstall)
{
    InstallScenario s;
    s.package = STREAMER;
    s.packageUpgradeCode = PACKAGE_LITE10.upgradeCode;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S";
    s.absentAfter = {STREAMER};
    s.logInOrder = {L"DoNewInstall"};
    s.logAbsent = {L"RunSetup start"};
    RunInstallScenario(s);
    const std::vector<std::wstring> log = ReadLogMessages(OldscanLogPath());
    EXPECT_EQ(L"Package " + ScenarioPackageFolder() + L"\\setup.msi is not the package setup.ini describes: its "
                  L"UpgradeCode is " + STREAMER->upgradeCode + L", setup.ini's UPGRADEID is " +
                  PACKAGE_LITE10.upgradeCode,
              log.size() >= 2 ? log[log.size() - 2] : std::wstring())
        << DescribeLines(log);
    EXPECT_EQ(0u, LastLine(log).find(L"Run outcome:1620 ")) << DescribeLines(log);
}

// A PRODUCTID written without braces and in lower case is the same product:
// the same version is reinstalled in place, as with the braces.
TEST(PackageIdentity, AProductIdWithoutBracesOverTheSameVersionIsAReinstall)
{
    std::wstring bare = std::wstring(STREAMER->productCode).substr(1, 36);
    for (wchar_t& c : bare) {
        c = static_cast<wchar_t>(towlower(c));
    }
    InstallScenario s;
    s.installedBefore = {STREAMER};
    s.package = STREAMER;
    s.packageProductCode = bare;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S";
    s.logInOrder = {L"setup.ini PRODUCTID " + bare + L" has no braces: read as {" + bare + L"}", L"update status:2",
                    L"DoMinorUpgrade", L"Install finished"};
    s.logAbsent = {L"RunUninstall start"};
    s.installedAfter = {STREAMER};
    RunInstallScenario(s);
    const std::vector<std::wstring> log = ReadLogMessages(OldscanLogPath());
    EXPECT_EQ(0u, LastLine(log).find(L"Run outcome:0 installed (minor upgrade")) << DescribeLines(log);
}


// --- the plan's warnings for a setup engineer's mistakes ----------------------------

struct IniMistake {
    const char* name;
    std::string ini;
    std::vector<std::wstring> warnings;  // after "setup.ini warning: ", in order
};

std::string IniSection(const std::string& name, const std::string& body)
{
    return "[" + name + "]\r\n" + body;
}

std::string PackageSection(const std::string& productCode, int compatibles)
{
    return IniSection("OLDSCAN", "PRODUCTID=" + productCode + "\r\nUPGRADEID=" + ToUtf8(STREAMER->upgradeCode) +
                                     "\r\nZUPNAME=QNST00\r\nZUPPRODUCT=Streamer\r\nCOMPATIBLE_NUM=" +
                                     std::to_string(compatibles) + "\r\n");
}

std::string DeskSection(const std::string& upgradeCode, const std::string& regBackTo)
{
    return IniSection("COMPATIBLE_0", "PRODUCTID=" + ToUtf8(PACKAGE_DESK10.productCode) + "\r\nUPGRADEID=" +
                                          upgradeCode + "\r\nZUPNAME=QNRD00\r\nREGBACKTO=" + regBackTo + "\r\n");
}

std::string PathsSection(const std::vector<std::string>& paths)
{
    std::string body = "REGKEYPATH_NUM=" + std::to_string(paths.size()) + "\r\n";
    for (size_t i = 0; i < paths.size(); ++i) {
        body += "REGKEYPATH_" + std::to_string(i) + "=" + paths[i] + "\r\n";
    }
    return IniSection("OLDSCANREG", body);
}

std::vector<IniMistake> IniMistakes()
{
    const std::string streamer = ToUtf8(STREAMER->productCode);
    const std::string desk = ToUtf8(PACKAGE_DESK10.productCode);
    const std::string deskUpgrade = ToUtf8(PACKAGE_DESK10.upgradeCode);
    const std::string bare = streamer.substr(1, 36);
    return {
        {"nothing wrong", PackageSection(streamer, 1) + DeskSection(deskUpgrade, "Quillon Streamer") +
                              PathsSection({"Quillon Streamer", "Quillon Remote Desk"}),
         {}},
        {"an installed compatible product whose key no REGKEYPATH names",
         PackageSection(streamer, 1) + DeskSection(deskUpgrade, "Quillon Streamer") + PathsSection({"Quillon Streamer"}),
         {L"[COMPATIBLE_0] product " + ToWide(desk) + L" is kept in Software\\Quillon Inc.\\Quillon Remote Desk, "
          L"which no REGKEYPATH names: it would stay installed beside the package"}},
        {"an installed compatible product that no key names",
         PackageSection(streamer, 1) + DeskSection(ToUtf8(PACKAGE_LITE10.upgradeCode), "Quillon Streamer") +
             PathsSection({"Quillon Streamer", "Quillon Remote Desk"}),
         {L"[COMPATIBLE_0] product " + ToWide(desk) + L" is installed, but no key of Software\\Quillon Inc. names "
          L"it: it would stay installed beside the package"}},
        {"a REGBACKTO that names no known key",
         PackageSection(streamer, 1) + DeskSection(deskUpgrade, "Quillon Streamr") +
             PathsSection({"Quillon Streamer", "Quillon Remote Desk"}),
         {L"[COMPATIBLE_0] REGBACKTO names no key that exists or that a REGKEYPATH names: Quillon Streamr; the "
          L"settings would land in a new key"}},
        {"no [OLDSCANREG] header",
         PackageSection(streamer, 0) + "REGKEYPATH_NUM=1\r\nREGKEYPATH_0=Quillon Streamer\r\n",
         {L"[OLDSCANREG] is missing: REGKEYPATH_NUM stands in [OLDSCAN], where the run does not look for it; no "
          L"installed product would be found"}},
        {"no [OLDSCANREG] at all", PackageSection(streamer, 0),
         {L"[OLDSCANREG] is missing: no installed product would be found"}},
        // Wine's profile reader skips the mark and reads [OLDSCAN] (measured); Windows' takes it for part of
        // the first line. The warning is the file's, the same under both.
        {"a UTF-8 byte-order mark",
         "\xEF\xBB\xBF" + PackageSection(streamer, 0) + PathsSection({"Quillon Streamer"}),
         {L"setup.ini begins with a UTF-8 byte-order mark: Windows' profile reader does not see its first section "
          L"[OLDSCAN]"}},
        {"a code without braces", PackageSection(bare, 0) + PathsSection({"Quillon Streamer"}),
         {L"[OLDSCAN] PRODUCTID has no braces: " + ToWide(bare) + L" is taken as the code {" + ToWide(bare) + L"}"}},
    };
}

TEST(PlanSetupIniMistakes, EachGetsItsWarningAndTheOutcomeLineCountsThem)
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_DESK10};
    s.package = STREAMER;
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    for (const IniMistake& mistake : IniMistakes()) {
        SCOPED_TRACE(mistake.name);
        ASSERT_TRUE(WriteTextFile(ScenarioPackageFolder() + L"\\setup.ini", mistake.ini));
        ::DeleteFileW(OldscanLogPath().c_str());
        EXPECT_EQ(0u, RunOldscanIn(ScenarioPackageFolder(), L"-P -S"));
        const std::vector<std::wstring> log = ReadLogMessages(OldscanLogPath());
        std::vector<std::wstring> warnings;
        const std::wstring lead = L"setup.ini warning: ";
        for (const std::wstring& line : log) {
            if (line.compare(0, lead.size(), lead) == 0) {
                warnings.push_back(line.substr(lead.size()));
            }
        }
        EXPECT_EQ(mistake.warnings, warnings) << DescribeLines(log);
        const std::wstring outcome = LastLine(log);
        const size_t n = mistake.warnings.size();
        const std::wstring count =
            L"; the plan wrote " + std::to_wstring(n) + L" setup.ini warning" + (n == 1 ? L"" : L"s");
        EXPECT_EQ(n != 0, outcome.size() >= count.size() &&
                              outcome.compare(outcome.size() - count.size(), count.size(), count) == 0)
            << ToUtf8(outcome);
        EXPECT_EQ(n == 0, outcome.find(L"setup.ini warning") == std::wstring::npos) << ToUtf8(outcome);
    }
    EXPECT_TRUE(PackageInstalled(PACKAGE_DESK10)) << "a plan changes nothing";
}

}  // namespace
}  // namespace test
}  // namespace oldscan
