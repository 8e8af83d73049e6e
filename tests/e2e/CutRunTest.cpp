// Runs cut off at many moments and started again: for each upgrade of the
// table, a reference run to its end gives the log whose lines (and the gaps
// between them) are the cut points; each cut run is then ended there, the
// same command line run again, and the whole end state must be the
// reference run's: both hives' keys of the maker (product keys and their
// subkeys, updater flags, the ConsumerUpgrade marker, no "_bak" copy and no
// recovery record), the installed products, the properties the package's
// install was given, the package's response file byte for byte, no
// "uninst.bak", and the outcome line.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "CutRun.h"
#include "InstallScenario.h"
#include "Scenario.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "UninstallFixture.h"
#include "test/PackageCodes.h"

namespace oldscan {
namespace test {
namespace {

const size_t CUTS_PER_SCENARIO = 48;
const int GROUPS_PER_SCENARIO = 4;
const wchar_t LEGACY_KEY[] = L"Quillon Remote Server";
const wchar_t PRO_KEY[] = L"Quillon Streamer Pro";
const wchar_t PRO_CODE[] = L"{E7B3C2D1-6A4F-4B8E-9C0D-1F2A3B4C5D6E}";
const wchar_t PRO_UPGRADE[] = L"{0B9D8C7E-2F1A-4E3D-8C5B-6A7F9E0D1C2B}";
// What the package's install was given, as it records it.
const wchar_t* const INSTALLER_PROPERTIES[] = {L"CA_UPGRADE", L"CA_SERVERMODE", L"CA_EXTPATH", L"CA_ONEUSERMODE",
                                               L"USERINFO",   L"REINSTALL",     L"REINSTALLMODE", L"UILevel"};
const TestPackage* const MSI_PRODUCTS[] = {&PACKAGE_STREAMER20, &PACKAGE_STREAMER30, &PACKAGE_DESK10};
const wchar_t* const INSTALLSHIELD_CODES[] = {EDITION_CODE, LEGACY_CONSUMER_CODE, PRO_CODE, PACKAGE_STREAMER30.productCode};

std::wstring TracePath()
{
    return TempFolder() + L"\\edition-uninstaller.txt";
}

// Settings a user made, in both hives (a subkey of each), and the updater
// flags he chose.
void PutSettings(const std::wstring& regPath, const wchar_t* zupName)
{
    PutUserSettings(regPath);
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, QuillonPath(regPath) + L"\\Recent", L"0", L"studio"));
    if (zupName != nullptr) {
        PutUpdaterFlags(zupName);
    }
}

std::string PackageResponseFile()
{
    return ResponseFileFor(ToUtf8(PACKAGE_STREAMER30.productCode));
}

std::wstring ProductKeySwitch(const std::wstring& regPath)
{
    return L"\"/productkey=" + QuillonPath(regPath) + L"\"";
}

// A Windows Installer edition whose removal deletes its key trees in both
// hives and the updater's platform values.
InstallScenario MajorOverWindowsInstaller()
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_STREAMER20};
    s.arrange = [] { PutSettings(STREAMER_KEY, L"QNST00"); };
    s.package = &PACKAGE_STREAMER30;
    s.regKeyPaths = {STREAMER_KEY};
    return s;
}

// An InstallShield edition of the streamer, of product code `code`, whose
// uninstaller the fixture `switches` steer, replaced through the package's
// rewritten response file.
InstallScenario MajorOverInstallShieldEdition(const std::wstring& code, const std::wstring& switches)
{
    InstallScenario s;
    s.arrange = [code, switches] {
        ASSERT_TRUE(PutEditionIdentity(QuillonPath(STREAMER_KEY), code, PACKAGE_STREAMER30.upgradeCode, L"QNST00",
                                       L"Streamer", L"2.0.0.0"));
        PutSettings(STREAMER_KEY, L"QNST00");
        RegisterInstallShieldEntry(code, TracePath(), ProductKeySwitch(STREAMER_KEY) + switches);
    };
    s.package = &PACKAGE_STREAMER30;
    s.regKeyPaths = {STREAMER_KEY};
    s.responseFile = PackageResponseFile();
    return s;
}

// An InstallShield edition whose uninstaller hands the removal over to a
// child.
InstallScenario MajorOverInstallShieldWithChild()
{
    return MajorOverInstallShieldEdition(EDITION_CODE, L" /child=1");
}

