// Forced removal of an installed server edition, and the forced install of
// the streamer's service after a special-case setup. What the uninstall runner
// and the setup launcher call:
//
//   CForceUninstall context;                       // one fresh context per job
//   context.ForceUninstall(productCode, serverType);
//   context.ForceInstallService(packageProductCode);
//
// Both are members of the context class in uninstall/ForceContext.h; their
// steps live in UpdaterUnregistration, ProgramFiles and InstallerRegistration.
#pragma once

#include "uninstall/ForceContext.h"

namespace oldscan {


// The uninstall entry the forced removal of `productCode` reads (the code upper-cased).
std::wstring ForcedUninstallEntryPath(const std::wstring& productCode);

}  // namespace oldscan
