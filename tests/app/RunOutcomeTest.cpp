// The outcome line's code and words, of the real run and of the plan, for
// every way a run can end.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>

#include "app/RunOutcome.h"

using namespace oldscan;

namespace {

// One row feeds two descriptions of the same outcome: the fields up to removedBefore are what
// OutcomeOf turns into a CRunOutcome, the last four are what DescribeOutcome must give back, first
// for the real run, then for the plan. Rows are filled by position, so a new field has to be added
// to the three helper functions and to the rows written out in braces.
struct EndingCase {
    const char* label;
    RunEnding ending;
    std::wstring stop;         // what follows "stopped"
    // Tells an installer that never started apart from one that exited with 0: both have 0 in
    // installerExit.
    bool installerStarted;
    DWORD installerExit;
    int packageError;          // what the package check found, 0: installable
    bool removedBefore;        // a product was removed before the install
    int code;
    std::wstring words;
    // Equals code except where the installer contradicts the package check: with packageError 1619
    // and an installer that exits with 0, the run reports 0 and the plan still 1619.
    int planCode;
    std::wstring planWords;    // after "plan: a real run would "
};

// Goes into the outcome through OutcomeOf and is expected back word for word, so its own text,
// including the error number in it, decides nothing.
const wchar_t PROBLEM[] = L"the package C:\\p\\setup.msi cannot be installed: it is missing (error 2)";
// Must agree with the run kind and the replaced product that OutcomeOf sets. Some rows spell the
// same text out, so a change here has to be made there too.
const wchar_t REPLACING[] = L"(major upgrade, replacing A {1})";

// A run stopped before any change: "stopped<stop>", and in the plan "stop<stop>", with one code.
EndingCase Stopped(const char* label, RunEnding ending, const std::wstring& stop, int code)
{
    // Nothing is put between "stopped" and the stop text, so that text brings its own leading
    // space or colon: " at dialog 121: a newer version is installed" becomes "stopped at dialog
    // 121: ..." in the run and "stop at dialog 121: ..." in the plan.
    return {label, ending, stop, false, 0, 0, false, code, L"stopped" + stop, code, L"stop" + stop};
}

// The installer of the major upgrade ran and exited with `exitCode`; the
// plan cannot know how, and foresees the install with the run's code.
EndingCase InstallerExited(const char* label, RunEnding ending, DWORD exitCode, int code, const std::wstring& words)
{
    // The exit code and the run's code are separate arguments because they can differ: 1641 from
    // the installer is reported as 3010, and so is 0 when a removal still needs a restart.
    return {label, ending, L"", true, exitCode, 0, false, code, words, code,
            std::wstring(L"install ") + REPLACING + L" if every removal and the installer succeed"};
}

// The package check refused the package; the plan's words whatever the installer did.
EndingCase PackageRefused(const char* label, bool installerStarted, DWORD installerExit, int packageError, int code,
                          const std::wstring& words)
{
    // The plan's code is the package check's own error, while the run's code is passed in, since
    // an installer that succeeds after all turns it into 0.
    return {label, ENDING_PACKAGE_REFUSED, L"", installerStarted, installerExit, packageError, false, code, words,
            packageError, std::wstring(L"not install (major upgrade): ") + PROBLEM + L", nothing removed"};
}

// These strings are built at run time, in the order they are defined in this file. They have to
// stay above kEndings, whose rows copy them while it is being built; below it they would be read
// before they exist.
const std::wstring NOT_DESCRIBED = L"package C:\\p\\setup.msi is not the package setup.ini describes: its UpgradeCode "
                                   L"is {L}, setup.ini's UPGRADEID is {S}, nothing removed or installed";
const std::wstring INSTALLED = std::wstring(L"installed ") + REPLACING;
const std::wstring NOT_INSTALLED = std::wstring(L"not installed ") + REPLACING;

// An ending may have several rows, one for each combination of facts that changes its words, but
// needs at least one: the first test counts the distinct endings. The restart rows show which code
// wins: a removal's restart lifts an installer exit of 0 to 3010, but 1603 and 1602 stay as they
// are and their words leave the restart out.
const EndingCase kEndings[] = {
    {"ended before the install", ENDING_BEFORE_INSTALL, L"", false, 0, 0, false, 1603,
     L"not installed: the run ended before the install", 1603, L"end before the install"},
    Stopped("another checker", ENDING_CHECKER_BUSY, L": another Oldscan is still running after 60 s, nothing touched",
            1618),
    Stopped("setup.ini without codes", ENDING_PACKAGE_CODES_MISSING,
            L" at dialog 109: setup.ini lacks the package codes", 1620),
    Stopped("a question refused", ENDING_REFUSED, L" at dialog 102 (another version): not agreed", 1602),
    Stopped("newer installed", ENDING_NEWER_INSTALLED, L" at dialog 121: a newer version is installed", 1638),
    Stopped("installer service busy", ENDING_INSTALLER_SERVICE_BUSY,
            L": another installation is still running after 60 s", 1618),
    {"removal failed", ENDING_REMOVAL_FAILED, L"", false, 0, 0, false, 1603,
     L"not installed (major upgrade): the removal of A {1} failed", 1603,
     L"not install (major upgrade, replacing A {1}): A {1} would fail"},
    PackageRefused("package refused, installer failed", true, 2, 1619, 1619,
                   std::wstring(L"not installed (major upgrade): ") + PROBLEM +
                       L", nothing removed; the installer failed with code 2"),
    // The check's code holds when msiexec could not even be told, in the run as in the plan.
    PackageRefused("package refused, installer not started", false, 0, 1620, 1620,
                   std::wstring(L"not installed (major upgrade): ") + PROBLEM +
                       L", nothing removed; the installer could not be started"),
    // msiexec installing it anyway says more than the check; the plan's msiexec cannot tell.
    PackageRefused("package refused, installed anyway", true, 0, 1619, 0, INSTALLED),
    {"installer not started", ENDING_INSTALLER_NOT_STARTED, L"", false, 0, 0, false, 1603,
     L"not installed (major upgrade): the installer could not be started", 1603,
     L"not install (major upgrade, replacing A {1}): the installer could not be started"},
    InstallerExited("installed", ENDING_INSTALLER_EXITED, 0, 0, INSTALLED),
    InstallerExited("restart asked", ENDING_INSTALLER_EXITED, 3010, 3010,
                    INSTALLED + L", a restart is needed to finish"),
    InstallerExited("restart started", ENDING_INSTALLER_EXITED, 1641, 3010,
                    INSTALLED + L", a restart is needed to finish"),
    InstallerExited("cancelled in the installer", ENDING_INSTALLER_EXITED, 1602, 1602,
                    NOT_INSTALLED + L": the install was cancelled in the installer"),
    InstallerExited("installer busy after every start", ENDING_INSTALLER_EXITED, 1618, 1618,
                    NOT_INSTALLED + L": the installer failed with code 1618"),
    InstallerExited("installer failed", ENDING_INSTALLER_EXITED, 1603, 1603,
                    NOT_INSTALLED + L": the installer failed with code 1603"),
    {"installer failed after a removal", ENDING_INSTALLER_EXITED, L"", true, 1603, 0, true, 1603,
     L"not installed (major upgrade): A {1} was removed, its settings are kept in HKLM\\Software\\A; the installer "
     L"failed with code 1603; a run with an installable package installs it with those settings",
     1603, L"install (major upgrade, replacing A {1}) if every removal and the installer succeed"},
    {"cut run finished", ENDING_CUT_RUN_FINISHED, L"", false, 0, 0, false, 0, INSTALLED, 0,
     L"find the interrupted run's install done: installed (major upgrade, replacing A {1})"},
    Stopped("another product's package", ENDING_PACKAGE_NOT_DESCRIBED, L": " + NOT_DESCRIBED, 1620),
    // The removal's restart, unless the installer's own code says more.
    InstallerExited("a removal asks for a restart", ENDING_INSTALLER_EXITED_REMOVAL_RESTART, 0, 3010,
                    INSTALLED + L", a restart is needed to finish removing A {1}"),
    InstallerExited("a removal and the install ask for a restart", ENDING_INSTALLER_EXITED_REMOVAL_RESTART, 3010,
                    3010, INSTALLED + L", a restart is needed to finish removing A {1} and to finish the install"),
    InstallerExited("a removal asks for a restart, the install fails", ENDING_INSTALLER_EXITED_REMOVAL_RESTART, 1603,
                    1603, NOT_INSTALLED + L": the installer failed with code 1603"),
    InstallerExited("a removal asks for a restart, the install is cancelled", ENDING_INSTALLER_EXITED_REMOVAL_RESTART,
                    1602, 1602, NOT_INSTALLED + L": the install was cancelled in the installer"),
};

CRunOutcome OutcomeOf(const EndingCase& c)
{
    CRunOutcome outcome;
    // Set for the stopped rows as well, whose expected words mention neither, so those rows also
    // check that a stop doesn't talk about an upgrade.
    outcome.m_strRunKind = L"major upgrade";
    outcome.m_replaced = {L"A {1}"};
    if (c.ending == ENDING_REMOVAL_FAILED) {
        outcome.m_failedRemovals = {L"A {1}"};
    }
    if (c.ending == ENDING_INSTALLER_EXITED_REMOVAL_RESTART) {
        outcome.m_restartNeeded = {L"A {1}"};
    }
    if (c.removedBefore) {
        // A whole phrase, not just the product's name: the words of the run take it in as it
        // stands and go on with "; the installer failed with code 1603".
        outcome.m_removed = {L"A {1} was removed, its settings are kept in HKLM\\Software\\A"};
    }
    // The error and its text are set together, since the words quote the text and the plan's code
    // is the error.
    if (c.packageError != 0) {
        outcome.m_nPackageError = c.packageError;
        outcome.m_strPackageProblem = PROBLEM;
    }
    outcome.m_install.started = c.installerStarted;
    outcome.m_install.exitCode = c.installerExit;
    // The outcome is fresh, so this is its first ending and the one that holds.
    SetEnding(outcome, c.ending, c.stop);
    return outcome;
}

}  // namespace

