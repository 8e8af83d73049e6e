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

#include "system/ProcessControl.h"
#include "uninstall/ForceContext.h"

namespace oldscan {

// What the installed package `packagePath` has registered when the installer
// succeeds, as far as the forced service install reads it afterwards: its
// uninstall entry and its Installer registration, and the files it puts in
// place, among them the service programs of its server folder. Asked only
// where the installer is not really started (a plan).
SExpectedWork InstalledPackageWork(const std::wstring& productCode, const std::wstring& packagePath);

}  // namespace oldscan
