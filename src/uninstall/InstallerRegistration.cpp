#include "uninstall/InstallerRegistration.h"

#include <shlobj.h>

#include <functional>

#include "product/RegistryNames.h"
#include "system/Registry.h"
#include "system/Text.h"
#include "system/UserContext.h"

namespace oldscan {

// The Installer's cache of packages, below the Windows folder.
static const wchar_t INSTALLER_CACHE_FOLDER[] = L"Installer";

static const wchar_t* const SERVER_SUBFOLDERS[] = {L"plugin", L"VirtualDriver", L"VirtualDriver\\64bits",
                                                   L"VirtualDriver\\utils"};

BOOL UseInstallerView64()
{
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32");
    auto isWow64Process =
        kernel != nullptr
            ? reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(::GetProcAddress(kernel, "IsWow64Process")))
            : nullptr;
    BOOL wow64 = FALSE;
    if (isWow64Process == nullptr || !isWow64Process(::GetCurrentProcess(), &wow64)) {
        return FALSE;
    }
    return wow64;
}

// Product names and packed codes match whatever the case of A to Z.
static bool EqualsIgnoringAsciiCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t index = 0; index < a.size(); ++index) {
        wchar_t x = a[index];
        wchar_t y = b[index];
        x = (x >= L'a' && x <= L'z') ? static_cast<wchar_t>(x - L'a' + L'A') : x;
        y = (y >= L'a' && y <= L'z') ? static_cast<wchar_t>(y - L'a' + L'A') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

static CRegistry MachineRegistry(BOOL b64BitView)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    registry.m_b64BitView = b64BitView;
    return registry;
}

static bool HasValueNamed(CRegistry& registry, const std::wstring& subKey, const std::wstring& name)
{
    const int count = registry.GetValueCount(subKey);
    for (int index = 0; index < count; ++index) {
        if (EqualsIgnoringAsciiCase(registry.EnumValueName(subKey, index), name)) {
            return true;
        }
    }
    return false;
}

static bool ValueEquals(CRegistry& registry, const std::wstring& subKey, const wchar_t* valueName,
                        const std::wstring& text)
{
    const std::wstring value = registry.ReadString(valueName, subKey);
    return !value.empty() && EqualsIgnoringAsciiCase(value, text);
}

// The name of the first subkey of the HKLM key that `matches`; empty when
// none does or the key does not open.
static std::wstring FindFirstSubKey(const std::wstring& keyPath, BOOL bInstallerView,
                                    const std::function<bool(CRegistry&, const std::wstring&)>& matches)
{
    CRegistry registry = MachineRegistry(bInstallerView);
    if (!registry.SetKey(keyPath, FALSE)) {
        return std::wstring();
    }
    const int count = registry.GetSubKeyCount();
    for (int index = 0; index < count; ++index) {
        std::wstring subKey;
        if (registry.EnumSubKey(index, subKey) && matches(registry, subKey)) {
            return subKey;
        }
    }
    return std::wstring();
}

std::wstring FindSubKeyByValue(const std::wstring& keyPath, const std::wstring& text, const wchar_t* valueName,
                               BOOL bInstallerView)
{
    // An empty text would match the unnamed default value, or every failed read.
    if (text.empty()) {
        return std::wstring();
    }
    return FindFirstSubKey(keyPath, bInstallerView, [&](CRegistry& registry, const std::wstring& subKey) {
        return valueName != nullptr ? ValueEquals(registry, subKey, valueName, text)
                                    : HasValueNamed(registry, subKey, text);
    });
}

BOOL FindSubKeysByValueName(const std::wstring& keyPath, const std::wstring& valueName, BOOL bInstallerView,
                            std::vector<std::wstring>& subKeys)
{
    subKeys.clear();
    if (valueName.empty()) {
        return FALSE;
    }
    CRegistry registry = MachineRegistry(bInstallerView);
    if (!registry.SetKey(keyPath, FALSE)) {
        return FALSE;
    }
    const int count = registry.GetSubKeyCount();
    for (int index = 0; index < count; ++index) {
        std::wstring subKey;
        if (registry.EnumSubKey(index, subKey) && HasValueNamed(registry, subKey, valueName)) {
            subKeys.push_back(subKey);
        }
    }
    return subKeys.empty() ? FALSE : TRUE;
}

// An upgrade-code or component key lists every product that uses it, one
// value per packed code. Only this product's value goes; the key goes with
// its last value, so that the other products stay registered.
static BOOL RemoveProductFromSharedKey(const std::wstring& keyPath, const std::wstring& packedCode,
                                       BOOL bInstallerView)
{
    CRegistry registry = MachineRegistry(bInstallerView);
    if (registry.SetKey(keyPath, FALSE) && registry.GetValueCount() > 1) {
        return registry.DeleteValue(packedCode);
    }
    return DeleteKeyTree(keyPath, HKEY_LOCAL_MACHINE, bInstallerView);
}

static bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

// The Installer's digit order: the first three groups reversed, then each
// byte of the last two with its two digits swapped. Applied twice it gives
// the digits back, so it both packs and unpacks.
static std::wstring SwapPackedOrder(const std::wstring& digits)
{
    std::wstring swapped(digits.rend() - 8, digits.rend());
    swapped.append(digits.rend() - 12, digits.rend() - 8);
    swapped.append(digits.rend() - 16, digits.rend() - 12);
    for (size_t index = 16; index + 1 < digits.size(); index += 2) {
        swapped.push_back(digits[index + 1]);
        swapped.push_back(digits[index]);
    }
    return ToUpper(swapped);
}

std::wstring PackedProductCode(const std::wstring& code)
{
    if (code.size() != 38 || code.front() != L'{' || code.back() != L'}') {
        return std::wstring();
    }
    std::wstring digits;
    for (size_t index = 1; index < 37; ++index) {
        const bool dashPlace = index == 9 || index == 14 || index == 19 || index == 24;
        if (dashPlace ? code[index] != L'-' : !IsHexDigit(code[index])) {
            return std::wstring();
        }
        if (!dashPlace) {
            digits.push_back(code[index]);
        }
    }
    return SwapPackedOrder(digits);
}

// The product code a packed code stands for; empty for a text of another form.
static std::wstring UnpackedProductCode(const std::wstring& packed)
{
    if (packed.size() != 32) {
        return std::wstring();
    }
    for (wchar_t c : packed) {
        if (!IsHexDigit(c)) {
            return std::wstring();
        }
    }
    const std::wstring digits = SwapPackedOrder(packed);
    return L"{" + digits.substr(0, 8) + L"-" + digits.substr(8, 4) + L"-" + digits.substr(12, 4) + L"-" +
           digits.substr(16, 4) + L"-" + digits.substr(20, 12) + L"}";
}

// Whether the product of that packed code still has its own uninstall
// entry, in either view: then its registration is not ours to remove.
static bool IsStillInstalled(const std::wstring& packed)
{
    const std::wstring code = UnpackedProductCode(packed);
    if (code.empty()) {
        return false;
    }
    // An entry that may not be read is still an entry: its product is installed.
    for (const wchar_t* form : {L"", INSTALLSHIELD_ENTRY_PREFIX}) {
        const std::wstring entry = UninstallEntryPath(form + code);
        for (BOOL view64 : {FALSE, TRUE}) {
            CRegistry registry = MachineRegistry(view64);
            if (registry.KeyExists(entry)) {
                return true;
            }
        }
    }
    return false;
}

// The first product key whose "ProductName" equals the display name and that
// is not the registration of another product still installed.
static std::wstring FindOrphanProductByName(const std::wstring& productsPath, const std::wstring& displayName,
                                            const std::wstring& ownCode, BOOL bInstallerView)
{
    if (displayName.empty()) {
        return std::wstring();
    }
    return FindFirstSubKey(productsPath, bInstallerView, [&](CRegistry& registry, const std::wstring& subKey) {
        return ValueEquals(registry, subKey, L"ProductName", displayName) &&
               (EqualsIgnoringAsciiCase(UnpackedProductCode(subKey), ownCode) || !IsStillInstalled(subKey));
    });
}

std::wstring InstallerProductKeyPath(const std::wstring& productCode)
{
    return InstallerKeyPath(INSTALLER_CLASSES_ROOT, INSTALLER_PRODUCTS) + L"\\" + PackedProductCode(productCode);
}

BOOL FindProductSID(CForceUninstall& context, const std::wstring& displayName)
{
    const BOOL installerView = UseInstallerView64();
    const std::wstring productsPath = InstallerKeyPath(INSTALLER_CLASSES_ROOT, INSTALLER_PRODUCTS);
    // The product's own registration, when the Installer holds one under its
    // code; another product of the same name is never taken for it.
    const std::wstring own = PackedProductCode(context.m_strProductCode);
    CRegistry registry = MachineRegistry(installerView);
    if (!own.empty() && registry.SetKey(productsPath + L"\\" + own, FALSE)) {
        context.m_strProductSID = own;
        return TRUE;
    }
    context.m_strProductSID =
        FindOrphanProductByName(productsPath, displayName, context.m_strProductCode, installerView);
    return context.m_strProductSID.empty() ? FALSE : TRUE;
}

