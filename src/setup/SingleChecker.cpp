#include "setup/SingleChecker.h"

namespace oldscan {

const wchar_t CHECKER_MUTEX[] = L"Global\\Quillon Oldscan checker";

CCheckerTurn::CCheckerTurn() : m_mutex(CHECKER_MUTEX)
{
}

bool CCheckerTurn::Wait(const SWaitLimits& limits)
{
    const auto becameFree = [this](DWORD waitMs) { return m_mutex.Take(waitMs); };
    return WaitWhileBusy(becameFree, limits, L"Another Oldscan", CHECKER_MUTEX) != BUSY_WAIT_STILL_BUSY;
}

bool CCheckerTurn::IsAnotherRunning()
{
    return IsNamedMutexHeld(CHECKER_MUTEX);
}

}  // namespace oldscan
