#include "product/InstalledProduct.h"

#include "app/Log.h"
#include "product/ProductInfoReg.h"
#include "system/Text.h"

namespace oldscan {

CInstalledProduct::CInstalledProduct() : m_strLogPath(GetLogFilePath() + L".txt") {}

BOOL CInstalledProduct::ReadFromRegistry(const CRegKeyPathEntry&)
{
    return FALSE;
}

BOOL CInstalledProduct::FindUninstallString()
{
    return FALSE;
}

std::wstring CInstalledProduct::GetProductKeyPath() const
{
    return Format(L"Software\\Quillon Inc.\\%s", m_strRegPath.c_str());
}

}  // namespace oldscan
