// The installed products, found through the registry paths that setup.ini
// lists, and the compatible products of setup.ini.
#pragma once

#include "product/BaseProductInfo.h"
#include "product/InstalledProduct.h"

#include <memory>
#include <string>
#include <vector>

namespace oldscan {

// One "REGKEYPATH_%d" value: "path[,1]".
class CRegKeyPathEntry {
public:
    std::wstring m_strPath;   // relative to "Software\Quillon Inc.\" in HKLM
    BOOL m_bProbeLegacy = 0;  // probe the legacy editions when the path yields nothing
};

// One "COMPATIBLE_%d" section.
class CCompatibleProduct {
public:
    std::wstring m_strProductCode;  // PRODUCTID
    std::wstring m_strUpgradeCode;  // UPGRADEID
    std::wstring m_strZupName;      // ZUPNAME
    std::wstring m_strRegBackTo;    // REGBACKTO; empty: a "_bak" copy beside the product key
    int m_nForceQneMode = 0;        // FORCEQNEMODE
};

// Splits one "REGKEYPATH_%d" value the way a string tokenizer on "," does;
// false when it names no path (empty, or commas only).
bool ParseRegKeyPath(const std::wstring& value, CRegKeyPathEntry* entry);
// The split alone: the path field as written and the legacy flag.
bool SplitRegKeyPath(const std::wstring& value, std::wstring* path, bool* probeLegacy);

class CProductInfoReg final : public CBaseProductInfo {
public:
    CProductInfoReg();
    ~CProductInfoReg() = default;
    CProductInfoReg(const CProductInfoReg&) = delete;
    CProductInfoReg& operator=(const CProductInfoReg&) = delete;

    // ReadSetupIni, then InitRegPaths, whose result it returns.
    BOOL Load() override;
    void ReadSetupIni();
    // The lists from a given file; ReadSetupIni reads the setup.ini beside the program.
    void ReadSetupIniFrom(const std::wstring& iniPath);
    // TRUE when at least one record was built.
    BOOL InitRegPaths();
    // The records built afresh from the registry as it is now (after a
    // recovery changed it); InitRegPaths' result.
    BOOL ReloadRecords();

    BOOL AddLegacyProduct();
    // The installer log of the run, for the install and every record's
    // removal log named after it.
    void SetInstallLogPath(const std::wstring& path);

    int GetInstalledCount() const { return static_cast<int>(m_installedProducts.size()); }
    // Null for an index out of range.
    CInstalledProduct* GetInstalledProduct(int index) const;
    int GetCompatibleCount() const { return static_cast<int>(m_compatibleProducts.size()); }
    CCompatibleProduct* GetCompatibleProduct(int index) const;

    std::vector<CRegKeyPathEntry> m_regKeyPaths;
    std::vector<std::unique_ptr<CInstalledProduct>> m_installedProducts;
    std::vector<std::unique_ptr<CCompatibleProduct>> m_compatibleProducts;
    BOOL m_bForceServerMode = 0;
    // The update status word of the run, all its bits: the classification's,
    // or, when m_bRecordedDecision is set, that of the cut run whose record
    // gave the list of products and their own statuses.
    unsigned int m_nRunStatus = 0;
    BOOL m_bRecordedDecision = 0;
    std::wstring m_strInstallLogPath;  // GetInstallerLogPath(), until the option replaces it
    // How the run's outcome names this run ("major upgrade") and the products
    // it replaces: set by the run flow once the run is classified, kept in the
    // recovery records for a next run that finds the install done.
    std::wstring m_strRunKind;
    std::wstring m_strReplaced;
};

}  // namespace oldscan
