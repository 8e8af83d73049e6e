// What kind of run this is: the package compared with every installed product.
#pragma once

#include <string>

namespace oldscan {

class CProductInfoReg;
class CInstalledProduct;

// The update status word: one of the first five values, possibly with
// UPDATE_MULTIPLE added. Records carry 1, 2, 4 or 8 in m_nUpdateStat.
static const unsigned int UPDATE_NEW_INSTALL = 0;
static const unsigned int UPDATE_DIFF_PRODUCT = 1;
static const unsigned int UPDATE_MINOR = 2;
static const unsigned int UPDATE_MAJOR = 4;
static const unsigned int UPDATE_COMPATIBLE = 8;
static const unsigned int UPDATE_MULTIPLE = 0x80;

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

// The rule alone: the package version against the installed one.
int CheckVersionRule(const std::wstring& packageVersion, const std::wstring& installedVersion, int minor);

// `minor` 1 before a minor upgrade, 0 before a major one; 1 when it may go on.
int CheckInstalledVersion(const CProductInfoReg* products, int minor);

}  // namespace oldscan
