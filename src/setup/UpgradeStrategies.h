// The four ways of replacing installed products with the package.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

class CProductInfoReg;
class CInstalledProduct;

void DoDiffProductInstall(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                          const std::wstring& extraProps, const std::wstring& userInfo);
void DoMinorUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                    const std::wstring& extraProps, const std::wstring& userInfo);
void DoMajorUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                    const std::wstring& extraProps, const std::wstring& userInfo);
void DoCompatibleUpgrade(CProductInfoReg* products, const std::wstring& productCode, int bSilent,
                         const std::wstring& extraProps, const std::wstring& userInfo);

// A minor upgrade installs over the product in place: nothing is removed,
// only the legacy consumer server gets its marker. Always TRUE.
BOOL PrepareReinstall(CInstalledProduct* record);

// What the strategy of a run status does besides the removals, so that a
// plan of the run follows the same steps.
struct CStrategySteps {
    int installType = 0;
    bool writeBackUpdaterFlags = false;
    const wchar_t* failureMessage = nullptr;  // null: none
};

// False for a status without a strategy (the new install has none).
bool GetStrategySteps(unsigned int status, CStrategySteps* steps);

// The silent flag the strategy of `status` passes to RunUninstall for the
// record at `index`.
int GetRemovalSilentFlag(unsigned int status, int index, int bSilent);

// The record's settings are saved before the removals and put back after its own.
bool CarriesSettingsOver(const CInstalledProduct* record);

}  // namespace oldscan
