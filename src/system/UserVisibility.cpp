/*
 * Decides whether a user can see this process's windows, from its window station's flags and its
 * session id. AskRunVisibility gathers the facts, then judges them, and keeps both together. The
 * judgement asks Windows nothing, so the same facts give the same answer.
 */
#include "system/UserVisibility.h"

namespace oldscan {

static const DWORD SERVICE_SESSION_ID = 0;

UserVisibility JudgeUserVisibility(const SStationFacts& facts)
{
    // Unread flags are 0 and would pass for a station that is not visible; testing this first
    // keeps the two reasons apart.
    if (!facts.flagsKnown) {
        return STATION_UNKNOWN;
    }
    if ((facts.flags & WSF_VISIBLE) == 0) {
        return STATION_NOT_VISIBLE;
    }
    // Session 0's own window station is marked visible, yet no user's screen shows it.
    if (facts.sessionKnown && facts.sessionId == SERVICE_SESSION_ID) {
        return SERVICE_SESSION;
    }
    return VISIBLE_TO_USER;
}

SStationFacts QueryStationFacts()
{
    SStationFacts facts;
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    HWINSTA station = ::GetProcessWindowStation();  // not to be closed
    if (station != nullptr &&
        ::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), &needed)) {
        facts.flagsKnown = true;
        facts.flags = static_cast<DWORD>(flags.dwFlags);
    }
    DWORD session = 0;
    // On failure sessionKnown stays false, so the default id of 0 is not mistaken for session 0.
    if (::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) {
        facts.sessionKnown = true;
        facts.sessionId = session;
    }
    return facts;
}

SRunVisibility AskRunVisibility()
{
    SRunVisibility seen;
    seen.facts = QueryStationFacts();
    seen.visibility = JudgeUserVisibility(seen.facts);
    return seen;
}

const wchar_t* DescribeUserVisibility(UserVisibility visibility)
{
    switch (visibility) {
    case VISIBLE_TO_USER:
        return L"a user can see it";
    case STATION_NOT_VISIBLE:
        return L"its window station is not visible";
    case SERVICE_SESSION:
        return L"it runs in session 0";
    // STATION_UNKNOWN lands here, as would a value outside the enum.
    default:
        return L"its window station's flags cannot be read";
    }
}

}  // namespace oldscan
