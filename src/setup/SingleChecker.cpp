#include "setup/SingleChecker.h"

#include "system/Log.h"

namespace oldscan {

const wchar_t CHECKER_MUTEX[] = L"Global\\Quillon Oldscan checker";
// A user may create any object of the global namespace before the checker
// starts; where Windows has private namespaces, the turn lives in one only
// the administrators can create.
const wchar_t CHECKER_NAMESPACE[] = L"Quillon Oldscan";

static SMutexPlace CheckerPlace()
{
    return SMutexPlace{CHECKER_MUTEX, CHECKER_NAMESPACE};
}

CCheckerTurn::CCheckerTurn() : m_mutex(CheckerPlace())
{
}

bool CCheckerTurn::Wait(const SWaitLimits& limits)
{
    const auto becameFree = [this](DWORD waitMs) { return m_mutex.Take(waitMs); };
    if (WaitWhileBusy(becameFree, limits, L"Another Oldscan", CHECKER_MUTEX) == BUSY_WAIT_STILL_BUSY) {
        return false;
    }
    if (m_mutex.WasAbandoned()) {
        // What it left is for the recovery of the cut run, which comes next.
        WriteLog(L"The Oldscan before this one ended while it ran: it was cut off");
    }
    return true;
}

bool CCheckerTurn::IsAnotherRunning()
{
    return IsNamedMutexHeld(CheckerPlace());
}

}  // namespace oldscan
