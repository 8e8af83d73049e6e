// One checker at a time on a machine: a second one started while the first
// runs (a double click, a deployment tool that tries again) would take the
// first one's response-file copy and settings copies for what a cut run left,
// and put them back under its feet. The turn is a named mutex of the global
// namespace, taken right after the log is ready and held to the end.
#pragma once

#include "setup/BusyWait.h"
#include "system/NamedMutex.h"

namespace oldscan {

extern const wchar_t CHECKER_MUTEX[];

class CCheckerTurn {
public:
    CCheckerTurn();

    // Waits while another checker runs: true once this one has the turn;
    // false when the other one still runs at the limit (logged).
    bool Wait(const SWaitLimits& limits = SWaitLimits());

    // For a plan, which never waits: whether another checker runs now.
    static bool IsAnotherRunning();

private:
    CNamedMutex m_mutex;
};

}  // namespace oldscan