TEST(RunOutcome, CodeAndWordsOfEveryEndingInTheRunAndInThePlan)
{
    // A set, because several rows share an ending: 24 rows cover 13 endings.
    std::set<int> covered;
    for (const EndingCase& c : kEndings) {
        const CRunOutcome outcome = OutcomeOf(c);
        // Stops the whole test, as the words of a wrong ending would say nothing; the checks below
        // only record a failure and go on to the next row.
        ASSERT_EQ(c.ending, outcome.m_ending) << c.label;
        covered.insert(c.ending);
        const SOutcomeLine real = DescribeOutcome(outcome, false);
        EXPECT_EQ(c.code, real.code) << c.label;
        EXPECT_EQ(c.words, real.words) << c.label;
        const SOutcomeLine plan = DescribeOutcome(outcome, true);
        EXPECT_EQ(c.planCode, plan.code) << c.label;
        EXPECT_EQ(L"plan: a real run would " + c.planWords, plan.words) << c.label;
    }
    // An ending added to RunEnding raises ENDING_COUNT and fails here until kEndings has a row for
    // it.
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
    // The stop text of the first call holds along with its ending: dialog 118 is named, not 121.
    EXPECT_EQ(L"stopped at dialog 118", DescribeOutcome(outcome, false).words);
}

