// Carrying a replaced product's settings over its uninstall: its key is
// copied aside in HKEY_LOCAL_MACHINE and in the logged-on user's hive before
// the removal and copied back right after it. Also the software updater's two
// platform flags, saved before and given back after the install, and the
// marker for the upgrade of the legacy consumer server.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

class CInstalledProduct;
class CCompatibleProduct;

// What the copy aside of a product key is called: the key's path with this added.
extern const wchar_t SETTINGS_COPY_SUFFIX[];

// Major upgrade: the product key to its "_bak" sibling, and the updater flags.
void SaveSettings(CInstalledProduct* record);

// The updater flags of the record's platform, or those its recovery record
// kept, into the record and its recovery record: every path that installs
// over an installed edition gives them back after the install.
void SaveUpdaterFlags(CInstalledProduct* record);

// Compatible upgrade: the product key to its "_bak" sibling; m_bSiblingCopy
// tells that the settings come back to the product key itself (REGBACKTO
// empty, naming the product key or lying inside it) rather than going on to
// the entry's REGBACKTO key.
void SaveSettingsForCompatible(CInstalledProduct* record);

// Copies back what SaveSettings copied aside and removes the copy; after a
// removal that went through (`bRemoved`), writes the ConsumerUpgrade marker
// for the legacy consumer server.
void RestoreSettings(CInstalledProduct* record, BOOL bRemoved);

// After a removal that went through: the copy goes into the REGBACKTO key
// (merged) and the old product key goes, or, on the sibling path, back into
// the product key. After a failed removal the copy goes back into the product
// key and the REGBACKTO key is not touched. The copy is removed either way.
void RestoreSettingsForCompatible(CInstalledProduct* record, BOOL bRemoved);

// TRUE when the updater platform key of `zupName` exists; then its
// "EnableUpgradeEx" (default 1) and "NeverRemindMe" (default 0) are read.
BOOL ReadUpdaterFlags(const std::wstring& zupName, DWORD* enableUpgradeEx, DWORD* neverRemindMe);

// Writes both flags when the platform key exists; creates nothing.
void WriteUpdaterFlags(const std::wstring& zupName, DWORD enableUpgradeEx, DWORD neverRemindMe);

// "ConsumerUpgrade" = 1 under the product key in HKEY_LOCAL_MACHINE.
void SetConsumerUpgrade(const std::wstring& productKeyPath);

// "Software\Quillon Inc.\<REGBACKTO>", or empty when REGBACKTO is empty.
std::wstring GetRegBackToPath(const CCompatibleProduct* compatible);

}  // namespace oldscan
