// The four ways of replacing installed products with the package.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "setup/SetupLauncher.h"

namespace oldscan {

class CProductInfoReg;
class CInstalledProduct;

// What a strategy did: the records whose removal failed, and, when every
// removal went through, what became of the installer.
struct SStrategyResult {
    std::vector<const CInstalledProduct*> failedRemovals;
    bool installReached = false;
    SInstallResult install;
};

SStrategyResult DoDiffProductInstall(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                                     const std::wstring& extraProps, const std::wstring& userInfo);
SStrategyResult DoMinorUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                               const std::wstring& extraProps, const std::wstring& userInfo);
SStrategyResult DoMajorUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                               const std::wstring& extraProps, const std::wstring& userInfo);
SStrategyResult DoCompatibleUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                                    const std::wstring& extraProps, const std::wstring& userInfo);

// A minor upgrade installs over the product in place: nothing is removed,
// only the legacy consumer server gets its marker. Always TRUE.
BOOL PrepareReinstall(CInstalledProduct* record);

}  // namespace oldscan
