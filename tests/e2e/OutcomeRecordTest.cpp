// What the fleet reads of a run without opening its log, end to end with the
// release program: the exit code of -E, the last-run record in
// HKLM\Software\Quillon Inc.\Oldscan (the program's 32-bit view), and the
// header line each run's log begins with.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>

#include "InstallScenario.h"
#include "Scenario.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "UninstallFixture.h"

namespace oldscan {
namespace test {
namespace {

const wchar_t RECORD_KEY[] = L"Software\\Quillon Inc.\\Oldscan";

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                          static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::vector<std::wstring> Log()
{
    return ReadLogMessages(OldscanLogPath());
}

// The outcome line's code and words; the line must be the run's only one.
struct LoggedOutcome {
    bool found = false;
    DWORD code = 0;
    std::wstring words;
};

LoggedOutcome OutcomeOf(const std::vector<std::wstring>& lines)
{
    LoggedOutcome outcome;
    for (const std::wstring& line : lines) {
        const int code = OutcomeCode(line);
        if (code < 0) {
            continue;
        }
        EXPECT_FALSE(outcome.found) << "a second outcome line: " << ToUtf8(line);
        outcome.found = true;
        const size_t blank = line.find(L' ', wcslen(OUTCOME_PREFIX));
        outcome.code = static_cast<DWORD>(code);
        outcome.words = blank == std::wstring::npos ? std::wstring() : line.substr(blank + 1);
    }
    return outcome;
}

bool IsIsoUtcTime(const std::wstring& text)
{
    // 2026-12-21T13:05:09Z
    static const wchar_t PATTERN[] = L"dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != wcslen(PATTERN)) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (PATTERN[i] == L'd' ? !std::iswdigit(text[i]) : text[i] != PATTERN[i]) {
            return false;
        }
    }
    return true;
}

// "Oldscan <version>, command line:..." with what the header names.
struct Header {
    std::wstring version;
    std::wstring rest;
};

Header HeaderOf(const std::wstring& line)
{
    Header header;
    const size_t comma = line.find(L", command line:");
    if (line.compare(0, 8, L"Oldscan ") == 0 && comma != std::wstring::npos) {
        header.version = line.substr(8, comma - 8);
        header.rest = line.substr(comma + 2);
    }
    return header;
}

// The run's exit code is its outcome line's code, and the last-run record
// holds that outcome, the package, the checker and where the log is.
void ExpectRecordOf(DWORD exitCode, const std::vector<std::wstring>& lines)
{
    const LoggedOutcome outcome = OutcomeOf(lines);
    ASSERT_TRUE(outcome.found) << DescribeLines(lines);
    EXPECT_EQ(exitCode, outcome.code) << DescribeLines(lines);
    ASSERT_FALSE(lines.empty());
    const Header header = HeaderOf(lines.front());
    ASSERT_FALSE(header.version.empty()) << "the log begins with its header: " << DescribeLines(lines);
    EXPECT_EQ(outcome.code, RegGetDword(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LastOutcome", ~0u));
    EXPECT_EQ(outcome.words, RegGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LastOutcomeText"));
    const std::wstring time = RegGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LastRunTime");
    EXPECT_TRUE(IsIsoUtcTime(time)) << ToUtf8(time);
    EXPECT_EQ(header.version, RegGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, L"CheckerVersion"));
    EXPECT_EQ(STREAMER->productCode, RegGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, L"PackageProductCode"));
    EXPECT_EQ(L"3.0.0.0", RegGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, L"PackageVersion"));
    EXPECT_TRUE(EqualsIgnoringCase(OldscanLogPath(), RegGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LogFile")))
        << ToUtf8(RegGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LogFile"));
    // In the program's own view only: a rule reading the 64-bit view finds nothing.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, RECORD_KEY, KEY_WOW64_64KEY));
}

InstallScenario MajorUpgrade()
{
    InstallScenario s;
    s.installedBefore = {&PACKAGE_STREAMER20};
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S -E";
    return s;
}

// An InstallShield edition without the response file its silent uninstaller
// needs: its removal fails, and a plan knows it beforehand.
InstallScenario FailingRemoval()
{
    InstallScenario s;
    s.arrange = [] {
        ASSERT_TRUE(PutProductCodes(STREAMER_PRODUCT_KEY, STREAMER_EDITION_CODE, PACKAGE_STREAMER30.upgradeCode,
                                    L"2.5.0.0"));
        RegisterInstallShieldEntry(STREAMER_EDITION_CODE, TempFolder() + L"\\edition.txt");
    };
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S -E";
    s.refuseConsoleToken = true;
    s.absentAfter = {STREAMER};
    return s;
}

}  // namespace

// Each row: the run with -E exits with its outcome line's code, and the
// last-run record says the same.
TEST(ExitCodeAndRecord, SuccessfulUpgradeIsZero)
{
    InstallScenario s = MajorUpgrade();
    s.installedAfter = {STREAMER};
    s.absentAfter = {&PACKAGE_STREAMER20};
    RunInstallScenario(s);
    ExpectRecordOf(0, Log());
    EXPECT_EQ(0u, RegGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LastOutcomeText").find(L"installed (major upgrade"));
}

TEST(ExitCodeAndRecord, RefusedPackageIsTheChecksCode)
{
    InstallScenario s = MajorUpgrade();
    s.exitCode = 1619;
    s.installedAfter = {&PACKAGE_STREAMER20};
    s.absentAfter = {STREAMER};
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(::DeleteFileW((ScenarioPackageFolder() + L"\\setup.msi").c_str()));
    RunPreparedScenario(s);
    ExpectRecordOf(1619, Log());
}

TEST(ExitCodeAndRecord, FailedRemovalIs1603)
{
    InstallScenario s = FailingRemoval();
    s.exitCode = 1603;
    RunInstallScenario(s);
    ExpectRecordOf(1603, Log());
    EXPECT_EQ(std::wstring(L"not installed (major upgrade): the removal of ") + STREAMER_KEY + L" " + STREAMER_EDITION_CODE +
                  L" failed",
              RegGetString(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LastOutcomeText"));
}

TEST(ExitCodeAndRecord, BusyInstallerIs1618)
{
    InstallScenario s;
    s.package = STREAMER;
    s.regKeyPaths = {STREAMER_KEY};
    s.arguments = L"-S -E -I exit=1618";
    s.exitCode = 1618;
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // msiexec answering 1618 (another installation is running) at every start.
    const CSystemMsiexecProbe busy;
    ASSERT_TRUE(busy.Swapped());
    RunPreparedScenario(s);
    const std::vector<std::wstring> lines = Log();
    ExpectRecordOf(1618, lines);
    EXPECT_EQ(L"not installed (new install): the installer failed with code 1618 (its log: " + TempFolder() +
                  L"\\Oldscan.log.txt)",
              OutcomeOf(lines).words);
}

// Without -E the exit code stays 0, as the setup package expects; the record is written all the same.
TEST(ExitCodeAndRecord, WithoutTheOptionTheExitCodeIsZero)
{
    InstallScenario s = FailingRemoval();
    s.arguments = L"-S";
    RunInstallScenario(s);
    EXPECT_EQ(1603u, RegGetDword(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LastOutcome", ~0u));
    EXPECT_EQ(1603u, OutcomeOf(Log()).code);
}

// The plan exits with the code the real run would have (0 when it cannot
// tell) and writes no record: the one a real run left stays as it was.
TEST(ExitCodeAndRecord, APlanWritesNoRecord)
{
    InstallScenario s = FailingRemoval();
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(1603u, RunOldscanIn(ScenarioPackageFolder(), L"-P -S -E"));
    std::vector<std::wstring> lines = Log();
    EXPECT_EQ(1603u, OutcomeOf(lines).code) << DescribeLines(lines);
    // Not even held back: the plan's log ends with its outcome and never names the record.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(0u, lines.back().find(OUTCOME_PREFIX)) << DescribeLines(lines);
    for (const std::wstring& line : lines) {
        EXPECT_EQ(std::wstring::npos, line.find(L"Quillon Inc.\\Oldscan")) << ToUtf8(line);
    }
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, RECORD_KEY)) << DescribeLines(lines);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, RECORD_KEY, KEY_WOW64_64KEY));

    ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LastOutcome", 7));
    ::DeleteFileW(OldscanLogPath().c_str());
    EXPECT_EQ(0u, RunOldscanIn(ScenarioPackageFolder(), L"-P -S"));
    EXPECT_EQ(7u, RegGetDword(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LastOutcome", ~0u));
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LastOutcomeText"));
}

// A record that cannot be written is a log line after the outcome; the run
// and its exit code are what they would be.
TEST(ExitCodeAndRecord, ARecordThatCannotBeWrittenIsALogLine)
{
    InstallScenario s = FailingRemoval();
    s.exitCode = 1603;
    s.arrange = [arrange = s.arrange] {
        arrange();
        ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, RECORD_KEY));
        ASSERT_TRUE(SetMachineKeyDacl(RECORD_KEY, L"D:P(A;;KR;;;WD)"));
    };
    RunInstallScenario(s);
    SetMachineKeyDacl(RECORD_KEY, nullptr);
    const std::vector<std::wstring> lines = Log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(1603u, OutcomeOf(lines).code);
    EXPECT_EQ(L"Last run not recorded: HKLM\\Software\\Quillon Inc.\\Oldscan could not be opened", lines.back())
        << DescribeLines(lines);
    EXPECT_EQ(0u, lines[lines.size() - 2].find(OUTCOME_PREFIX)) << DescribeLines(lines);
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, RECORD_KEY, L"LastOutcome"));
}

// Every run's log begins with the header, the plan's too, so that runs
// appended to one log can be told apart.
TEST(RunHeader, EachRunBeginsWithWhoRanItAndHow)
{
    InstallScenario s = FailingRemoval();
    s.arguments = L"-S -E";
    s.exitCode = 1603;
    PrepareInstallScenario(s);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(1603u, RunOldscanIn(ScenarioPackageFolder(), L"-P -S -E"));
    RunPreparedScenario(s);
    const std::vector<std::wstring> lines = Log();
    std::vector<size_t> headers;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!HeaderOf(lines[i]).version.empty()) {
            headers.push_back(i);
        }
    }
    ASSERT_EQ(2u, headers.size()) << DescribeLines(lines);
    EXPECT_EQ(0u, headers[0]);
    EXPECT_EQ(0u, lines[headers[1] - 1].find(OUTCOME_PREFIX)) << "the real run's header follows the plan's outcome";
    const std::wstring folder = TempFolder() + L"\\";
    const std::wstring plan = HeaderOf(lines[headers[0]]).rest;
    const std::wstring real = HeaderOf(lines[headers[1]]).rest;
    EXPECT_EQ(0u, plan.find(L"command line:-P -S -E, account:")) << ToUtf8(plan);
    EXPECT_EQ(0u, real.find(L"command line:-S -E, account:")) << ToUtf8(real);
    for (const std::wstring& rest : {plan, real}) {
        const size_t account = rest.find(L", account:") + 10;
        const size_t session = rest.find(L", session:");
        ASSERT_NE(std::wstring::npos, session) << ToUtf8(rest);
        EXPECT_LT(account, session) << "an account is named: " << ToUtf8(rest);
        EXPECT_NE(std::wstring::npos, rest.find(L", temporary folder:"));
        EXPECT_TRUE(EqualsIgnoringCase(folder, rest.substr(rest.find(L", temporary folder:") + 19)))
            << ToUtf8(rest);
    }
}

}  // namespace test
}  // namespace oldscan
