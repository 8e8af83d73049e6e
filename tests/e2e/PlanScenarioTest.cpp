// Plan-only runs (-P) end to end, as one table. For each row the plan
// changes nothing (registry, package folder and temporary folder equal before
// and after, apart from the log), and the real run that follows in the same
// prefix writes exactly the lines the plan wrote with "Plan: ", apart from
// the plan's "would ..." lines and what only a running uninstaller shows (the
// wait for its children). Then the setup.ini check, and the outcome line of
// every kind of ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "InstallScenario.h"
#include "Scenario.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "UninstallFixture.h"

namespace oldscan {
namespace test {
namespace {


// --- what a run may change --------------------------------------------------

using Snapshot = std::map<std::wstring, std::string>;

// A registry line stands for itself: a changed value is one gone and one new.
void AddKeyTree(Snapshot& snapshot, HKEY root, const std::wstring& rootName, const std::wstring& path)
{
    for (const std::wstring& line : RegTreeLines(root, path, KEY_WOW64_64KEY)) {
        snapshot[rootName + L" " + line] = std::string();
    }
}

void AddFolderTree(Snapshot& snapshot, const std::wstring& folder, const std::wstring& skipFile)
{
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            snapshot[path] = "(folder)";
            AddFolderTree(snapshot, path, skipFile);
        } else if (_wcsicmp(path.c_str(), skipFile.c_str()) != 0) {
            snapshot[path] = ReadFileBytes(path);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

Snapshot TakeSnapshot()
{
    Snapshot snapshot;
    AddKeyTree(snapshot, HKEY_LOCAL_MACHINE, L"HKLM", L"Software");
    AddKeyTree(snapshot, HKEY_CURRENT_USER, L"HKCU", L"Software");
    AddFolderTree(snapshot, ScenarioPackageFolder(), std::wstring());
    AddFolderTree(snapshot, TempFolder(), OldscanLogPath());
    return snapshot;
}

void ExpectUnchanged(const Snapshot& before, const Snapshot& after)
{
    std::string changes;
    int count = 0;
    for (const auto& entry : before) {
        auto now = after.find(entry.first);
        if (now == after.end()) {
            changes += "  gone: " + ToUtf8(entry.first) + "\n";
            ++count;
        } else if (now->second != entry.second) {
            changes += "  changed: " + ToUtf8(entry.first) + "\n";
            ++count;
        }
    }
    for (const auto& entry : after) {
        if (before.count(entry.first) == 0) {
            changes += "  new: " + ToUtf8(entry.first) + "\n";
            ++count;
        }
    }
    EXPECT_EQ(0, count) << "the plan changed:\n" << changes;
}

// --- the log -------------------------------------------------------------------

// The rest of every line that begins with `prefix`, in log order.
std::vector<std::wstring> LinesAfter(const std::vector<std::wstring>& lines, const std::wstring& prefix)
{
    std::vector<std::wstring> rests;
    for (const std::wstring& line : MessagesStartingWith(lines, prefix)) {
        rests.push_back(line.substr(prefix.size()));
    }
    return rests;
}

// --- the plan against the real run ---------------------------------------------

// The run's own lines of a plan: "Plan: " taken off, without the plan's
// header and the effects it held back.
std::vector<std::wstring> RunLinesOfPlan(const std::vector<std::wstring>& plan)
{
    std::vector<std::wstring> lines;
    for (const std::wstring& rest : LinesAfter(plan, L"Plan: ")) {
        if (rest.compare(0, 6, L"would ") != 0 && rest.compare(0, 21, L"this run only plans: ") != 0 &&
            rest.compare(0, 11, L"setup.ini: ") != 0) {
            lines.push_back(rest);
        }
    }
    return lines;
}

// The lines of a real run a plan can know beforehand: all but the header
// (it names the run's own command line), the outcome and the wait for an
// uninstaller's children.
std::vector<std::wstring> ForeseeableLines(const std::vector<std::wstring>& real)
{
    static const wchar_t* const UNFORESEEABLE[] = {L"Oldscan ", OUTCOME_PREFIX, L"Wait for child process:",
                                                   L"Child processes ended, passes:", L"Start of process "};
    std::vector<std::wstring> lines;
    for (const std::wstring& line : real) {
        bool keep = true;
        for (const wchar_t* prefix : UNFORESEEABLE) {
            keep = keep && line.compare(0, wcslen(prefix), prefix) != 0;
        }
        if (keep) {
            lines.push_back(line);
        }
    }
    return lines;
}

bool AnyLineHolds(const std::vector<std::wstring>& lines, const std::wstring& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&text](const std::wstring& line) { return line.find(text) != std::wstring::npos; });
}

// Each of the checker's own records is named once, however often the run
// writes it again: one "would keep" line per record the plan wrote.
void ExpectEachRecordNamedOnce(const std::vector<std::wstring>& plan)
{
    static const std::wstring WRITTEN = L" written";
    std::set<std::wstring> written;
    for (const std::wstring& rest : LinesAfter(plan, L"Plan: Recovery record ")) {
        if (rest.size() > WRITTEN.size() && rest.compare(rest.size() - WRITTEN.size(), WRITTEN.size(), WRITTEN) == 0) {
            written.insert(L"HKLM\\" + rest.substr(0, rest.size() - WRITTEN.size()));
        }
    }
    std::multiset<std::wstring> named;
    for (const std::wstring& rest : LinesAfter(plan, L"Plan: would keep the recovery record ")) {
        named.insert(rest.substr(0, rest.find(L" (")));
    }
    EXPECT_EQ(std::multiset<std::wstring>(written.begin(), written.end()), named) << DescribeLines(plan);
}

// --- what the rows install and arrange -------------------------------------------

std::wstring Replacing(const TestPackage& p)
{
    return std::wstring(p.regPath) + L" " + p.productCode;
}

std::wstring PackageFile(const wchar_t* name)
{
    return TempFolder() + L"\\package\\" + name;
}

// An InstallShield edition removed silently through the response file.

InstallScenario InstallShieldEdition()
{
    InstallScenario s;
    s.arrange = [] {
        ASSERT_FALSE(PutInstallShieldEdition(STREAMER_KEY, STREAMER_EDITION_CODE, StreamerEditionTrace()).empty());
    };
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.responseFile = ResponseFileFor(ToUtf8(STREAMER->productCode));
    s.arguments = L"-S";
    s.refuseConsoleToken = true;
    return s;
}

// The special case: a silent run while the console user's token can be had
// (always under Wine) removes an InstallShield edition by force. The edition
// is streamer 2.0 installed into a server folder, with an InstallShield entry
// beside its own whose uninstaller must not run.
std::wstring ForcedLocation()
{
    wchar_t programFiles[MAX_PATH] = {};
    ::ExpandEnvironmentStringsW(L"%ProgramFiles%", programFiles, MAX_PATH);
    return std::wstring(programFiles) + L"\\Quillon Inc\\Quillon Streamer\\";
}

void ArrangeForcedEditionWithoutService()
{
    const std::wstring location = ForcedLocation();
    ASSERT_EQ(0u, RunAndWait(L"msiexec /i \"" + BinPath(L"streamer20.msi") + L"\" ARPINSTALLLOCATION=\"" +
                             location + L"\" /qn"));
    const std::wstring server = QuillonPath(L"Quillon Remote Server");
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, server, L"ZUP_NAME", PACKAGE_STREAMER20.zupName));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, server, L"ZUP_PRODUCT", PACKAGE_STREAMER20.zupProduct));
    ASSERT_FALSE(RegisterInstallShieldEntry(PACKAGE_STREAMER20.productCode, TempFolder() + L"\\forced.txt").empty());
    PutUserSettings(STREAMER_KEY);
}