BOOL RemoveUserData(CForceUninstall& context)
{
    // A path built from an empty code would name the parent key itself.
    if (context.m_strProductSID.empty()) {
        return FALSE;
    }
    const BOOL installerView = UseInstallerView64();
    const std::wstring componentsPath = InstallerUserDataPath(INSTALLER_COMPONENTS);
    std::vector<std::wstring> components;
    FindSubKeysByValueName(componentsPath, context.m_strProductSID, installerView, components);
    BOOL result = TRUE;
    for (const std::wstring& component : components) {
        result = RemoveProductFromSharedKey(componentsPath + L"\\" + component, context.m_strProductSID,
                                            installerView) &&
                 result;
    }
    const std::wstring productPath = InstallerUserDataPath(INSTALLER_PRODUCTS) + L"\\" + context.m_strProductSID;
    return DeleteKeyTree(productPath, HKEY_LOCAL_MACHINE, installerView) && result;
}

static std::wstring WindowsFolderOfUser()
{
    // Asked as the logged-on user; the value is deleted after the
    // impersonation has ended, with the program's own rights.
    CImpersonateUser user;
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, 0, folder))) {
        return std::wstring();
    }
    return folder;
}

BOOL RemoveInstallerFolders(CForceUninstall& context)
{
    CRegistry registry = MachineRegistry(FALSE);
    if (!registry.SetKey(InstallerKeyPath(INSTALLER_MACHINE_ROOT, INSTALLER_FOLDERS), FALSE)) {
        return TRUE;
    }
    for (const wchar_t* subFolder : SERVER_SUBFOLDERS) {
        registry.DeleteValue(Format(L"%s\\%s\\%s\\", context.m_strInstallLocation.c_str(), L"Server", subFolder));
    }
    const std::wstring windowsFolder = WindowsFolderOfUser();
    if (!windowsFolder.empty() && !context.m_strProductCode.empty()) {
        registry.DeleteValue(
            Format(L"%s\\%s\\%s\\", windowsFolder.c_str(), INSTALLER_CACHE_FOLDER, context.m_strProductCode.c_str()));
    }
    return TRUE;
}

BOOL RemoveInstallerProducts(CForceUninstall& context)
{
    BOOL result = RemoveFeaturesAndProducts(context, INSTALLER_CLASSES_ROOT);
    result = RemoveUpgradeCode(context, INSTALLER_CLASSES_ROOT) && result;
    result = RemoveUpgradeCode(context, INSTALLER_MACHINE_ROOT) && result;
    return result;
}

BOOL RemoveFeaturesAndProducts(CForceUninstall& context, const std::wstring& basePath)
{
    if (context.m_strProductSID.empty()) {
        return FALSE;
    }
    const BOOL installerView = UseInstallerView64();
    const BOOL features = DeleteKeyTree(Format(L"%s\\%s\\%s", basePath.c_str(), INSTALLER_FEATURES,
                                               context.m_strProductSID.c_str()),
                                        HKEY_LOCAL_MACHINE, installerView);
    const BOOL products = DeleteKeyTree(Format(L"%s\\%s\\%s", basePath.c_str(), INSTALLER_PRODUCTS,
                                               context.m_strProductSID.c_str()),
                                        HKEY_LOCAL_MACHINE, installerView);
    return features && products;
}

BOOL RemoveUpgradeCode(CForceUninstall& context, const std::wstring& basePath)
{
    if (context.m_strProductSID.empty()) {
        return FALSE;
    }
    const BOOL installerView = UseInstallerView64();
    const std::wstring upgradeCodesPath = InstallerKeyPath(basePath.c_str(), INSTALLER_UPGRADE_CODES);
    const std::wstring upgradeCode =
        FindSubKeyByValue(upgradeCodesPath, context.m_strProductSID, nullptr, installerView);
    if (upgradeCode.empty()) {
        return TRUE;
    }
    return RemoveProductFromSharedKey(Format(L"%s\\%s", upgradeCodesPath.c_str(), upgradeCode.c_str()),
                                      context.m_strProductSID, installerView);
}

BOOL RemoveUninstallEntries(CForceUninstall& context)
{
    if (context.m_strProductCode.empty()) {
        return FALSE;
    }
    const BOOL installer = DeleteKeyTree(UninstallEntryPath(context.m_strProductCode), HKEY_LOCAL_MACHINE, FALSE);
    const BOOL installShield = DeleteKeyTree(UninstallEntryPath(INSTALLSHIELD_ENTRY_PREFIX + context.m_strProductCode),
                                             HKEY_LOCAL_MACHINE, FALSE);
    return installer && installShield;
}

}  // namespace oldscan
