// The Windows Installer service runs one installation at a time; while
// another one runs it holds the documented mutex "Global\_MSIExecute". The
// checker looks before it changes anything, and again when msiexec itself
// answers that the service is busy.
#pragma once

#include "setup/BusyWait.h"

namespace oldscan {

extern const wchar_t INSTALLER_SERVICE_MUTEX[];

// Whether another installation is running now; looks once, never waits.
bool IsInstallerServiceBusy();

// Waits while another installation runs: true when the service is free, at
// once or within the limit; false when it is still busy then (logged).
bool WaitForInstallerService(const SWaitLimits& limits = SWaitLimits());

}  // namespace oldscan