void ArrangeForcedEdition()
{
    ArrangeForcedEditionWithoutService();
    ASSERT_TRUE(::CopyFileW(BinPath(L"VXService.exe").c_str(), (ForcedLocation() + L"Server\\VXService.exe").c_str(),
                            FALSE));
}

InstallScenario ForcedScenario(const std::function<void()>& arrange)
{
    InstallScenario s;
    s.arrange = arrange;
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.responseFile = "[x-DlgOrder]\r\nCount=0\r\n";
    s.arguments = L"-S";
    return s;
}

// The compatible desk edition's codes and its server mode under another key
// than its own: the carry-over moves that key.
void PutDeskUnder(const std::wstring& regPath, DWORD serverMode)
{
    const std::wstring key = QuillonPath(regPath);
    ASSERT_TRUE(PutEditionIdentity(key, PACKAGE_DESK10.productCode, PACKAGE_DESK10.upgradeCode, PACKAGE_DESK10.zupName,
                                   PACKAGE_DESK10.zupProduct, PACKAGE_DESK10.version));
    ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, key, L"VXServerMode", serverMode));
}

// --- the outcome lines ---------------------------------------------------------------

// A removal that fails, as the real run and its plan end.
std::wstring RemovalFailed(const std::wstring& kind, const std::wstring& product)
{
    return L"Run outcome:1603 not installed (" + kind + L"): the removal of " + product + L" failed";
}

std::wstring PlannedRemovalFailure(const std::wstring& kind, const std::wstring& product)
{
    return L"Run outcome:1603 plan: a real run would not install (" + kind + L", replacing " + product + L"): " +
           product + L" would fail";
}

// --- the table ---------------------------------------------------------------------

struct PlanCase {
    InstallScenario scenario;                // arguments: those of the real run
    std::wstring planOption = L"-P";         // how the plan option is spelt
    std::wstring plannedOutcome;             // the start of the plan's outcome line
    std::wstring realOutcome;                // the real run's outcome line
    bool realOutcomeIsPrefix = false;        // or how it begins
    size_t uninstallCommands = 0;            // uninstallers the real run starts by a command line
    std::vector<std::wstring> plannedLines;  // lines the plan must hold
    std::vector<std::wstring> planContains;  // texts some line of the plan must hold
    std::vector<std::wstring> notPlanned;    // texts no line of the plan may hold
    std::function<void()> beforePlan;        // after the package folder is made
};

// The run installs, `how` it names (the kind, what it replaces); the plan
// says it would, and goes on with `planGoesOn` where it says more.
void Installs(PlanCase& c, const std::wstring& how, const std::wstring& planGoesOn = std::wstring())
{
    c.plannedOutcome = L"Run outcome:0 plan: a real run would install (" + how + L")" + planGoesOn;
    c.realOutcome = L"Run outcome:0 installed (" + how + L")";
}

// The removal of `product` fails, in the plan as in the real run.
void RemovalFails(PlanCase& c, const std::wstring& kind, const std::wstring& product)
{
    c.plannedOutcome = PlannedRemovalFailure(kind, product);
    c.realOutcome = RemovalFailed(kind, product);
}

