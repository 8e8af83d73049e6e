// The outcome line's code and words, of the real run and of the plan, for
// every way a run can end.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>

#include "app/RunOutcome.h"

using namespace oldscan;

namespace {

struct EndingCase {
    const char* label;
    RunEnding ending;
    const wchar_t* stop;       // what follows "stopped"
    bool installerStarted;
    DWORD installerExit;
    int packageError;          // what the package check found, 0: installable
    bool removedBefore;        // a product was removed before the install
    int code;
    const wchar_t* words;
    int planCode;
    const wchar_t* planWords;  // after "plan: a real run would "
};

const wchar_t PROBLEM[] = L"the package C:\\p\\setup.msi cannot be installed: it is missing (error 2)";

const EndingCase kEndings[] = {
    {"ended before the install", ENDING_BEFORE_INSTALL, L"", false, 0, 0, false, 1603,
     L"not installed: the run ended before the install", 1603, L"end before the install"},
    {"another checker", ENDING_CHECKER_BUSY, L": another Oldscan is still running after 60 s, nothing touched", false,
     0, 0, false, 1618, L"stopped: another Oldscan is still running after 60 s, nothing touched", 1618,
     L"stop: another Oldscan is still running after 60 s, nothing touched"},
    {"setup.ini without codes", ENDING_PACKAGE_CODES_MISSING, L" at dialog 109: setup.ini lacks the package codes",
     false, 0, 0, false, 1620, L"stopped at dialog 109: setup.ini lacks the package codes", 1620,
     L"stop at dialog 109: setup.ini lacks the package codes"},
    {"a question refused", ENDING_REFUSED, L" at dialog 102 (another version): not agreed", false, 0, 0, false, 1602,
     L"stopped at dialog 102 (another version): not agreed", 1602, L"stop at dialog 102 (another version): not agreed"},
    {"newer installed", ENDING_NEWER_INSTALLED, L" at dialog 121: a newer version is installed", false, 0, 0, false,
     1638, L"stopped at dialog 121: a newer version is installed", 1638,
     L"stop at dialog 121: a newer version is installed"},
    {"installer service busy", ENDING_INSTALLER_SERVICE_BUSY, L": another installation is still running after 60 s",
     false, 0, 0, false, 1618, L"stopped: another installation is still running after 60 s", 1618,
     L"stop: another installation is still running after 60 s"},
    {"removal failed", ENDING_REMOVAL_FAILED, L"", false, 0, 0, false, 1603,
     L"not installed (major upgrade): the removal of A {1} failed", 1603,
     L"not install (major upgrade, replacing A {1}): A {1} would fail"},
    {"package refused, installer failed", ENDING_PACKAGE_REFUSED, L"", true, 2, 1619, false, 1619,
     L"not installed (major upgrade): the package C:\\p\\setup.msi cannot be installed: it is missing (error 2), "
     L"nothing removed; the installer failed with code 2",
     1619,
     L"not install (major upgrade): the package C:\\p\\setup.msi cannot be installed: it is missing (error 2), "
     L"nothing removed"},
    // The check's code holds when msiexec could not even be told, in the run as in the plan.
    {"package refused, installer not started", ENDING_PACKAGE_REFUSED, L"", false, 0, 1620, false, 1620,
     L"not installed (major upgrade): the package C:\\p\\setup.msi cannot be installed: it is missing (error 2), "
     L"nothing removed; the installer could not be started",
     1620,
     L"not install (major upgrade): the package C:\\p\\setup.msi cannot be installed: it is missing (error 2), "
     L"nothing removed"},
    // msiexec installing it anyway says more than the check; the plan's msiexec cannot tell.
    {"package refused, installed anyway", ENDING_PACKAGE_REFUSED, L"", true, 0, 1619, false, 0,
     L"installed (major upgrade, replacing A {1})", 1619,
     L"not install (major upgrade): the package C:\\p\\setup.msi cannot be installed: it is missing (error 2), "
     L"nothing removed"},
    {"installer not started", ENDING_INSTALLER_NOT_STARTED, L"", false, 0, 0, false, 1603,
     L"not installed (major upgrade): the installer could not be started", 1603,
     L"not install (major upgrade, replacing A {1}): the installer could not be started"},
    {"installed", ENDING_INSTALLER_EXITED, L"", true, 0, 0, false, 0, L"installed (major upgrade, replacing A {1})", 0,
     L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
    {"restart asked", ENDING_INSTALLER_EXITED, L"", true, 3010, 0, false, 3010,
     L"installed (major upgrade, replacing A {1}), a restart is needed to finish", 3010,
     L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
    {"restart started", ENDING_INSTALLER_EXITED, L"", true, 1641, 0, false, 3010,
     L"installed (major upgrade, replacing A {1}), a restart is needed to finish", 3010,
     L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
    {"cancelled in the installer", ENDING_INSTALLER_EXITED, L"", true, 1602, 0, false, 1602,
     L"not installed (major upgrade, replacing A {1}): the install was cancelled in the installer", 1602,
     L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
    {"installer busy after every start", ENDING_INSTALLER_EXITED, L"", true, 1618, 0, false, 1618,
     L"not installed (major upgrade, replacing A {1}): the installer failed with code 1618", 1618,
     L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
    {"installer failed", ENDING_INSTALLER_EXITED, L"", true, 1603, 0, false, 1603,
     L"not installed (major upgrade, replacing A {1}): the installer failed with code 1603", 1603,
     L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
    {"installer failed after a removal", ENDING_INSTALLER_EXITED, L"", true, 1603, 0, true, 1603,
     L"not installed (major upgrade): A {1} was removed, its settings are kept in HKLM\\Software\\A; the installer "
     L"failed with code 1603; a run with an installable package installs it with those settings",
     1603, L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
    {"cut run finished", ENDING_CUT_RUN_FINISHED, L"", false, 0, 0, false, 0,
     L"installed (major upgrade, replacing A {1})", 0,
     L"find the interrupted run's install done: installed (major upgrade, replacing A {1})"},
    {"another product's package", ENDING_PACKAGE_NOT_DESCRIBED,
     L": package C:\\p\\setup.msi is not the package setup.ini describes: its UpgradeCode is {L}, setup.ini's "
     L"UPGRADEID is {S}, nothing removed or installed",
     false, 0, 0, false, 1620,
     L"stopped: package C:\\p\\setup.msi is not the package setup.ini describes: its UpgradeCode is {L}, "
     L"setup.ini's UPGRADEID is {S}, nothing removed or installed",
     1620,
     L"stop: package C:\\p\\setup.msi is not the package setup.ini describes: its UpgradeCode is {L}, "
     L"setup.ini's UPGRADEID is {S}, nothing removed or installed"},
    // The removal's restart, unless the installer's own code says more.
    {"a removal asks for a restart", ENDING_INSTALLER_EXITED_REMOVAL_RESTART, L"", true, 0, 0, false, 3010,
     L"installed (major upgrade, replacing A {1}), a restart is needed to finish removing A {1}", 3010,
     L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
    {"a removal and the install ask for a restart", ENDING_INSTALLER_EXITED_REMOVAL_RESTART, L"", true, 3010, 0,
     false, 3010,
     L"installed (major upgrade, replacing A {1}), a restart is needed to finish removing A {1} and to finish the "
     L"install",
     3010, L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
    {"a removal asks for a restart, the install fails", ENDING_INSTALLER_EXITED_REMOVAL_RESTART, L"", true, 1603, 0,
     false, 1603, L"not installed (major upgrade, replacing A {1}): the installer failed with code 1603", 1603,
     L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
    {"a removal asks for a restart, the install is cancelled", ENDING_INSTALLER_EXITED_REMOVAL_RESTART, L"", true,
     1602, 0, false, 1602,
     L"not installed (major upgrade, replacing A {1}): the install was cancelled in the installer", 1602,
     L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
};

CRunOutcome OutcomeOf(const EndingCase& c)
{
    CRunOutcome outcome;
    outcome.m_strRunKind = L"major upgrade";
    outcome.m_replaced = {L"A {1}"};
    if (c.ending == ENDING_REMOVAL_FAILED) {
        outcome.m_failedRemovals = {L"A {1}"};
    }
    if (c.ending == ENDING_INSTALLER_EXITED_REMOVAL_RESTART) {
        outcome.m_restartNeeded = {L"A {1}"};
    }
    if (c.removedBefore) {
        outcome.m_removed = {L"A {1} was removed, its settings are kept in HKLM\\Software\\A"};
    }
    if (c.packageError != 0) {
        outcome.m_nPackageError = c.packageError;
        outcome.m_strPackageProblem = PROBLEM;
    }
    outcome.m_install.started = c.installerStarted;
    outcome.m_install.exitCode = c.installerExit;
    SetEnding(outcome, c.ending, c.stop);
    return outcome;
}

}  // namespace

TEST(RunOutcome, CodeAndWordsOfEveryEndingInTheRunAndInThePlan)
{
    std::set<int> covered;
    for (const EndingCase& c : kEndings) {
        const CRunOutcome outcome = OutcomeOf(c);
        ASSERT_EQ(c.ending, outcome.m_ending) << c.label;
        covered.insert(c.ending);
        const SOutcomeLine real = DescribeOutcome(outcome, false);
        EXPECT_EQ(c.code, real.code) << c.label;
        EXPECT_EQ(std::wstring(c.words), real.words) << c.label;
        const SOutcomeLine plan = DescribeOutcome(outcome, true);
        EXPECT_EQ(c.planCode, plan.code) << c.label;
        EXPECT_EQ(L"plan: a real run would " + std::wstring(c.planWords), plan.words) << c.label;
    }
    EXPECT_EQ(static_cast<size_t>(ENDING_COUNT), covered.size()) << "an ending without a case";
}

// The first ending set holds: a later step reports its facts, not another ending.
TEST(RunOutcome, TheFirstEndingHolds)
{
    CRunOutcome outcome;
    SetEnding(outcome, ENDING_REFUSED, L" at dialog 118");
    SetEnding(outcome, ENDING_INSTALLER_EXITED);
    SetEnding(outcome, ENDING_NEWER_INSTALLED, L" at dialog 121");
    EXPECT_EQ(ENDING_REFUSED, outcome.m_ending);
    EXPECT_EQ(L"stopped at dialog 118", DescribeOutcome(outcome, false).words);
}

// The plan names the questions a real run may be refused, each with its code.
TEST(RunOutcome, ThePlanNamesTheQuestionsItAnswered)
{
    CRunOutcome outcome;
    outcome.m_strRunKind = L"install over a different product";
    outcome.m_agreedDialogs = {118, 102};
    outcome.m_install.started = true;
    SetEnding(outcome, ENDING_INSTALLER_EXITED);
    EXPECT_EQ(L"plan: a real run would install (install over a different product) if every removal and the "
              L"installer succeed; it asks first at dialog 118, where Cancel ends it with 1602; it asks first at "
              L"dialog 102, where Cancel ends it with 1602",
              DescribeOutcome(outcome, true).words);
}

// The recovery records go once a run got through its strategy, and stay after a stop.
TEST(RunOutcome, OnlyARunThatGotThroughItsStrategyIsDoneWithItsRecords)
{
    const RunEnding done[] = {ENDING_REMOVAL_FAILED,   ENDING_PACKAGE_REFUSED,  ENDING_INSTALLER_NOT_STARTED,
                              ENDING_INSTALLER_EXITED, ENDING_CUT_RUN_FINISHED, ENDING_INSTALLER_EXITED_REMOVAL_RESTART};
    const RunEnding kept[] = {ENDING_BEFORE_INSTALL,  ENDING_CHECKER_BUSY,           ENDING_PACKAGE_CODES_MISSING,
                              ENDING_REFUSED,         ENDING_NEWER_INSTALLED,        ENDING_INSTALLER_SERVICE_BUSY,
                              ENDING_PACKAGE_NOT_DESCRIBED};
    for (RunEnding ending : done) {
        CRunOutcome outcome;
        SetEnding(outcome, ending);
        EXPECT_TRUE(StrategyDone(outcome)) << ending;
    }
    for (RunEnding ending : kept) {
        CRunOutcome outcome;
        SetEnding(outcome, ending);
        EXPECT_FALSE(StrategyDone(outcome)) << ending;
    }
}

// The words of a step that failed name the installer log that tells why.
TEST(RunOutcome, AFailedStepNamesItsInstallerLog)
{
    CRunOutcome removal;
    removal.m_strRunKind = L"major upgrade";
    removal.m_failedRemovals = {L"A {1}"};
    removal.m_failedRemovalLogs = {L"C:\\l\\Oldscan.{1}.log.txt"};
    SetEnding(removal, ENDING_REMOVAL_FAILED);
    EXPECT_EQ(L"not installed (major upgrade): the removal of A {1} failed; its log: C:\\l\\Oldscan.{1}.log.txt",
              DescribeOutcome(removal, false).words);

    CRunOutcome install;
    install.m_strRunKind = L"new install";
    install.m_install.started = true;
    install.m_install.exitCode = 1603;
    install.m_install.logPath = L"C:\\l\\Oldscan.log.txt";
    SetEnding(install, ENDING_INSTALLER_EXITED);
    EXPECT_EQ(L"not installed (new install): the installer failed with code 1603 (its log: C:\\l\\Oldscan.log.txt)",
              DescribeOutcome(install, false).words);
}

// A plan's outcome line counts the setup.ini warnings it wrote; a real run writes none.
TEST(RunOutcome, ThePlanCountsItsSetupIniWarnings)
{
    CRunOutcome outcome;
    outcome.m_strRunKind = L"new install";
    outcome.m_install.started = true;
    SetEnding(outcome, ENDING_INSTALLER_EXITED);
    EXPECT_EQ(L"plan: a real run would install (new install) if every removal and the installer succeed",
              DescribeOutcome(outcome, true).words);
    outcome.m_nSetupIniWarnings = 1;
    EXPECT_EQ(L"plan: a real run would install (new install) if every removal and the installer succeed; the plan "
              L"wrote 1 setup.ini warning",
              DescribeOutcome(outcome, true).words);
    outcome.m_nSetupIniWarnings = 3;
    EXPECT_EQ(L"plan: a real run would install (new install) if every removal and the installer succeed; the plan "
              L"wrote 3 setup.ini warnings",
              DescribeOutcome(outcome, true).words);
}
