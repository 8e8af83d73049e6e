// The four ways of replacing installed products with the package.
#pragma once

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

}  // namespace oldscan
