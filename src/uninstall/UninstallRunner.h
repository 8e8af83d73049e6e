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

}  // namespace oldscan