void RunPlanThenReal(const PlanCase& c)
{
    const InstallScenario& s = c.scenario;
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The harness puts the program into the package folder: that is not the plan's doing.
    ASSERT_TRUE(::CopyFileW(BinPath(L"Oldscan.exe").c_str(), (ScenarioPackageFolder() + L"\\Oldscan.exe").c_str(),
                            FALSE));
    if (c.beforePlan) {
        c.beforePlan();
    }

    const Snapshot before = TakeSnapshot();
    DWORD planExit = ~0u;
    {
        CDialogAnswerer answerer;
        planExit = RunOldscanIn(ScenarioPackageFolder(), c.planOption + L" -E " + s.arguments);
        EXPECT_EQ(0, answerer.AnsweredCount()) << "a plan shows no dialog";
    }
    const std::vector<std::wstring> plan = ReadLogMessages(OldscanLogPath());
    ExpectUnchanged(before, TakeSnapshot());
    const std::wstring planOutcome = OutcomeLine(plan);
    EXPECT_EQ(static_cast<DWORD>(OutcomeCode(planOutcome)), planExit) << "-E exits with the plan's outcome code";
    EXPECT_EQ(0u, planOutcome.find(c.plannedOutcome)) << ToUtf8(planOutcome);
    for (const std::wstring& line : c.plannedLines) {
        EXPECT_NE(plan.end(), std::find(plan.begin(), plan.end(), line)) << ToUtf8(line) << "\n" << DescribeLines(plan);
    }
    for (const std::wstring& text : c.planContains) {
        EXPECT_TRUE(AnyLineHolds(plan, text)) << ToUtf8(text) << "\n" << DescribeLines(plan);
    }
    for (const std::wstring& text : c.notPlanned) {
        EXPECT_FALSE(AnyLineHolds(plan, text)) << ToUtf8(text) << "\n" << DescribeLines(plan);
    }
    ExpectEachRecordNamedOnce(plan);

    ::DeleteFileW(OldscanLogPath().c_str());
    RunPreparedScenario(s);
    const std::vector<std::wstring> real = ReadLogMessages(OldscanLogPath());
    const std::wstring realOutcome = OutcomeLine(real);
    EXPECT_EQ(c.realOutcome, c.realOutcomeIsPrefix ? realOutcome.substr(0, c.realOutcome.size()) : realOutcome)
        << DescribeLines(real);
    EXPECT_EQ(OutcomeCode(planOutcome), OutcomeCode(realOutcome)) << "the plan foresees the real run's code";
    // A silent InstallShield command line is logged bare, after the rewrite of its response file.
    EXPECT_EQ(c.uninstallCommands,
              LinesAfter(real, L"Uninstall command line:").size() + LinesAfter(real, L"TransProductID Success").size())
        << DescribeLines(real);
    EXPECT_EQ(ForeseeableLines(real), RunLinesOfPlan(plan)) << "plan:\n" << DescribeLines(plan) << "real run:\n"
                                                            << DescribeLines(real);
}

PlanCase NewInstallCase()
{
    PlanCase c;
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {STREAMER_KEY};
    c.scenario.arguments = L"-S -O -I Ops -L C:\\users\\Public\\install.txt";
    c.scenario.installedAfter = {STREAMER};
    Installs(c, L"new install", L" if");
    c.planContains = {L"Plan: would start \"", L"\\msiexec.exe\" /norestart /i \"setup.msi\" /qn /l*v "
                                               L"\"C:\\users\\Public\\install.txt\" CA_EXTPATH=1 CA_ONEUSERMODE=1 "
                                               L"USERINFO=\"Ops\""};
    return c;
}

PlanCase DifferentProductCase()
{
    PlanCase c;
    c.scenario.installedBefore = {&PACKAGE_LITE10};
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {L"Quillon Streamer Lite"};
    c.scenario.arguments = L"-S";
    c.scenario.installedAfter = {STREAMER};
    c.scenario.absentAfter = {&PACKAGE_LITE10};
    c.planOption = L"/p";
    c.uninstallCommands = 1;
    Installs(c, L"install over a different product, replacing " + Replacing(PACKAGE_LITE10));
    c.planContains = {std::wstring(L"MsiExec.exe\" /X") + PACKAGE_LITE10.productCode + L" /norestart /qn"};
    return c;
}

PlanCase MinorUpgradeCase()
{
    PlanCase c;
    c.scenario.installedBefore = {&PACKAGE_STREAMER29};
    c.scenario.arrange = [] { PutUserSettings(STREAMER_KEY); };
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {STREAMER_KEY};
    c.scenario.arguments = L"-S";
    c.scenario.installedAfter = {STREAMER};
    c.planOption = L"-p";
    Installs(c, L"minor upgrade, replacing " + Replacing(PACKAGE_STREAMER29));
    return c;
}

PlanCase MajorUpgradeCase()
{
    PlanCase c;
    c.scenario.installedBefore = {&PACKAGE_STREAMER20};
    c.scenario.arrange = [] {
        PutUserSettings(STREAMER_KEY);
        PutUpdaterFlags(L"QNST00");
    };
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {STREAMER_KEY};
    c.scenario.arguments = L"-S";
    c.scenario.installedAfter = {STREAMER};
    c.scenario.absentAfter = {&PACKAGE_STREAMER20};
    c.scenario.verify = [] {
        EXPECT_EQ(0u, RegGetDword(HKEY_LOCAL_MACHINE, PlatformPath(L"QNST00"), L"EnableUpgradeEx", 9));
    };
    c.planOption = L"/P";
    c.uninstallCommands = 1;
    Installs(c, L"major upgrade, replacing " + Replacing(PACKAGE_STREAMER20));
    const std::wstring product = L"\\" + QuillonPath(STREAMER_KEY);
    c.plannedLines = {L"Plan: would copy HKLM" + product + L" to HKLM" + product + L"_bak",
                      L"Plan: would copy HKCU" + product + L" to HKCU" + product + L"_bak",
                      L"Plan: would delete HKLM" + product + L"_bak",
                      L"Plan: would set HKLM\\" + PlatformPath(L"QNST00") + L": EnableUpgradeEx=0",
                      L"Plan: would set HKLM\\" + PlatformPath(L"QNST00") + L": NeverRemindMe=1"};
    return c;
}

PlanCase CompatibleUpgradeCase()
{
    PlanCase c;
    c.scenario.installedBefore = {&PACKAGE_DESK10};
    c.scenario.arrange = [] { PutUserSettings(L"Quillon Remote Desk"); };
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {L"Quillon Remote Desk"};
    c.scenario.compatibles = {{&PACKAGE_DESK10, STREAMER_KEY, 0}};
    c.scenario.arguments = L"-S";
    c.scenario.installedAfter = {STREAMER};
    c.scenario.absentAfter = {&PACKAGE_DESK10};
    c.uninstallCommands = 1;
    Installs(c, L"compatible upgrade, replacing " + Replacing(PACKAGE_DESK10));
    c.plannedLines = {L"Plan: would copy HKLM\\" + QuillonPath(L"Quillon Remote Desk_bak") + L" to HKLM\\" +
                      QuillonPath(STREAMER_KEY)};
    return c;
}