// Two editions replaced in one run: an InstallShield edition of a second
// registry path that is another product (its settings are not carried over),
// then the streamer by msiexec, each with settings in both hives and updater
// flags of its own. Several installed: the install gets CA_SERVERMODE=1.
InstallScenario MajorOverTwoEditions()
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_STREAMER20};
    s.arrange = [] {
        PutSettings(STREAMER_KEY, L"QNST00");
        PutEditionIdentity(QuillonPath(PRO_KEY), PRO_CODE, PRO_UPGRADE, L"QNSP00", L"Streamer Pro", L"2.5.0.0");
        PutSettings(PRO_KEY, L"QNSP00");
        RegisterInstallShieldEntry(PRO_CODE, TracePath(), ProductKeySwitch(PRO_KEY));
    };
    s.package = &PACKAGE_STREAMER30;
    // The other product first: it decides the run's status (a major upgrade of
    // several), and once it is removed nothing on the machine tells that it was.
    s.regKeyPaths = {PRO_KEY, STREAMER_KEY};
    s.responseFile = PackageResponseFile();
    return s;
}

// An InstallShield edition whose product code is the package's own: once the
// package is installed, an entry of that code exists in the Windows
// Installer's form, which is not the edition's.
InstallScenario MajorOverInstallShieldWithThePackagesCode()
{
    return MajorOverInstallShieldEdition(PACKAGE_STREAMER30.productCode, std::wstring());
}

// A compatible edition whose settings go on into a REGBACKTO key that
// already holds a value of its own.
InstallScenario CompatibleIntoRegBackTo()
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_DESK10};
    s.arrange = [] {
        PutSettings(L"Quillon Remote Desk", nullptr);
        RegSetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"Region", L"eu");
        RegSetString(HKEY_CURRENT_USER, QuillonPath(STREAMER_KEY), L"Theme", L"dark");
    };
    s.package = &PACKAGE_STREAMER30;
    s.regKeyPaths = {L"Quillon Remote Desk"};
    s.compatibles = {{&PACKAGE_DESK10, STREAMER_KEY, 0}};
    return s;
}

// The legacy consumer server: known by its fixed codes, its key names no
// product; its uninstaller takes the settings with it.
InstallScenario LegacyConsumerServer()
{
    InstallScenario s;
    s.arrange = [] {
        RegSetDword(HKEY_LOCAL_MACHINE, QuillonPath(LEGACY_KEY), L"CloudEnable", 0);
        PutSettings(LEGACY_KEY, L"QNAF00");
        RegisterInstallShieldEntry(LEGACY_CONSUMER_CODE, TracePath(), ProductKeySwitch(LEGACY_KEY));
    };
    s.package = &PACKAGE_STREAMER30SERVER;
    s.regKeyPaths = {std::wstring(LEGACY_KEY) + L",1"};
    s.responseFile = PackageResponseFile();
    return s;
}

std::vector<std::string> SubkeyNames(const std::wstring& path, REGSAM view)
{
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256] = {};
        DWORD nameChars = 256;
        if (::RegEnumKeyExW(key, i, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.push_back("installed: " + ToUtf8(name));
    }
    ::RegCloseKey(key);
    std::sort(names.begin(), names.end());
    return names;
}

// The last outcome line of the log, as a line of the end state; a cut run
// may have none.
std::string LastOutcome()
{
    const std::vector<std::wstring> outcomes =
        MessagesStartingWith(ReadLogMessages(OldscanLogPath()), OUTCOME_PREFIX);
    return outcomes.empty() ? std::string("outcome: none") : "outcome: " + ToUtf8(outcomes.back());
}

// The whole end state a run leaves, one line per fact.
std::vector<std::string> EndState()
{
    std::vector<std::string> lines;
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (const std::wstring& line : RegTreeLines(hive, L"Software\\Quillon Inc.")) {
            // The moment of the last run is never the same twice; the rest of its record is compared.
            if (line.find(L"] LastRunTime=") == std::wstring::npos) {
                lines.push_back(ToUtf8(line));
            }
        }
    }
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        for (const std::string& name :
             SubkeyNames(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", view)) {
            lines.push_back(name);
        }
    }
    const std::wstring trace = PackageTraceKey(PACKAGE_STREAMER30);
    for (const wchar_t* property : INSTALLER_PROPERTIES) {
        lines.push_back("installer property " + ToUtf8(property) + " = " +
                        ToUtf8(RegGetString(HKEY_LOCAL_MACHINE, trace, property)));
    }
    const std::wstring package = ScenarioPackageFolder();
    lines.push_back("uninst.iss: " + (FileExists(package + L"\\uninst.iss") ? ReadFileBytes(package + L"\\uninst.iss")
                                                                             : std::string("(none)")));
    lines.push_back(std::string("uninst.bak: ") + (FileExists(package + L"\\uninst.bak") ? "present" : "none"));
    lines.push_back(LastOutcome());
    return lines;
}

