// TEMPORARY stand-ins for parts of other branches that are not merged yet;
// CMakeLists.txt compiles each only while the real one is missing.
#include <string>

#include "app/Log.h"

#ifdef OLDSCAN_PENDING_FORCE_UNINSTALL
#include "setup/TemporaryPeers.h"
#endif
#ifdef OLDSCAN_PENDING_UNINSTALL_RUNNER
#include "uninstall/UninstallRunner.h"
#endif

namespace oldscan {

#ifdef OLDSCAN_PENDING_FORCE_UNINSTALL
int CForceUninstall::ForceInstallService(const std::wstring&)
{
    WriteLog(L"[pending] ForceInstallService not merged yet");
    return 0;
}
#endif

#ifdef OLDSCAN_PENDING_UNINSTALL_RUNNER
int RunUninstall(CInstalledProduct*, const std::wstring&, int)
{
    WriteLog(L"[pending] RunUninstall not merged yet");
    return 0;
}
#endif

}  // namespace oldscan