PlanCase SeveralProductsCase()
{
    PlanCase c;
    c.scenario.installedBefore = {&PACKAGE_LITE10, &PACKAGE_STREAMER20};
    c.scenario.arrange = [] { PutUserSettings(STREAMER_KEY); };
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {L"Quillon Streamer Lite", STREAMER_KEY};
    c.scenario.arguments = L"";
    c.scenario.dialogsExpected = {118};
    c.scenario.installedAfter = {STREAMER};
    c.scenario.absentAfter = {&PACKAGE_LITE10, &PACKAGE_STREAMER20};
    c.uninstallCommands = 2;
    const std::wstring replaced = Replacing(PACKAGE_LITE10) + L", " + Replacing(PACKAGE_STREAMER20);
    Installs(c, L"major upgrade, several products installed, replacing " + replaced,
             L" if every removal and the installer succeed; it asks first at dialog 118, where Cancel ends it with "
             L"1602");
    c.plannedLines = {L"Plan: would show dialog 118 (several versions installed) and take Continue; Cancel would end "
                      L"the run"};
    return c;
}

// What a run that was cut off left behind: a settings copy and the package's
// response file under its backup name. The plan puts them back as the real
// run does, in its overlay, and plans the rest on what that gives.
PlanCase LeftoversCase()
{
    PlanCase c;
    c.scenario.installedBefore = {&PACKAGE_STREAMER20};
    c.scenario.arrange = [] {
        PutUserSettings(STREAMER_KEY);
        const std::wstring copy = QuillonPath(std::wstring(STREAMER_KEY) + L"_bak");
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, copy, L"PRODUCTID", L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F1FF}"));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, copy, L"Lost", L"value"));
    };
    c.beforePlan = [] {
        ASSERT_TRUE(WriteTextFile(ScenarioPackageFolder() + L"\\uninst.bak", "[x-DlgOrder]\r\nCount=0\r\n"));
    };
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {STREAMER_KEY};
    c.scenario.arguments = L"-S";
    c.scenario.installedAfter = {STREAMER};
    c.scenario.verify = [] {
        EXPECT_EQ(L"value", RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"Lost"))
            << "the real run put the copy back";
    };
    c.uninstallCommands = 1;
    Installs(c, L"major upgrade, replacing " + Replacing(PACKAGE_STREAMER20));
    const std::wstring product = L"\\" + QuillonPath(STREAMER_KEY);
    c.plannedLines = {L"Plan: would move " + PackageFile(L"uninst.bak") + L" to " + PackageFile(L"uninst.iss"),
                      L"Plan: Leftover uninst.bak put back as uninst.iss",
                      L"Plan: would copy HKLM" + product + L"_bak to HKLM" + product};
    return c;
}

PlanCase InstallShieldCase()
{
    PlanCase c;
    c.scenario = InstallShieldEdition();
    c.scenario.installedAfter = {STREAMER};
    c.uninstallCommands = 1;
    const std::wstring replaced = std::wstring(STREAMER_KEY) + L" " + STREAMER_EDITION_CODE;
    Installs(c, L"major upgrade, replacing " + replaced);
    c.plannedLines = {L"Plan: would move " + PackageFile(L"uninst.iss") + L" to " + PackageFile(L"uninst.bak"),
                      L"Plan: would move " + PackageFile(L"uninst.bak") + L" to " + PackageFile(L"uninst.iss")};
    c.planContains = {L"Plan: would write " + PackageFile(L"uninst.iss") + L" (",
                      L"Plan: would delete " + PackageFile(L"uninst.iss")};
    return c;
}

// The forced removal names the updater's library and uninstaller and the
// service's own commands, before and after the install.
PlanCase ForcedRemovalCase()
{
    PlanCase c;
    c.scenario = ForcedScenario([] {
        ArrangeForcedEdition();
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, L"Software\\Quillon Inc.\\Quillon Software Updater",
                                 L"InstallPath", BinPath(L"updater")));
    });
    c.scenario.installedAfter = {STREAMER};  // the forced way leaves the old package's own trace key
    c.scenario.verify = [] {
        EXPECT_FALSE(FileExists(TempFolder() + L"\\forced.txt")) << "the edition's uninstaller may not run";
    };
    Installs(c, L"major upgrade, replacing " + Replacing(PACKAGE_STREAMER20));
    const std::wstring service = L"\"" + ForcedLocation() + L"Server\\VXService.exe\"";
    c.plannedLines = {L"Plan: would load " + BinPath(L"updater") + L"\\ZUPAPI.dll",
                      std::wstring(L"Plan: would call ProductUnregister(\"") + PACKAGE_STREAMER20.zupName + L"\", \"" +
                          PACKAGE_STREAMER20.zupProduct + L"\")",
                      L"Plan: would delete " + ForcedLocation() + L"Server"};
    c.planContains = {L"Plan: would start \"" + BinPath(L"updater") + L"\\uninst.exe\" /S /Caller=",
                      L"Plan: would start " + service + L" -x", L"Plan: would start " + service + L" -u"};
    return c;
}