// What differs, both ways, for the failure message.
std::string Difference(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    const std::set<std::string> a(expected.begin(), expected.end());
    const std::set<std::string> b(actual.begin(), actual.end());
    std::string text;
    for (const std::string& line : expected) {
        if (b.count(line) == 0) {
            text += "  missing: " + line + "\n";
        }
    }
    for (const std::string& line : actual) {
        if (a.count(line) == 0) {
            text += "  extra:   " + line + "\n";
        }
    }
    return text;
}

std::string LogText()
{
    return DescribeLines(ReadLogMessages(OldscanLogPath()));
}

// Back to the machine before the scenario: the products removed, the maker's
// keys and the uninstallers' entries gone.
void ResetMachine()
{
    for (const TestPackage* product : MSI_PRODUCTS) {
        if (RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(product->productCode))) {
            RunAndWait(L"msiexec /x " + std::wstring(product->productCode) + L" /qn");
        }
    }
    for (const wchar_t* code : INSTALLSHIELD_CODES) {
        RegRemoveTree(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(code));
    }
    RegRemoveTree(HKEY_LOCAL_MACHINE, L"Software\\Quillon Inc.");
    RegRemoveTree(HKEY_CURRENT_USER, L"Software\\Quillon Inc.");
    RegRemoveTree(HKEY_LOCAL_MACHINE, PACKAGE_TEST_KEY);
    ::DeleteFileW(TracePath().c_str());
    ::DeleteFileW((TracePath() + L".iss").c_str());
}

class CutRunTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(RefuseConsoleUserToken()); }

    // The reference run, then the cuts of group `group` (every
    // GROUPS_PER_SCENARIO-th cut point, starting at `group`).
    void RunGroup(const InstallScenario& scenario, int group)
    {
        PrepareInstallScenario(scenario);
        ASSERT_FALSE(HasFatalFailure());
        const CheckerRun reference = RunChecker(ScenarioPackageFolder(), L"-S", nullptr);
        ASSERT_EQ(0u, reference.exitCode);
        const std::vector<std::wstring> log = ReadLogMessages(OldscanLogPath());
        const std::vector<std::string> expected = EndState();
        ASSERT_NE(std::string::npos, expected.back().find("Run outcome:0 installed")) << LogText();
        ASSERT_EQ(log.size(), reference.lineTimesMs.size());
        int firstLine = 0;
        while (firstLine < static_cast<int>(log.size()) && log[firstLine].rfind(L"update status:", 0) != 0) {
            ++firstLine;
        }
        ASSERT_LT(firstLine, static_cast<int>(log.size()));
        // Up to the outcome line, the last one: a cut after it cuts nothing.
        std::vector<DWORD> times = reference.lineTimesMs;
        times.pop_back();
        const std::vector<CutPoint> cuts = CutPointsOf(times, firstLine, CUTS_PER_SCENARIO);
        ResetMachine();

        int landed = 0;
        for (size_t i = static_cast<size_t>(group); i < cuts.size(); i += GROUPS_PER_SCENARIO) {
            landed += RunCut(scenario, cuts[i], expected) ? 1 : 0;
        }
        EXPECT_GT(landed, 0) << "no run of the group was cut off before its end";
    }

    // False when the run got to its outcome line before the cut: then it was
    // not cut off, and a second run of the package is no recovery.
    bool RunCut(const InstallScenario& scenario, const CutPoint& cut, const std::vector<std::string>& expected)
    {
        PrepareInstallScenario(scenario);
        if (HasFatalFailure()) {
            return false;
        }
        const CheckerRun first = RunChecker(ScenarioPackageFolder(), L"-S", &cut);
        const std::string cutLog = LogText();
        if (!first.cut || LastOutcome() != "outcome: none") {
            std::cout << cut.Describe() << ": the run had ended\n";
            ResetMachine();
            return false;
        }
        const CheckerRun again = RunChecker(ScenarioPackageFolder(), L"-S", nullptr);
        EXPECT_EQ(0u, again.exitCode);
        const std::vector<std::string> state = EndState();
        std::cout << cut.Describe() << ": cut off, run again\n";
        EXPECT_TRUE(state == expected) << cut.Describe() << (first.cut ? "" : " (the run ended before)")
                                       << (first.leftoversEnded ? " (a process it started was ended)" : "") << "\n"
                                       << Difference(expected, state) << "  log of the cut run:\n"
                                       << cutLog << "  log of the run after it:\n"
                                       << LogText();
        ResetMachine();
        return true;
    }
};

