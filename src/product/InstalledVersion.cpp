/*
 * Decides whether the package's version may go over the installed one, taking the first record of
 * the product list as the installed product.
 */
#include "product/InstalledVersion.h"

#include "product/ProductInfoReg.h"
#include "system/ModuleVersion.h"

namespace oldscan {

int CheckVersionRule(const std::wstring& packageVersion, const std::wstring& installedVersion,
                     UpgradeVersionRule rule)
{
    const int c = CompareVersion(packageVersion, installedVersion);
    if (rule == VERSION_FOR_MINOR_UPGRADE) {
        // Equal versions compare as 0, which passes a minor upgrade and fails a major one.
        return c >= 0 ? 1 : 0;
    }
    return c > 0 ? 1 : 0;
}

int CheckInstalledVersion(const CProductInfoReg* products, UpgradeVersionRule rule)
{
    // The checker is built with the package and carries its version as its product version.
    const std::wstring packageVersion = GetModuleVersion(MODULE_PRODUCT_VERSION);
    const CInstalledProduct* first = products != nullptr ? products->GetInstalledProduct(0) : nullptr;
    // With no list or no record, an empty version enters the same comparison.
    const std::wstring installedVersion = first != nullptr ? first->m_strVersion : std::wstring();
    return CheckVersionRule(packageVersion, installedVersion, rule);
}

}  // namespace oldscan
