/*
 * Repeats a look that the caller supplies until it succeeds or the passes run out. The waiting
 * happens inside that callback; nothing here sleeps.
 */
#include "setup/BusyWait.h"

#include "system/Log.h"

namespace oldscan {

DWORD WaitLimitSeconds(const SWaitLimits& limits)
{
    return limits.limitMs / 1000;
}

BusyWaitResult WaitWhileBusy(const std::function<bool(DWORD waitMs)>& becameFree, const SWaitLimits& limits,
                             const wchar_t* subject, const wchar_t* mutexName)
{
    if (becameFree(0)) {
        return BUSY_WAIT_FREE;
    }
    // The defaults give 600000 / 1000 = 600 passes. The floor of 1 here prevents a division by
    // zero, and the one below grants a pass when the limit is shorter than one.
    const DWORD passMs = limits.passMs > 0 ? limits.passMs : 1;
    const DWORD passes = limits.limitMs / passMs > 0 ? limits.limitMs / passMs : 1;
    WriteLog(L"%s is running (%s is held): waiting for it, looking every %u ms, at most %u s", subject, mutexName,
             passMs, WaitLimitSeconds(limits));
    // The time is counted in passes, so that a slow look never stretches the limit unseen.
    for (DWORD pass = 1; pass <= passes; ++pass) {
        if (becameFree(passMs)) {
            WriteLog(L"%s has ended after %u of %u passes: going on", subject, pass, passes);
            return BUSY_WAIT_FREED;
        }
    }
    WriteLog(L"%s is still running after %u s: giving up", subject, WaitLimitSeconds(limits));
    return BUSY_WAIT_STILL_BUSY;
}

}  // namespace oldscan