TEST_F(CutRunTable, MajorOverWindowsInstallerFirst) { RunGroup(MajorOverWindowsInstaller(), 0); }
TEST_F(CutRunTable, MajorOverWindowsInstallerSecond) { RunGroup(MajorOverWindowsInstaller(), 1); }
TEST_F(CutRunTable, MajorOverWindowsInstallerThird) { RunGroup(MajorOverWindowsInstaller(), 2); }
TEST_F(CutRunTable, MajorOverWindowsInstallerFourth) { RunGroup(MajorOverWindowsInstaller(), 3); }
TEST_F(CutRunTable, MajorOverInstallShieldWithChildFirst) { RunGroup(MajorOverInstallShieldWithChild(), 0); }
TEST_F(CutRunTable, MajorOverInstallShieldWithChildSecond) { RunGroup(MajorOverInstallShieldWithChild(), 1); }
TEST_F(CutRunTable, MajorOverInstallShieldWithChildThird) { RunGroup(MajorOverInstallShieldWithChild(), 2); }
TEST_F(CutRunTable, MajorOverInstallShieldWithChildFourth) { RunGroup(MajorOverInstallShieldWithChild(), 3); }
TEST_F(CutRunTable, CompatibleIntoRegBackToFirst) { RunGroup(CompatibleIntoRegBackTo(), 0); }
TEST_F(CutRunTable, CompatibleIntoRegBackToSecond) { RunGroup(CompatibleIntoRegBackTo(), 1); }
TEST_F(CutRunTable, CompatibleIntoRegBackToThird) { RunGroup(CompatibleIntoRegBackTo(), 2); }
TEST_F(CutRunTable, CompatibleIntoRegBackToFourth) { RunGroup(CompatibleIntoRegBackTo(), 3); }
TEST_F(CutRunTable, LegacyConsumerServerFirst) { RunGroup(LegacyConsumerServer(), 0); }
TEST_F(CutRunTable, LegacyConsumerServerSecond) { RunGroup(LegacyConsumerServer(), 1); }
TEST_F(CutRunTable, LegacyConsumerServerThird) { RunGroup(LegacyConsumerServer(), 2); }
TEST_F(CutRunTable, LegacyConsumerServerFourth) { RunGroup(LegacyConsumerServer(), 3); }
TEST_F(CutRunTable, MajorOverTwoEditionsFirst) { RunGroup(MajorOverTwoEditions(), 0); }
TEST_F(CutRunTable, MajorOverTwoEditionsSecond) { RunGroup(MajorOverTwoEditions(), 1); }
TEST_F(CutRunTable, MajorOverTwoEditionsThird) { RunGroup(MajorOverTwoEditions(), 2); }
TEST_F(CutRunTable, MajorOverTwoEditionsFourth) { RunGroup(MajorOverTwoEditions(), 3); }
TEST_F(CutRunTable, MajorOverInstallShieldWithThePackagesCodeFirst)
{
    RunGroup(MajorOverInstallShieldWithThePackagesCode(), 0);
}
TEST_F(CutRunTable, MajorOverInstallShieldWithThePackagesCodeSecond)
{
    RunGroup(MajorOverInstallShieldWithThePackagesCode(), 1);
}
TEST_F(CutRunTable, MajorOverInstallShieldWithThePackagesCodeThird)
{
    RunGroup(MajorOverInstallShieldWithThePackagesCode(), 2);
}
TEST_F(CutRunTable, MajorOverInstallShieldWithThePackagesCodeFourth)
{
    RunGroup(MajorOverInstallShieldWithThePackagesCode(), 3);
}

}  // namespace
}  // namespace test
}  // namespace oldscan
