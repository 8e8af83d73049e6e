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

}  // namespace oldscan
