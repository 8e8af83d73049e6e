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

}  // namespace oldscan
