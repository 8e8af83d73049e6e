/*
 * Compares the package's codes and names with the installed records and reduces the result to one
 * update status word. GetUpdateStatus branches on the number of records: none means a new install,
 * one is classified alone, and several let the first decide. CompareProduct gives the basic
 * verdict, and MatchCompatible can turn "different" into "compatible". Results are also left in
 * shared state, in the records' status and compatible pointer and in the product list's server
 * mode flag, so the records and the compatible list must be loaded first.
 */
#include "app/UpdateClassification.h"

#include "system/Log.h"
#include "system/ModuleVersion.h"
#include "product/ProductCode.h"
#include "product/ProductInfoReg.h"
#include "system/Registry.h"
#include "system/Text.h"

namespace oldscan {

static unsigned int ClassifySingle(CProductInfoReg* products, CInstalledProduct* record,
                                   const std::wstring& productCode, const std::wstring& upgradeCode,
                                   const std::wstring& zupName, const std::wstring& zupProduct)
{
    unsigned int status = static_cast<unsigned int>(CompareProduct(record, productCode, upgradeCode, zupName, zupProduct));
    int forceQneMode = 0;
    // Only a record that compares as different is looked up in the compatible list; a minor or
    // major result stands, and its m_pCompatible is left as it was.
    if (status == UPDATE_DIFF_PRODUCT && MatchCompatible(products, record, &forceQneMode)) {
        status = UPDATE_COMPATIBLE;
        // The flag is only raised here: an entry with 0 leaves the value it had before.
        if (forceQneMode != 0) {
            products->m_bForceServerMode = 1;
        }
    }
    record->m_nUpdateStat = static_cast<int>(status);
    return status;
}

// With several products the first decides the status; the others only get
// their own record status.
static unsigned int ClassifySeveral(CProductInfoReg* products, const std::wstring& productCode,
                                    const std::wstring& upgradeCode, const std::wstring& zupName,
                                    const std::wstring& zupProduct)
{
    unsigned int status = 0;
    bool first = true;
    for (const auto& owned : products->m_installedProducts) {
        CInstalledProduct* record = owned.get();
        if (record == nullptr) {
            continue;
        }
        unsigned int own = static_cast<unsigned int>(CompareProduct(record, productCode, upgradeCode, zupName, zupProduct));
        if (first) {
            first = false;
            status = own;
            if (!HasServerModeValue(record)) {
                // The multiple flag goes into the returned status only, and "different" is raised
                // to major with it. A first record that compares as 1 without the registry value
                // returns 4 | 0x80 = 0x84, while its m_nUpdateStat stays 1. With the value
                // present, the plain 1 is returned.
                status = (own == UPDATE_DIFF_PRODUCT ? UPDATE_MAJOR : own) | UPDATE_MULTIPLE;
            }
        } else {
            int forceQneMode = 0;
            if (own == UPDATE_DIFF_PRODUCT && MatchCompatible(products, record, &forceQneMode)) {
                own = UPDATE_COMPATIBLE;
            }
        }
        record->m_nUpdateStat = static_cast<int>(own);
    }
    return status;
}

unsigned int GetUpdateStatus(CProductInfoReg* products, const std::wstring& productCode,
                             const std::wstring& upgradeCode, const std::wstring& zupName,
                             const std::wstring& zupProduct)
{
    WriteLog(L"strProductCode:%s, strUpgradeCode:%s", productCode.c_str(), upgradeCode.c_str());
    const int count = products != nullptr ? products->GetInstalledCount() : 0;
    WriteLog(L"CurrentInstallProduct size:%d", count);
    if (count == 0) {
        return UPDATE_NEW_INSTALL;
    }
    if (count == 1) {
        CInstalledProduct* record = products->GetInstalledProduct(0);
        if (record == nullptr) {
            return UPDATE_NEW_INSTALL;
        }
        return ClassifySingle(products, record, productCode, upgradeCode, zupName, zupProduct);
    }
    return ClassifySeveral(products, productCode, upgradeCode, zupName, zupProduct);
}

int CompareProduct(const CInstalledProduct* record, const std::wstring& productCode,
                   const std::wstring& upgradeCode, const std::wstring& zupName,
                   const std::wstring& zupProduct)
{
    // SameCode ignores case and missing braces. Two empty codes also count as equal, so a code
    // missing on both sides is a match.
    const bool sameProduct = SameCode(record->m_strProductCode, productCode);
    const bool sameUpgrade = SameCode(record->m_strUpgradeCode, upgradeCode);
    if (sameProduct && sameUpgrade) {
        // Even with both codes equal, a record with CloudEnable set is a different product.
        // ReadLegacyEdition is what fills this field.
        if (record->m_nCloudEnable != 0) {
            return UPDATE_DIFF_PRODUCT;
        }
        return record->m_bUseMsiInstaller ? UPDATE_MINOR : UPDATE_MAJOR;
    }
    if (sameUpgrade) {
        return UPDATE_MAJOR;
    }
    if (sameProduct) {
        return UPDATE_DIFF_PRODUCT;
    }
    // With neither code equal, both names must match: an equal zupName with another zupProduct
    // still gives UPDATE_DIFF_PRODUCT.
    return EqualsNoCase(record->m_strZupName, zupName) && EqualsNoCase(record->m_strZupProduct, zupProduct)
               ? UPDATE_MAJOR
               : UPDATE_DIFF_PRODUCT;
}

bool MatchCompatible(const CProductInfoReg* products, CInstalledProduct* record, int* forceQneMode)
{
    for (const auto& owned : products->m_compatibleProducts) {
        CCompatibleProduct* entry = owned.get();
        // The first matching entry wins, so the order of the list matters when two entries carry
        // the same codes and name.
        if (entry != nullptr && SameCode(entry->m_strProductCode, record->m_strProductCode) &&
            SameCode(entry->m_strUpgradeCode, record->m_strUpgradeCode) &&
            EqualsNoCase(entry->m_strZupName, record->m_strZupName)) {
            // Borrowed pointer: it holds until ReadSetupIniFrom clears the compatible list.
            record->m_pCompatible = entry;
            if (forceQneMode != nullptr) {
                *forceQneMode = entry->m_nForceQneMode;
            }
            return true;
        }
    }
    return false;
}

bool HasServerModeValue(const CInstalledProduct* record)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    // A product key that cannot be opened counts as one without the value, which makes
    // ClassifySeveral add UPDATE_MULTIPLE.
    if (!registry.SetKey(record->GetProductKeyPath(), FALSE)) {
        return false;
    }
    return registry.ValueExists(L"VXServerMode") != FALSE;
}

}  // namespace oldscan
