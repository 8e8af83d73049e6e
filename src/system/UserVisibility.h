// Whether a user can see what this process shows. A service, or a program a
// deployment tool starts as the system account, runs on a window station
// that is not drawn on any screen (no WSF_VISIBLE), or in session 0, which
// no user has logged on to since Windows Vista: a dialog there waits for an
// answer that never comes.
#pragma once

#include <windows.h>

namespace oldscan {

// What Windows reports about the process's window station and session.
struct SStationFacts {
    bool flagsKnown = false;  // GetUserObjectInformationW(UOI_FLAGS) answered
    DWORD flags = 0;          // USEROBJECTFLAGS.dwFlags of the window station
    bool sessionKnown = false;
    DWORD sessionId = 0;
};

// Why nobody can see the process's windows; VISIBLE_TO_USER when a user can.
enum UserVisibility {
    VISIBLE_TO_USER = 0,
    STATION_NOT_VISIBLE,   // the window station lacks WSF_VISIBLE
    SERVICE_SESSION,       // session 0
    STATION_UNKNOWN,       // the window station's flags cannot be read
};

// The decision alone, on what Windows reported. Flags that cannot be read
// count as not visible: a dialog nobody may see blocks the run for ever,
// while one not shown only takes the answer that changes nothing.
UserVisibility JudgeUserVisibility(const SStationFacts& facts);

// The facts of this process, asked now.
SStationFacts QueryStationFacts();

// "the window station is not visible", ...: why, for the log.
const wchar_t* DescribeUserVisibility(UserVisibility visibility);

// The facts and the decision on them, asked once for a run.
struct SRunVisibility {
    SStationFacts facts;
    UserVisibility visibility = VISIBLE_TO_USER;
};
SRunVisibility AskRunVisibility();

}  // namespace oldscan