// After the install the package's service is installed by force: the
// certificate utility and the service commands start from the server folder
// below the package's install location, in the plan as in the real run.
// The install location is the package's fixed folder, or the standard
// Program Files folder below which the streamer installs.
PlanCase ForcedServiceInstallCase(const TestPackage& package, const std::wstring& installLocation)
{
    PlanCase c;
    c.scenario = ForcedScenario(ArrangeForcedEdition);
    c.scenario.package = &package;
    c.scenario.installedAfter = {&package};
    Installs(c, L"major upgrade, replacing " + Replacing(PACKAGE_STREAMER20));
    const std::wstring server = L"\"" + installLocation + L"Server\\";
    for (const wchar_t* command : {L"VXSelfSignCertUtil.exe\" -g", L"VXService.exe\" -i", L"VXService.exe\" -r"}) {
        c.planContains.push_back(L"Plan: would start " + server + command + L", in ");
        // A run line of the plan, so the real run must have written it too.
        c.planContains.push_back(L"Plan: [ForceUinst] ExecuteProcess - ok [" + server + command + L"]");
    }
    return c;
}

// Without its service program the forced removal stops at "-x": nothing is
// deleted and nothing installed, in the plan as in the real run.
PlanCase ForcedRemovalWithoutServiceCase()
{
    PlanCase c;
    c.scenario = ForcedScenario(ArrangeForcedEditionWithoutService);
    c.scenario.installedAfter = {&PACKAGE_STREAMER20};
    c.scenario.absentAfter = {STREAMER};
    RemovalFails(c, L"major upgrade", Replacing(PACKAGE_STREAMER20));
    c.notPlanned = {L"Plan: would delete " + ForcedLocation(), L"msiexec.exe\" /norestart"};
    return c;
}

// CA_SERVERMODE is read after the carry-over moved the product key: a key
// that held the server mode is gone (0), or the carry-over brought one (3).
PlanCase ServerModeCase(const wchar_t* productKey, const wchar_t* regBackTo, int expected)
{
    PlanCase c;
    c.scenario.installedBefore = {&PACKAGE_DESK10};
    const std::wstring key = productKey;
    c.scenario.arrange = [key] { PutDeskUnder(key, 3); };
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {productKey};
    c.scenario.compatibles = {{&PACKAGE_DESK10, regBackTo, 0}};
    c.scenario.arguments = L"-S";
    c.scenario.installedAfter = {STREAMER};
    c.scenario.absentAfter = {&PACKAGE_DESK10};
    c.uninstallCommands = 1;
    const std::wstring replaced = key + L" " + PACKAGE_DESK10.productCode;
    Installs(c, L"compatible upgrade, replacing " + replaced);
    c.planContains = {L"Plan: Installer command line:", L"CA_SERVERMODE=" + std::to_wstring(expected) + L" "};
    return c;
}

// Records that share one uninstall entry: it is removed once, and the second
// record finds nothing left to remove.
PlanCase SharedEntryCase()
{
    PlanCase c = MajorUpgradeCase();
    c.scenario.regKeyPaths = {STREAMER_KEY, STREAMER_KEY};
    c.scenario.verify = nullptr;
    const std::wstring replaced = Replacing(PACKAGE_STREAMER20) + L", " + Replacing(PACKAGE_STREAMER20);
    Installs(c, L"major upgrade, several products installed, replacing " + replaced);
    c.plannedLines.clear();
    return c;
}

// A legacy edition is found by its fixed codes and removed through its own
// uninstaller; the plan tells it in the run's own words.
PlanCase LegacyEditionCase()
{
    PlanCase c;
    c.scenario.arrange = [] {
        RegSetDword(HKEY_LOCAL_MACHINE, QuillonPath(L"Quillon Remote Server"), L"CloudEnable", 0);
        ASSERT_FALSE(RegisterInstallShieldEntry(LEGACY_CONSUMER_CODE, TempFolder() + L"\\consumer.txt").empty());
    };
    c.scenario.package = &PACKAGE_STREAMER30SERVER;
    c.scenario.regKeyPaths = {L"Quillon Remote Server,1"};
    c.scenario.responseFile = "[{" + ToUtf8(STREAMER->productCode).substr(1) + "-DlgOrder]\r\nDlg0={" +
                              ToUtf8(STREAMER->productCode).substr(1) + "-SdWelcome-0\r\n";
    c.scenario.arguments = L"-S";
    c.scenario.refuseConsoleToken = true;
    c.scenario.installedAfter = {&PACKAGE_STREAMER30SERVER};
    c.uninstallCommands = 1;
    const std::wstring replaced = std::wstring(L"Quillon Remote Server ") + LEGACY_CONSUMER_CODE;
    Installs(c, L"major upgrade, replacing " + replaced);
    c.plannedLines = {L"Plan: Read old Consumer ver",
                      L"Plan: would set HKLM\\" + QuillonPath(L"Quillon Remote Server") + L": ConsumerUpgrade=1"};
    c.notPlanned = {L"REGKEYPATH"};
    return c;
}

// A removal that cannot start leaves the settings where the real run then
// puts them: back in the product key, not in the carry-over key.
PlanCase FailingRemovalCase()
{
    PlanCase c;
    c.scenario.installedBefore = {&PACKAGE_DESK10};
    c.scenario.arrange = [] {
        PutUserSettings(L"Quillon Remote Desk");
        const std::wstring entry = MsiEntryKey(PACKAGE_DESK10.productCode);
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, entry, L"UninstallString", L"Quillon\\uninst.exe -x"));
    };
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {L"Quillon Remote Desk"};
    c.scenario.compatibles = {{&PACKAGE_DESK10, STREAMER_KEY, 0}};
    c.scenario.arguments = L"-S";
    c.scenario.installedAfter = {&PACKAGE_DESK10};
    c.scenario.absentAfter = {STREAMER};
    c.uninstallCommands = 1;
    RemovalFails(c, L"compatible upgrade", Replacing(PACKAGE_DESK10));
    const std::wstring desk = QuillonPath(L"Quillon Remote Desk");
    c.plannedLines = {L"Plan: would copy HKLM\\" + desk + L"_bak to HKLM\\" + desk};
    c.notPlanned = {L"to HKLM\\" + QuillonPath(STREAMER_KEY)};
    return c;
}

