// The outcome line's code and words for every state a run can end in.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/RunOutcome.h"

using namespace oldscan;

namespace {

struct OutcomeCase {
    const char* label;
    bool decided;
    int decidedCode;
    bool removalFailed;
    bool notStarted;
    bool started;
    DWORD exitCode;
    int code;
    const wchar_t* text;
};

const OutcomeCase kOutcomes[] = {
    {"installed", false, 0, false, false, true, 0, 0, L"installed (major upgrade, replacing A {1})"},
    {"restart asked", false, 0, false, false, true, 3010, 3010,
     L"installed (major upgrade, replacing A {1}), a restart is needed to finish"},
    {"restart started", false, 0, false, false, true, 1641, 3010,
     L"installed (major upgrade, replacing A {1}), a restart is needed to finish"},
    {"cancelled in the installer", false, 0, false, false, true, 1602, 1602,
     L"not installed (major upgrade, replacing A {1}): the install was cancelled in the installer"},
    {"installer failed", false, 0, false, false, true, 1603, 1603,
     L"not installed (major upgrade, replacing A {1}): the installer failed with code 1603"},
    {"installer not started", false, 0, false, true, false, 0, 1603,
     L"not installed (major upgrade): the installer could not be started"},
    {"removal failed", false, 0, true, false, false, 0, 1603,
     L"not installed (major upgrade): the removal of A {1} failed"},
    {"nothing reached", false, 0, false, false, false, 0, 1603, L"not installed: the run ended before the install"},
    {"a stop", true, 1638, false, false, true, 0, 1638, L"stopped at dialog 121"},
};

}  // namespace

TEST(RunOutcome, CodeAndWordsOfEveryEnding)
{
    for (const OutcomeCase& c : kOutcomes) {
        CRunOutcome outcome;
        outcome.m_strRunKind = L"major upgrade";
        outcome.m_replaced = {L"A {1}"};
        if (c.decided) {
            outcome.m_bDecided = true;
            outcome.m_nCode = c.decidedCode;
            outcome.m_strStop = L" at dialog 121";
        }
        if (c.removalFailed) {
            outcome.m_failedRemovals = {L"A {1}"};
        }
        outcome.m_bInstallNotStarted = c.notStarted;
        outcome.m_bInstallStarted = c.started;
        outcome.m_dwInstallerExitCode = c.exitCode;
        EXPECT_EQ(c.code, OutcomeCode(outcome)) << c.label;
        EXPECT_EQ(std::wstring(c.text), OutcomeText(outcome)) << c.label;
    }
}

// A failed install says why when the package check knew it, and what the run
// removed before it and where the settings wait for the next run.
TEST(RunOutcome, AFailedInstallNamesThePackageProblemOrWhatWasRemoved)
{
    CRunOutcome outcome;
    outcome.m_strRunKind = L"major upgrade";
    outcome.m_replaced = {L"A {1}"};
    outcome.m_bInstallStarted = true;
    outcome.m_dwInstallerExitCode = 2;
    outcome.m_nPackageError = 1619;
    outcome.m_strPackageProblem = L"the package C:\\p\\setup.msi cannot be installed: it is missing (error 2)";
    EXPECT_EQ(1619, OutcomeCode(outcome));
    EXPECT_EQ(L"not installed (major upgrade): the package C:\\p\\setup.msi cannot be installed: it is missing "
              L"(error 2), nothing removed; the installer failed with code 2",
              OutcomeText(outcome));
    // msiexec succeeding anyway wins over the check.
    outcome.m_dwInstallerExitCode = 0;
    EXPECT_EQ(0, OutcomeCode(outcome));

    CRunOutcome removed;
    removed.m_strRunKind = L"major upgrade";
    removed.m_replaced = {L"A {1}"};
    removed.m_removed = {L"A {1} was removed, its settings are kept in HKLM\\Software\\A"};
    removed.m_bInstallStarted = true;
    removed.m_dwInstallerExitCode = 1603;
    EXPECT_EQ(1603, OutcomeCode(removed));
    EXPECT_EQ(L"not installed (major upgrade): A {1} was removed, its settings are kept in HKLM\\Software\\A; the "
              L"installer failed with code 1603; a run with an installable package installs it with those settings",
              OutcomeText(removed));
    // Still busy after the installer's own 1618 and every start again.
    removed.m_dwInstallerExitCode = 1618;
    EXPECT_EQ(1618, OutcomeCode(removed));
}
