#include "product/ProductInfoIni.h"

#include "system/Log.h"
#include "product/SetupIni.h"

namespace oldscan {

static const wchar_t PACKAGE_SECTION[] = L"OLDSCAN";

BOOL CProductInfoIni::Load()
{
    return LoadFrom(GetSetupIniPath());
}

BOOL CProductInfoIni::LoadFrom(const std::wstring& iniPath)
{
    m_strProductCode = ReadIniString(iniPath, PACKAGE_SECTION, L"PRODUCTID");
    m_strUpgradeCode = ReadIniString(iniPath, PACKAGE_SECTION, L"UPGRADEID");
    m_strZupName = ReadIniString(iniPath, PACKAGE_SECTION, L"ZUPNAME");
    m_strZupProduct = ReadIniString(iniPath, PACKAGE_SECTION, L"ZUPPRODUCT");
    if (!m_strProductCode.empty() && !m_strUpgradeCode.empty() && !m_strZupName.empty() &&
        !m_strZupProduct.empty()) {
        return 1;
    }
    WriteLog(L"Read ini failed");
    return 0;
}

}  // namespace oldscan
