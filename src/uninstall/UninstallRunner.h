// Removing one installed product before the package is installed: through
// its own uninstaller (Windows Installer or InstallShield) or, in the special
// case of a silent run that can obtain the console user's token, by force.
#pragma once

#include <string>

#include "system/ConsoleSession.h"

namespace oldscan {

class CInstalledProduct;

// What one removal did.
struct SRemoval {
    // 1 when the product is gone or there was nothing to remove, 0 when its
    // uninstall entry is still there afterwards; in the forced way the result
    // of ForceUninstall.
    int result = 1;
    bool exitCodeKnown = false;  // an uninstaller ran and its exit code was read
    unsigned long exitCode = 0;
    // A Windows Installer removal answered 3010 or 1641: the files it could
    // not replace go at the next restart, which it was told not to make.
    bool restartNeeded = false;
    std::wstring logPath;  // the verbose installer log it wrote; empty when none ran with one
};

// `consoleToken` is the run's answer to whether the console user's token can
// be had: with it, a silent InstallShield removal is forced.
SRemoval RemoveInstalledProduct(CInstalledProduct* record, const std::wstring& productCode, int bSilent,
                                ConsoleUserToken consoleToken);
// The same, its result alone.
int RunUninstall(CInstalledProduct* record, const std::wstring& productCode, int bSilent,
                 ConsoleUserToken consoleToken);

// The verbose log of one Windows Installer removal: beside the install's
// log, with the uninstall code before the first dot of its name
// ("Oldscan.log.txt" gives "Oldscan.{code}.log.txt"), so that the install's
// log never overwrites it. A code that is not a code is reduced to letters,
// digits, dashes and braces, so that it can never name another folder.
std::wstring RemovalLogPath(const std::wstring& installLogPath, const std::wstring& uninstallCode);

// Renames `fromName` to `toName`, both in the current directory; never
// replaces an existing `toName`.
bool RenameSetupfile(const std::wstring& fromName, const std::wstring& toName);

}  // namespace oldscan
