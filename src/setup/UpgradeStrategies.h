// The four ways of replacing installed products with the package.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "setup/SetupLauncher.h"

namespace oldscan {

class CProductInfoReg;
class CInstalledProduct;

// What a strategy did: the records whose removal failed or went through, and, when every
// removal went through, what became of the installer.
struct SStrategyResult {
    std::vector<const CInstalledProduct*> failedRemovals;
    std::vector<const CInstalledProduct*> removed;  // gone by their removal (a minor upgrade's are not)
    std::vector<const CInstalledProduct*> nothingRemoved;  // counted as removed, their entry names no uninstaller
    std::vector<const CInstalledProduct*> restartNeeded;   // removed, a restart finishes their removal
    // The removals that wrote an installer log of their own, and where.
    std::vector<std::pair<const CInstalledProduct*, std::wstring>> removalLogs;
    bool installReached = false;
    SInstallResult install;
};

// `consoleToken` is the run's answer to whether the console user's token can
// be had, for every removal and the install.
SStrategyResult DoDiffProductInstall(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                                     ConsoleUserToken consoleToken, const std::wstring& extraProps,
                                     const std::wstring& userInfo);
SStrategyResult DoMinorUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                               ConsoleUserToken consoleToken, const std::wstring& extraProps,
                               const std::wstring& userInfo);
SStrategyResult DoMajorUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                               ConsoleUserToken consoleToken, const std::wstring& extraProps,
                               const std::wstring& userInfo);
SStrategyResult DoCompatibleUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                                    ConsoleUserToken consoleToken, const std::wstring& extraProps,
                                    const std::wstring& userInfo);

// The install type of the strategy of `status`; false for a status without
// one (the new install).
bool GetStrategyInstallType(unsigned int status, int* installType);

// A minor upgrade installs over the product in place: nothing is removed,
// only the legacy consumer server gets its marker.
void PrepareReinstall(CInstalledProduct* record);

}  // namespace oldscan
