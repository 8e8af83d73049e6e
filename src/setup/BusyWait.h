// Waiting for something that another process holds (the Windows Installer's
// service, another checker): looked at about once a second, for at most ten
// minutes, with one log line when the wait begins and one when it ends.
#pragma once

#include <windows.h>

#include <functional>

namespace oldscan {

struct SWaitLimits {
    DWORD limitMs = 10 * 60 * 1000;
    DWORD passMs = 1000;
};

enum BusyWaitResult {
    BUSY_WAIT_FREE = 0,     // free at the first look: nothing logged
    BUSY_WAIT_FREED = 1,    // free after some passes
    BUSY_WAIT_STILL_BUSY = 2,
};

// `becameFree(waitMs)` looks once, waiting up to `waitMs` for the holder (0:
// at once); it is called first with 0, then with `passMs` for as many passes
// as fit in `limitMs` (at least one). `subject` begins the log lines: "Another
// installation", "Another Oldscan"; `mutexName` is what shows it running.
BusyWaitResult WaitWhileBusy(const std::function<bool(DWORD waitMs)>& becameFree, const SWaitLimits& limits,
                             const wchar_t* subject, const wchar_t* mutexName);

// "at most <n> s": how the plan and the stops name the limit.
DWORD WaitLimitSeconds(const SWaitLimits& limits);

}  // namespace oldscan
