// Where the streamer's world lives in the registry (under HKLM), each name
// spelt here only. Below every step that reads or writes these keys.
#pragma once

#include <string>

namespace oldscan {

// Windows' uninstall entries, one subkey per product.
inline constexpr wchar_t UNINSTALL_ROOT[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// An InstallShield product's entry is "InstallShield_<code>", a Windows
// Installer product's is its code.
inline constexpr wchar_t INSTALLSHIELD_ENTRY_PREFIX[] = L"InstallShield_";

// The maker's key; the product keys of setup.ini are relative to it.
inline constexpr wchar_t MAKER_ROOT[] = L"Software\\Quillon Inc.";

// Keys below the maker's key, by their names relative to it.
inline constexpr wchar_t REMOTE_SERVER_NAME[] = L"Quillon Remote Server";
inline constexpr wchar_t BUSINESS_SERVER_NAME[] = L"Quillon Remote Server for Business";
inline constexpr wchar_t UPDATER_NAME[] = L"Quillon Software Updater";
// The checker's own key: how its last run ended, for inventory and deployment tools.
inline constexpr wchar_t CHECKER_NAME[] = L"Oldscan";

// "Software\Quillon Inc.\<relative>".
inline std::wstring MakerKeyPath(const std::wstring& relative)
{
    return std::wstring(MAKER_ROOT) + L"\\" + relative;
}

// "Software\Quillon Inc.\Quillon Software Updater", or its platform key
// "...\Platforms\<platform>" for a platform name.
inline std::wstring UpdaterKeyPath()
{
    return MakerKeyPath(UPDATER_NAME);
}
inline std::wstring UpdaterPlatformKeyPath(const std::wstring& platform)
{
    return UpdaterKeyPath() + L"\\Platforms\\" + platform;
}

// "Software\...\Uninstall\<name>".
inline std::wstring UninstallEntryPath(const std::wstring& name)
{
    return std::wstring(UNINSTALL_ROOT) + L"\\" + name;
}

// The Windows Installer's own registration of the products it installed:
// the per-product keys and upgrade codes under Classes; upgrade codes, a
// machine install's user data and the list of folders it made under
// CurrentVersion. Spelt as Windows Installer spells them: the plan's lines
// show the keys as spelt here.
inline constexpr wchar_t INSTALLER_CLASSES_ROOT[] = L"SOFTWARE\\Classes\\Installer";
inline constexpr wchar_t INSTALLER_MACHINE_ROOT[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer";

// Keys below either root, or below a machine install's user data.
inline constexpr wchar_t INSTALLER_PRODUCTS[] = L"Products";
inline constexpr wchar_t INSTALLER_FEATURES[] = L"Features";
inline constexpr wchar_t INSTALLER_UPGRADE_CODES[] = L"UpgradeCodes";
inline constexpr wchar_t INSTALLER_COMPONENTS[] = L"Components";
inline constexpr wchar_t INSTALLER_FOLDERS[] = L"Folders";
// A machine install's registrations, kept as the local system account's.
inline constexpr wchar_t INSTALLER_MACHINE_USER_DATA[] = L"UserData\\S-1-5-18";

// "<root>\<name>", a key below one of the Installer's roots.
inline std::wstring InstallerKeyPath(const wchar_t* root, const std::wstring& name)
{
    return std::wstring(root) + L"\\" + name;
}
// "SOFTWARE\...\Installer\UserData\S-1-5-18\<name>".
inline std::wstring InstallerUserDataPath(const std::wstring& name)
{
    return InstallerKeyPath(INSTALLER_MACHINE_ROOT, std::wstring(INSTALLER_MACHINE_USER_DATA) + L"\\" + name);
}

}  // namespace oldscan
