// The product's registration in the Windows Installer's machine-wide keys and
// its uninstall entries, for a product removed without its own uninstaller.
// The Installer keys are taken in the 64-bit view when the program runs under
// WOW64; the uninstall entries and the Installer's folder list in the
// program's own view. Nothing here writes to the log.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "uninstall/ForceContext.h"

namespace oldscan {

// Whether the Installer keys are to be taken in the 64-bit view: the program
// runs under WOW64 (asked anew each time).
BOOL UseInstallerView64();

// The Installer's packed form of a product code "{XXXXXXXX-...}"; empty for
// a text of another form.
std::wstring PackedProductCode(const std::wstring& code);
// "SOFTWARE\Classes\Installer\Products\<packed code>", the product's own
// registration in the Installer view.
std::wstring InstallerProductKeyPath(const std::wstring& productCode);

// Sets m_strProductSID to the product's own Installer registration, the
// packed form of m_strProductCode, when the Installer holds it; otherwise to
// the first product whose "ProductName" equals the display name and whose
// code has no uninstall entry of its own (empty when none). TRUE when found.
BOOL FindProductSID(CForceUninstall& context, const std::wstring& displayName);

// Name of the first subkey of the HKLM key whose value `valueName` equals the
// text, or, with no value name, that has a value named by the text. Empty
// when none matches.
std::wstring FindSubKeyByValue(const std::wstring& keyPath, const std::wstring& text, const wchar_t* valueName,
                               BOOL bInstallerView);

// Every subkey of the HKLM key that has a value of that name; TRUE when any.
BOOL FindSubKeysByValueName(const std::wstring& keyPath, const std::wstring& valueName, BOOL bInstallerView,
                            std::vector<std::wstring>& subKeys);

BOOL RemoveUserData(CForceUninstall& context);
BOOL RemoveInstallerFolders(CForceUninstall& context);
BOOL RemoveInstallerProducts(CForceUninstall& context);
BOOL RemoveFeaturesAndProducts(CForceUninstall& context, const std::wstring& basePath);
BOOL RemoveUpgradeCode(CForceUninstall& context, const std::wstring& basePath);
BOOL RemoveUninstallEntries(CForceUninstall& context);

}  // namespace oldscan
