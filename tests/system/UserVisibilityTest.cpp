// Whether a user can see the program's windows, decided on what Windows
// reports about the window station and the session. Wine has no session 0
// and no service window station, so the decision is a table here; the end
// to end runs on a station of the test's own are in e2e_unattended.
#include <gtest/gtest.h>
#include <windows.h>

#include "system/UserVisibility.h"

using namespace oldscan;

namespace {

struct VisibilityCase {
    const char* name;
    SStationFacts facts;
    UserVisibility expected;
};

SStationFacts Facts(bool flagsKnown, DWORD flags, bool sessionKnown, DWORD session)
{
    SStationFacts facts;
    facts.flagsKnown = flagsKnown;
    facts.flags = flags;
    facts.sessionKnown = sessionKnown;
    facts.sessionId = session;
    return facts;
}

TEST(UserVisibility, DecidedOnTheWindowStationAndTheSession)
{
    const VisibilityCase cases[] = {
        {"interactive user's WinSta0 in session 1", Facts(true, WSF_VISIBLE, true, 1), VISIBLE_TO_USER},
        {"a remote desktop session", Facts(true, WSF_VISIBLE, true, 3), VISIBLE_TO_USER},
        {"visible station, session unknown", Facts(true, WSF_VISIBLE, false, 0), VISIBLE_TO_USER},
        {"service window station in session 0", Facts(true, 0, true, 0), STATION_NOT_VISIBLE},
        {"a station of its own in a user's session", Facts(true, 0, true, 1), STATION_NOT_VISIBLE},
        {"other flag bits without WSF_VISIBLE", Facts(true, ~static_cast<DWORD>(WSF_VISIBLE), true, 1),
         STATION_NOT_VISIBLE},
        {"session 0's WinSta0 (interactive services)", Facts(true, WSF_VISIBLE, true, 0), SERVICE_SESSION},
        {"flags unreadable", Facts(false, WSF_VISIBLE, true, 1), STATION_UNKNOWN},
        {"nothing readable", Facts(false, 0, false, 0), STATION_UNKNOWN},
    };
    for (const VisibilityCase& c : cases) {
        EXPECT_EQ(c.expected, JudgeUserVisibility(c.facts)) << c.name;
    }
}

TEST(UserVisibility, EveryAnswerHasItsWords)
{
    for (UserVisibility v : {VISIBLE_TO_USER, STATION_NOT_VISIBLE, SERVICE_SESSION, STATION_UNKNOWN}) {
        EXPECT_NE(nullptr, DescribeUserVisibility(v));
    }
    EXPECT_STREQ(L"its window station is not visible", DescribeUserVisibility(STATION_NOT_VISIBLE));
    EXPECT_STREQ(L"it runs in session 0", DescribeUserVisibility(SERVICE_SESSION));
}

// A test runs on the prefix's visible WinSta0 in a user's session.
TEST(UserVisibility, TheTestsOwnStationIsVisible)
{
    const SStationFacts facts = QueryStationFacts();
    EXPECT_TRUE(facts.flagsKnown);
    EXPECT_NE(0u, facts.flags & WSF_VISIBLE) << "flags " << facts.flags;
    EXPECT_EQ(VISIBLE_TO_USER, JudgeUserVisibility(facts)) << "session " << facts.sessionId;
}

}  // namespace
