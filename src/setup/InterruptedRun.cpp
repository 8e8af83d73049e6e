#include "setup/InterruptedRun.h"

#include <string>
#include <vector>

#include "app/Log.h"
#include "product/InstalledProduct.h"
#include "product/LegacyEdition.h"
#include "product/ProductInfoIni.h"
#include "product/ProductInfoReg.h"
#include "setup/SettingsCarryOver.h"
#include "system/Registry.h"
#include "system/Text.h"
#include "uninstall/ResponseFile.h"

namespace oldscan {

static const wchar_t PRODUCT_ROOT[] = L"Software\\Quillon Inc.\\";

static bool KeyOpens(HKEY hRoot, const std::wstring& path)
{
    CRegistry registry;
    registry.m_hRootKey = hRoot;
    return registry.SetKey(path, FALSE) != FALSE;
}

static std::wstring ReadProductId(const std::wstring& path)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    if (!registry.SetKey(path, FALSE)) {
        return std::wstring();
    }
    return registry.ReadString(L"PRODUCTID");
}

// The product keys the run looks at, each once.
static std::vector<std::wstring> ProductKeys(const CProductInfoReg& products)
{
    std::vector<std::wstring> keys;
    auto add = [&keys](const std::wstring& regPath) {
        const std::wstring key = NormalizeKeyPath(PRODUCT_ROOT + regPath);
        for (const std::wstring& known : keys) {
            if (EqualsNoCase(known, key)) {
                return;
            }
        }
        keys.push_back(key);
    };
    for (const CRegKeyPathEntry& entry : products.m_regKeyPaths) {
        add(entry.m_strPath);
        if (entry.m_bProbeLegacy) {
            add(LEGACY_REG_PATH);
        }
    }
    return keys;
}

// The product key gets the values it lacks: the key is merged over the copy
// first (its values win), then the copy back into the key.
static bool MergeMissing(HKEY hRoot, const std::wstring& copy, const std::wstring& key)
{
    return CRegistry::CopyKey(hRoot, hRoot, key, copy) && CRegistry::CopyKey(hRoot, hRoot, copy, key);
}

enum class CopyOwner { StillInstalled, Unknown, Gone };

static bool RecoverCopy(HKEY hRoot, const std::wstring& key, CopyOwner owner, bool keyInstalled)
{
    const wchar_t* hive = RootName(hRoot);
    const std::wstring copy = key + SETTINGS_COPY_SUFFIX;
    if (!KeyOpens(hRoot, copy)) {
        return false;
    }
    if (owner == CopyOwner::StillInstalled) {
        WriteLog(L"Settings copy %s %s kept: its product is still installed", hive, copy.c_str());
        return false;
    }
    if (owner == CopyOwner::Unknown) {
        WriteLog(L"Settings copy %s %s kept: it names no product", hive, copy.c_str());
        return false;
    }
    const bool merge = keyInstalled && KeyOpens(hRoot, key);
    const bool putBack = merge ? MergeMissing(hRoot, copy, key) : CRegistry::CopyKey(hRoot, hRoot, copy, key);
    if (!putBack) {
        WriteLog(L"Settings copy %s %s could not be put back", hive, copy.c_str());
        return false;
    }
    CRegistry registry;
    registry.m_hRootKey = hRoot;
    registry.DeleteKey(copy);
    WriteLog(merge ? L"Settings copy %s %s merged into %s" : L"Settings copy %s %s put back to %s", hive, copy.c_str(),
             key.c_str());
    return true;
}

// Decided on the machine hive before anything moves: the copy names its
// product (or, once the machine copy went back, the product key does).
static bool RecoverSettingsCopies(const std::wstring& key)
{
    const std::wstring copy = key + SETTINGS_COPY_SUFFIX;
    const std::wstring copyCode = KeyOpens(HKEY_LOCAL_MACHINE, copy) ? ReadProductId(copy) : ReadProductId(key);
    const CopyOwner owner = copyCode.empty() ? CopyOwner::Unknown
                            : IsUninstallEntryPresent(copyCode) ? CopyOwner::StillInstalled
                                                    : CopyOwner::Gone;
    const bool keyInstalled = IsUninstallEntryPresent(ReadProductId(key)) != FALSE;
    const bool machine = RecoverCopy(HKEY_LOCAL_MACHINE, key, owner, keyInstalled);
    const bool user = RecoverCopy(HKEY_CURRENT_USER, key, owner, keyInstalled);
    return machine || user;
}

void RecoverInterruptedRun(const CProductInfoIni* package, CProductInfoReg* products)
{
    if (package != nullptr) {
        RecoverResponseFile(package->GetProductCode());
    }
    if (products == nullptr) {
        return;
    }
    bool recovered = false;
    for (const std::wstring& key : ProductKeys(*products)) {
        recovered = RecoverSettingsCopies(key) || recovered;
    }
    if (recovered) {
        products->ReloadRecords();
    }
}

}  // namespace oldscan
