#include "product/ProductInfoIni.h"

#include "system/Log.h"
#include "product/ProductCode.h"
#include "product/SetupIni.h"

namespace oldscan {

static const wchar_t PACKAGE_SECTION[] = L"OLDSCAN";

BOOL CProductInfoIni::Load()
{
    return LoadFrom(GetSetupIniPath());
}

// A code written without its braces is still the code: with them it meets
// the registry's codes, the package's and msiexec's command lines.
static std::wstring ReadPackageCode(const std::wstring& iniPath, const wchar_t* key)
{
    const std::wstring written = ReadIniString(iniPath, PACKAGE_SECTION, key);
    if (!IsBareCode(written)) {
        return written;
    }
    const std::wstring code = WithBraces(written);
    WriteLog(L"setup.ini %s %s has no braces: read as %s", key, written.c_str(), code.c_str());
    return code;
}

BOOL CProductInfoIni::LoadFrom(const std::wstring& iniPath)
{
    m_strProductCode = ReadPackageCode(iniPath, L"PRODUCTID");
    m_strUpgradeCode = ReadPackageCode(iniPath, L"UPGRADEID");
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
