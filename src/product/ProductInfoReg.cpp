#include "product/ProductInfoReg.h"

#include "app/Log.h"

namespace oldscan {

CProductInfoReg::CProductInfoReg() : m_strInstallLogPath(GetLogFilePath() + L".txt") {}

BOOL CProductInfoReg::Load()
{
    ReadSetupIni();
    return InitRegPaths();
}

void CProductInfoReg::ReadSetupIni() {}

BOOL CProductInfoReg::InitRegPaths()
{
    return !m_installedProducts.empty();
}

BOOL CProductInfoReg::AddLegacyProduct()
{
    return FALSE;
}

CInstalledProduct* CProductInfoReg::GetInstalledProduct(int index) const
{
    if (index < 0 || index >= GetInstalledCount()) {
        return nullptr;
    }
    return m_installedProducts[static_cast<size_t>(index)].get();
}

CCompatibleProduct* CProductInfoReg::GetCompatibleProduct(int index) const
{
    if (index < 0 || index >= GetCompatibleCount()) {
        return nullptr;
    }
    return m_compatibleProducts[static_cast<size_t>(index)].get();
}

}  // namespace oldscan