// The package cannot be opened: nothing is removed, and the installer is
// started to report it.
PlanCase MissingPackageCase()
{
    PlanCase c;
    c.scenario.installedBefore = {&PACKAGE_STREAMER20};
    c.scenario.arrange = [] { PutUserSettings(STREAMER_KEY); };
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {STREAMER_KEY};
    c.scenario.arguments = L"-S";
    c.scenario.installedAfter = {&PACKAGE_STREAMER20};
    c.scenario.absentAfter = {STREAMER};
    c.scenario.verify = [] {
        EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"Nick"));
    };
    c.beforePlan = [] { ASSERT_TRUE(::DeleteFileW((ScenarioPackageFolder() + L"\\setup.msi").c_str())); };
    c.plannedOutcome = L"Run outcome:1619 plan: a real run would not install (major upgrade): the package " +
                       TempFolder() + L"\\package\\setup.msi cannot be installed: it is missing (error 2), "
                       L"nothing removed";
    c.realOutcome = L"Run outcome:1619 not installed (major upgrade): the package ";
    c.realOutcomeIsPrefix = true;
    c.plannedLines = {L"Plan: Nothing is removed: the package cannot be installed; the installer is started to "
                      L"report it"};
    return c;
}

// One ctest entry, and one prefix, per row.
TEST(PlanRun, NewInstall) { RunPlanThenReal(NewInstallCase()); }
TEST(PlanRun, DifferentProduct) { RunPlanThenReal(DifferentProductCase()); }
TEST(PlanRun, MinorUpgrade) { RunPlanThenReal(MinorUpgradeCase()); }
TEST(PlanRun, MajorUpgradeCarriesKeysAndUpdaterFlags) { RunPlanThenReal(MajorUpgradeCase()); }
TEST(PlanRun, CompatibleUpgradeIntoAnotherKey) { RunPlanThenReal(CompatibleUpgradeCase()); }
TEST(PlanRun, SeveralProductsInteractive) { RunPlanThenReal(SeveralProductsCase()); }
TEST(PlanRun, LeftoversOfACutOffRunArePutBackFirst) { RunPlanThenReal(LeftoversCase()); }
TEST(PlanRun, InstallShieldEditionWithTheResponseFile) { RunPlanThenReal(InstallShieldCase()); }
TEST(PlanRun, SettingsOfARemovalThatFailsGoBackIntoTheProductKey) { RunPlanThenReal(FailingRemovalCase()); }
TEST(PlanRun, ForcedRemovalNamesTheUpdaterAndTheServiceCommands) { RunPlanThenReal(ForcedRemovalCase()); }
TEST(PlanRun, ForcedServiceInstallStartsThePackagesServicePrograms)
{
    RunPlanThenReal(ForcedServiceInstallCase(PACKAGE_STREAMER30SERVICE, L"C:\\Quillon Service\\Quillon Streamer\\"));
}
TEST(PlanRun, ForcedServiceInstallFindsTheServiceProgramsBelowProgramFiles)
{
    const std::wstring programFiles = L"C:\\Program Files (x86)\\Quillon Inc\\Quillon Streamer\\";
    RunPlanThenReal(ForcedServiceInstallCase(PACKAGE_STREAMER30PFSERVICE, programFiles));
}
TEST(PlanRun, ForcedRemovalWithoutItsServiceProgramStopsAtTheFirstCommand)
{
    RunPlanThenReal(ForcedRemovalWithoutServiceCase());
}
TEST(PlanRun, ServerModeOfAKeyTheCarryOverMovedAway)
{
    RunPlanThenReal(ServerModeCase(L"Quillon Remote Server", STREAMER_KEY, 0));
}
TEST(PlanRun, ServerModeTheCarryOverBrings)
{
    RunPlanThenReal(ServerModeCase(L"Quillon Remote Desk", L"Quillon Remote Server", 3));
}
TEST(PlanRun, RecordsSharingAnUninstallEntryAreRemovedOnce) { RunPlanThenReal(SharedEntryCase()); }
TEST(PlanRun, LegacyEditionInTheRunsOwnWords) { RunPlanThenReal(LegacyEditionCase()); }
TEST(PlanRun, MissingPackageRemovesNothing) { RunPlanThenReal(MissingPackageCase()); }

// --- the check of setup.ini --------------------------------------------------

TEST(PlanSetupIni, EveryProblemGetsItsWarning)
{
    InstallScenario s;
    s.package = STREAMER;
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::string ini = "[OLDSCAN]\r\nPRODUCTID=" + ToUtf8(STREAMER->productCode) + "\r\nUPGRADEID=" +
                            ToUtf8(STREAMER->upgradeCode) +
                            "\r\nZUPNAME=\r\nZUPPRODUCT=Streamer\r\nCOMPATIBLE_NUM=3\r\n"
                            "[COMPATIBLE_0]\r\nPRODUCTID=" + ToUtf8(STREAMER->productCode) + "\r\nUPGRADEID={A}\r\n"
                            "ZUPNAME=QNST00\r\nREGBACKTO=..\\..\\Microsoft\r\n"
                            "[COMPATIBLE_1]\r\nPRODUCTID={B}\r\nZUPNAME=QNRD00\r\nREGBACKTO=Quillon Desk\\\r\n"
                            "[OLDSCANREG]\r\nREGKEYPATH_NUM=5\r\nREGKEYPATH_0=Quillon Streamer\r\n"
                            "REGKEYPATH_1=quillon streamer,1\r\nREGKEYPATH_2=\\Quillon Lite\r\nREGKEYPATH_3=\r\n";
    ASSERT_TRUE(WriteTextFile(ScenarioPackageFolder() + L"\\setup.ini", ini));
    EXPECT_EQ(0u, RunOldscanIn(ScenarioPackageFolder(), L"-P -S"));
    const std::vector<std::wstring> warnings =
        LinesAfter(ReadLogMessages(OldscanLogPath()), L"setup.ini warning: ");
    const std::vector<std::wstring> expected = {
        L"[OLDSCAN] ZUPNAME is empty",
        L"COMPATIBLE_NUM is 3, but 1 of those sections do not exist (the first is COMPATIBLE_2)",
        L"[COMPATIBLE_0] is the package itself (PRODUCTID " + std::wstring(STREAMER->productCode) + L")",
        L"[COMPATIBLE_0] REGBACKTO contains \"..\": ..\\..\\Microsoft",
        L"[COMPATIBLE_0] REGBACKTO leads outside Software\\Quillon Inc.: ..\\..\\Microsoft",
        L"[COMPATIBLE_1] UPGRADEID is missing",
        L"[COMPATIBLE_1] REGBACKTO ends with a backslash: Quillon Desk\\",
        L"[COMPATIBLE_1] REGBACKTO names no key that exists or that a REGKEYPATH names: Quillon Desk\\; the "
        L"settings would land in a new key",
        L"REGKEYPATH_NUM is 5, but 1 of those keys do not exist (the first is REGKEYPATH_4)",
        L"[OLDSCANREG] REGKEYPATH_1 names the same path as REGKEYPATH_0: quillon streamer",
        L"[OLDSCANREG] REGKEYPATH_2 begins with a backslash: \\Quillon Lite",
        L"[OLDSCANREG] REGKEYPATH_3 is empty",
    };
    EXPECT_EQ(expected, warnings) << DescribeLines(warnings);
}

