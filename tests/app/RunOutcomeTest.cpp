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
            outcome.m_strStop = L"at dialog 121";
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
