// Registry and setup.ini fixtures of installed products, shared by the
// product-model and classification tests. Written with the Win32 API through
// the test support, never through the code under test.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace oldscan {
namespace test {

extern const wchar_t QUILLON_KEY[];    // "Software\Quillon Inc."
extern const wchar_t PLATFORMS_KEY[];  // the updater's platform keys

// The package of the tests.
extern const wchar_t PKG_PRODUCT[];
extern const wchar_t PKG_UPGRADE[];
extern const wchar_t PKG_ZUPNAME[];
extern const wchar_t PKG_ZUPPRODUCT[];

// Values of a product key under "Software\Quillon Inc.\<path>"; an empty
// field is not written.
struct ProductKey {
    std::wstring path;
    std::wstring productId;
    std::wstring upgradeId;
    std::wstring zupName;
    std::wstring zupProduct;
    std::wstring version;
};

enum UninstallForm { UNINSTALL_MSI, UNINSTALL_INSTALLSHIELD };

// Creates fixtures in HKLM (32-bit view unless told) and removes everything
// it created when it goes away, so that cases do not see each other's keys.
class CRegistryFixture {
public:
    CRegistryFixture();
    ~CRegistryFixture();
    CRegistryFixture(const CRegistryFixture&) = delete;
    CRegistryFixture& operator=(const CRegistryFixture&) = delete;

    void AddProduct(const ProductKey& key, REGSAM view = KEY_WOW64_32KEY);
    // An entry without an uninstall string when `uninstallString` is null.
    void AddUninstallEntry(UninstallForm form, const std::wstring& code, const wchar_t* uninstallString,
                           REGSAM view = KEY_WOW64_32KEY);
    void AddPlatformKey(const std::wstring& platform);
    void SetProductDword(const std::wstring& path, const std::wstring& name, DWORD value);
    void SetProductString(const std::wstring& path, const std::wstring& name, const std::wstring& value);

private:
    void Clear();
    std::vector<std::pair<std::wstring, REGSAM>> m_created;
};

// Key path of an uninstall entry in either form.
std::wstring UninstallEntryPath(UninstallForm form, const std::wstring& code);

// Writes `content` (ASCII) as setup.ini into `folder`; returns the file path.
std::wstring WriteSetupIni(const std::wstring& folder, const std::string& content);

// "[OLDSCAN]" with the package of the tests, then `more`.
std::string PackageIni(const std::string& more);

// The prefix's Oldscan.log: emptied, and read back as messages.
void ResetLog();
std::vector<std::wstring> LogLines();
bool LogHas(const std::wstring& message);
int LogCount(const std::wstring& message);

}  // namespace test
}  // namespace oldscan