TEST(PlanSetupIni, RealRunWritesNoWarnings)
{
    InstallScenario s;
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY, STREAMER_KEY};  // a duplicate the plan would warn about
    s.arguments = L"-S";
    s.installedAfter = {STREAMER};
    s.logInOrder = {L"DoNewInstall", L"Run outcome:0 installed (new install)"};
    s.logAbsent = {L"setup.ini warning: [OLDSCANREG] REGKEYPATH_1 names the same path as REGKEYPATH_0: "
                   L"Quillon Streamer"};
    RunInstallScenario(s);
}

// --- the outcome line ----------------------------------------------------------

struct OutcomeCase {
    InstallScenario scenario;
    std::function<void()> beforeRun;  // after the package folder is made
    std::wstring outcome;             // the last line of the log
    bool wholeLine = true;            // false: the line begins with `outcome`
};

void RunOutcomeCase(const OutcomeCase& c)
{
    PrepareInstallScenario(c.scenario);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (c.beforeRun) {
        c.beforeRun();
    }
    RunPreparedScenario(c.scenario);
    const std::vector<std::wstring> lines = ReadLogMessages(OldscanLogPath());
    const std::wstring line = OutcomeLine(lines);
    EXPECT_EQ(c.outcome, c.wholeLine ? line : line.substr(0, c.outcome.size())) << DescribeLines(lines);
}

void WriteSetupIniWithoutZupProduct()
{
    ASSERT_TRUE(WriteTextFile(ScenarioPackageFolder() + L"\\setup.ini",
                              "[OLDSCAN]\r\nPRODUCTID=" + ToUtf8(STREAMER->productCode) + "\r\nUPGRADEID=" +
                                  ToUtf8(STREAMER->upgradeCode) + "\r\nZUPNAME=QNST00\r\n"));
}

OutcomeCase NewerVersionInstalled(const std::wstring& arguments)
{
    OutcomeCase c;
    c.scenario.installedBefore = {&PACKAGE_STREAMER35};
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {STREAMER_KEY};
    c.scenario.arguments = arguments;
    c.scenario.answerButton = IDCANCEL;
    return c;
}

TEST(RunOutcomeLine, InstalledIsZero)
{
    OutcomeCase c;
    c.scenario = NewInstallCase().scenario;
    c.outcome = L"Run outcome:0 installed (new install)";
    RunOutcomeCase(c);
}

TEST(RunOutcomeLine, RefusedQuestionIs1602)
{
    OutcomeCase c;
    c.scenario.installedBefore = {&PACKAGE_LITE10};
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {L"Quillon Streamer Lite"};
    c.scenario.answerButton = IDCANCEL;
    c.scenario.dialogsExpected = {102};
    c.scenario.installedAfter = {&PACKAGE_LITE10};
    c.outcome = L"Run outcome:1602 stopped at dialog 102 (another version installed): not agreed, "
                L"nothing removed or installed";
    RunOutcomeCase(c);
}

TEST(RunOutcomeLine, FailedRemovalIs1603)
{
    OutcomeCase c;
    c.scenario = InstallShieldEdition();
    c.scenario.responseFile.clear();  // nothing to drive the uninstaller with
    c.scenario.absentAfter = {STREAMER};
    c.outcome = RemovalFailed(L"major upgrade", std::wstring(STREAMER_KEY) + L" " + STREAMER_EDITION_CODE);
    RunOutcomeCase(c);
}

TEST(RunOutcomeLine, MissingPackageIs1619)
{
    OutcomeCase c;
    c.scenario = NewInstallCase().scenario;
    c.scenario.installedAfter.clear();
    c.scenario.absentAfter = {STREAMER};
    c.beforeRun = [] { ASSERT_TRUE(::DeleteFileW((ScenarioPackageFolder() + L"\\setup.msi").c_str())); };
    // The code is the package check's; msiexec's own follows, whatever this msiexec answers.
    c.outcome = L"Run outcome:1619 not installed (new install): the package ";
    c.wholeLine = false;
    RunOutcomeCase(c);
}

TEST(RunOutcomeLine, NewerVersionInstalledIs1638)
{
    OutcomeCase c = NewerVersionInstalled(L"-S");
    c.scenario.dialogsExpected = {121};
    c.outcome = L"Run outcome:1638 stopped at dialog 121: a newer version is installed (installed 3.5.0.0, package "
                L"3.0.0.0), nothing removed or installed";
    RunOutcomeCase(c);
}

