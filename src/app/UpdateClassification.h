// What kind of run this is: the package compared with every installed product.
#pragma once

#include <string>

#include "product/InstalledProduct.h"
#include "product/InstalledVersion.h"

namespace oldscan {

class CProductInfoReg;
class CInstalledProduct;

unsigned int GetUpdateStatus(CProductInfoReg* products, const std::wstring& productCode,
                             const std::wstring& upgradeCode, const std::wstring& zupName,
                             const std::wstring& zupProduct);

// 1, 2 or 4 for one installed record against the package's values.
int CompareProduct(const CInstalledProduct* record, const std::wstring& productCode,
                   const std::wstring& upgradeCode, const std::wstring& zupName,
                   const std::wstring& zupProduct);

// On a match sets record->m_pCompatible and hands back the entry's
// FORCEQNEMODE through `forceQneMode`.
bool MatchCompatible(const CProductInfoReg* products, CInstalledProduct* record, int* forceQneMode);

// The record's product key in HKLM holds "VXServerMode".
bool HasServerModeValue(const CInstalledProduct* record);

}  // namespace oldscan
