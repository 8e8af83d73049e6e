// Removing one installed product before the package is installed: through
// its own uninstaller (Windows Installer or InstallShield) or, in the special
// case of a silent run that can obtain the console user's token, by force.
#pragma once

#include <string>

namespace oldscan {

class CInstalledProduct;

// 1 when the product is gone or there was nothing to remove, 0 when its
// uninstall entry is still there afterwards; in the forced way the result of
// ForceUninstall.
int RunUninstall(CInstalledProduct* record, const std::wstring& productCode, int bSilent);

// Renames `fromName` to `toName`, both in the current directory; never
// replaces an existing `toName`.
bool RenameSetupfile(const std::wstring& fromName, const std::wstring& toName);

// The Windows Installer uninstall command of `record`: its registered command
// with the verbose log (and /qn when silent).
std::wstring MsiUninstallCommand(const CInstalledProduct& record, int bSilent);

// The silent InstallShield command: the registered uninstaller driven by the
// response file "uninst.iss" of `folder`.
std::wstring SilentInstallShieldCommandLine(const std::wstring& uninstallString, const std::wstring& folder);

// The server type a forced removal of `record` works with: 0 for the
// streamer, 1 for a business edition, 2 for the one whose settings live under
// the remote server key.
int GetForcedServerType(const CInstalledProduct& record);

}  // namespace oldscan