TEST(RunOutcomeLine, MissingPackageCodesIs1620)
{
    OutcomeCase c;
    c.scenario.package = STREAMER;
    c.scenario.arguments = L"-S";
    c.scenario.dialogsExpected = {109};
    c.scenario.answerButton = IDOK;
    c.beforeRun = WriteSetupIniWithoutZupProduct;
    c.outcome = L"Run outcome:1620 stopped at dialog 109: setup.ini lacks the package codes (PRODUCTID, UPGRADEID, "
                L"ZUPNAME, ZUPPRODUCT), nothing removed or installed";
    RunOutcomeCase(c);
}

// A plan ends with what the real run would end with, where that is known.
TEST(RunOutcomeLine, PlanForeseesTheStops)
{
    OutcomeCase newer = NewerVersionInstalled(L"-S -P");
    newer.outcome = L"Run outcome:1638 plan: a real run would stop at dialog 121: a newer version is installed "
                    L"(installed 3.5.0.0, package 3.0.0.0), nothing removed or installed";
    RunOutcomeCase(newer);

    // Several products, the first newer: interactively, the run asks at
    // dialog 118 before it gets to the newer-version stop.
    OutcomeCase asked = NewerVersionInstalled(L"-P");
    asked.scenario.installedBefore = {&PACKAGE_STREAMER35, &PACKAGE_LITE10};
    asked.scenario.regKeyPaths = {STREAMER_KEY, L"Quillon Streamer Lite"};
    asked.outcome = L"Run outcome:1638 plan: a real run would stop at dialog 121: a newer version is installed "
                    L"(installed 3.5.0.0, package 3.0.0.0), nothing removed or installed; it asks first at dialog 118, "
                    L"where Cancel ends it with 1602";
    RunOutcomeCase(asked);
}

TEST(RunOutcomeLine, PlanForeseesMissingPackageCodes)
{
    OutcomeCase c;
    c.scenario.package = STREAMER;
    c.scenario.arguments = L"-P";
    c.beforeRun = WriteSetupIniWithoutZupProduct;
    // The two warnings: ZUPPRODUCT, and the [OLDSCANREG] this setup.ini lacks too.
    c.outcome = L"Run outcome:1620 plan: a real run would stop at dialog 109: setup.ini lacks the package codes "
                L"(PRODUCTID, UPGRADEID, ZUPNAME, ZUPPRODUCT), nothing removed or installed; the plan wrote 2 "
                L"setup.ini warnings";
    RunOutcomeCase(c);
}

TEST(RunOutcomeLine, PlanForeseesAFailingRemoval)
{
    OutcomeCase c;
    c.scenario = InstallShieldEdition();
    c.scenario.responseFile.clear();
    c.scenario.arguments = L"-S -P";
    c.outcome = PlannedRemovalFailure(L"major upgrade", std::wstring(STREAMER_KEY) + L" " + STREAMER_EDITION_CODE);
    RunOutcomeCase(c);
}

// An installed code that the system's code page cannot write: the response
// file cannot be rewritten for it, so the real run removes nothing, and the
// plan foresees that.
TEST(RunOutcomeLine, PlanForeseesAResponseFileThatCannotBeRewritten)
{
    const std::wstring code = L"{5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7\x0100\x0101}";
    for (const wchar_t* arguments : {L"-S -P", L"-S"}) {
        SCOPED_TRACE(ToUtf8(arguments));
        OutcomeCase c;
        c.scenario = InstallShieldEdition();
        c.scenario.arrange = [code] {
            ASSERT_FALSE(PutInstallShieldEdition(STREAMER_KEY, code, StreamerEditionTrace()).empty());
        };
        c.scenario.arguments = arguments;
        c.scenario.absentAfter = {STREAMER};
        const std::wstring product = std::wstring(STREAMER_KEY) + L" " + code;
        c.outcome = std::wstring(arguments) == L"-S" ? RemovalFailed(L"major upgrade", product)
                                                     : PlannedRemovalFailure(L"major upgrade", product);
        RunOutcomeCase(c);
    }
}

// The launcher refuses a program named by a relative path; the plan says so.
TEST(RunOutcomeLine, PlanForeseesAnUninstallerThatCannotStart)
{
    OutcomeCase c;
    c.scenario = InstallShieldEdition();
    const std::function<void()> edition = c.scenario.arrange;
    c.scenario.arrange = [edition] {
        edition();
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(STREAMER_EDITION_CODE), L"UninstallString",
                                 L"Quillon\\uninst.exe -x"));
    };
    c.scenario.arguments = L"-S -P";
    c.scenario.logInOrder = {L"Plan: Uninstall program without a full path:Quillon\\uninst.exe",
                             L"Plan: RunUnInstall fail"};
    c.outcome = PlannedRemovalFailure(L"major upgrade", std::wstring(STREAMER_KEY) + L" " + STREAMER_EDITION_CODE);
    RunOutcomeCase(c);
}

// The forced removal needs the entry's display name; without it the real run
// fails the removal, and so must the plan.
TEST(RunOutcomeLine, PlanForeseesAForcedRemovalWithoutItsDisplayName)
{
    OutcomeCase c;
    c.scenario.arrange = [] {
        ArrangeForcedEdition();
        const std::wstring entry = MsiEntryKey(PACKAGE_STREAMER20.productCode);
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), 0, KEY_SET_VALUE, &key));
        EXPECT_EQ(ERROR_SUCCESS, ::RegDeleteValueW(key, L"DisplayName"));
        ::RegCloseKey(key);
    };
    c.scenario.package = STREAMER;
    c.scenario.regKeyPaths = {STREAMER_KEY};
    c.scenario.responseFile = "[x-DlgOrder]\r\nCount=0\r\n";
    c.scenario.arguments = L"-S -P";
    c.outcome = PlannedRemovalFailure(L"major upgrade", Replacing(PACKAGE_STREAMER20));
    RunOutcomeCase(c);
}

}  // namespace
}  // namespace test
}  // namespace oldscan