// The plan names the questions a real run may be refused, each with its code.
TEST(RunOutcome, ThePlanNamesTheQuestionsItAnswered)
{
    CRunOutcome outcome;
    outcome.m_strRunKind = L"install over a different product";
    // Deliberately not in ascending order: the questions are expected in the order of this list,
    // 118 before 102.
    outcome.m_agreedDialogs = {118, 102};
    outcome.m_install.started = true;
    SetEnding(outcome, ENDING_INSTALLER_EXITED);
    // No replaced product was set, so the parentheses hold the run kind alone, without ",
    // replacing ...".
    EXPECT_EQ(L"plan: a real run would install (install over a different product) if every removal and the "
              L"installer succeed; it asks first at dialog 118, where Cancel ends it with 1602; it asks first at "
              L"dialog 102, where Cancel ends it with 1602",
              DescribeOutcome(outcome, true).words);
}

// The recovery records go once a run got through its strategy, and stay after a stop.
TEST(RunOutcome, OnlyARunThatGotThroughItsStrategyIsDoneWithItsRecords)
{
    // The two lists together name the same 13 endings as kEndings, but nothing here checks that
    // they are complete: a new ending has to be put into one of them by hand.
    const RunEnding done[] = {ENDING_REMOVAL_FAILED,   ENDING_PACKAGE_REFUSED,  ENDING_INSTALLER_NOT_STARTED,
                              ENDING_INSTALLER_EXITED, ENDING_CUT_RUN_FINISHED, ENDING_INSTALLER_EXITED_REMOVAL_RESTART};
    const RunEnding kept[] = {ENDING_BEFORE_INSTALL,  ENDING_CHECKER_BUSY,           ENDING_PACKAGE_CODES_MISSING,
                              ENDING_REFUSED,         ENDING_NEWER_INSTALLED,        ENDING_INSTALLER_SERVICE_BUSY,
                              ENDING_PACKAGE_NOT_DESCRIBED};
    for (RunEnding ending : done) {
        // A new outcome for each ending, because a second SetEnding on the same one would be
        // ignored. No other facts are set, so the ending alone has to decide the answer.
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
    // The log belongs to the failed removal named above. Its path follows the failure after a
    // semicolon, while the installer's log below stands in parentheses.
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
    // Set after the ending and still counted: DescribeOutcome reads the outcome as it is when
    // called, so one outcome serves for no warning, for one (singular) and for several (plural).
    outcome.m_nSetupIniWarnings = 1;
    EXPECT_EQ(L"plan: a real run would install (new install) if every removal and the installer succeed; the plan "
              L"wrote 1 setup.ini warning",
              DescribeOutcome(outcome, true).words);
    outcome.m_nSetupIniWarnings = 3;
    EXPECT_EQ(L"plan: a real run would install (new install) if every removal and the installer succeed; the plan "
              L"wrote 3 setup.ini warnings",
              DescribeOutcome(outcome, true).words);
}
