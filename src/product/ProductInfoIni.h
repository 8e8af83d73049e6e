// The package's own identity, from section "OLDSCAN" of setup.ini.
#pragma once

#include "product/BaseProductInfo.h"

#include <string>

namespace oldscan {

class CProductInfoIni final : public CBaseProductInfo {
public:
    CProductInfoIni() = default;
    ~CProductInfoIni() = default;

    // 1 when all four values were found and are not empty; otherwise logs
    // "Read ini failed" and keeps what was found. A code without braces is
    // taken with them, and logged.
    BOOL Load() override;
    // The same from a given file; Load reads the setup.ini beside the program.
    BOOL LoadFrom(const std::wstring& iniPath);

    std::wstring GetProductCode() const { return m_strProductCode; }
    std::wstring GetUpgradeCode() const { return m_strUpgradeCode; }
    std::wstring GetZupName() const { return m_strZupName; }
    std::wstring GetZupProduct() const { return m_strZupProduct; }

    std::wstring m_strProductCode;  // PRODUCTID
    std::wstring m_strUpgradeCode;  // UPGRADEID
    std::wstring m_strZupName;      // ZUPNAME
    std::wstring m_strZupProduct;   // ZUPPRODUCT
};

}  // namespace oldscan
