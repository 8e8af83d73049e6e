/*
 * Tests and waits out a named mutex that marks a running installation.
 */
#include "setup/InstallerService.h"

#include "system/NamedMutex.h"

namespace oldscan {

const wchar_t INSTALLER_SERVICE_MUTEX[] = L"Global\\_MSIExecute";

bool IsInstallerServiceBusy()
{
    return IsNamedMutexHeld(INSTALLER_SERVICE_MUTEX);
}

bool WaitForInstallerService(const SWaitLimits& limits)
{
    const auto becameFree = [](DWORD waitMs) {
        // The pause precedes the look, so the answer is the state after the wait.
        PauseFor(waitMs);
        return !IsInstallerServiceBusy();
    };
    return WaitWhileBusy(becameFree, limits, L"Another installation", INSTALLER_SERVICE_MUTEX) != BUSY_WAIT_STILL_BUSY;
}

}  // namespace oldscan
