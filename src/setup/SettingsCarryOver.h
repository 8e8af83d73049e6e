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
class CSettingsBackup;

// Major upgrade: the product key to its "_bak" sibling, and the updater flags.
BOOL SaveSettings(CInstalledProduct* record);

// Compatible upgrade: the product key into the entry's REGBACKTO key, or to
// its "_bak" sibling when REGBACKTO is empty or names the product key itself.
BOOL SaveSettingsForCompatible(CInstalledProduct* record);

// Copies back what SaveSettings copied aside and removes the copy; writes the
// ConsumerUpgrade marker for the legacy consumer server.
BOOL RestoreSettings(CInstalledProduct* record);

// Copies back what SaveSettingsForCompatible copied aside; removes the
// sibling copy, or else the product key (the carry-over key keeps the values).
BOOL RestoreSettingsForCompatible(CInstalledProduct* record);

// TRUE when the updater platform key of `zupName` exists; then its
// "EnableUpgradeEx" (default 1) and "NeverRemindMe" (default 0) are read.
BOOL ReadUpdaterFlags(const std::wstring& zupName, DWORD* enableUpgradeEx, DWORD* neverRemindMe);

// Writes both flags when the platform key exists; creates nothing.
void WriteUpdaterFlags(const std::wstring& zupName, DWORD enableUpgradeEx, DWORD neverRemindMe);

// "ConsumerUpgrade" = 1 under the product key in HKEY_LOCAL_MACHINE.
void SetConsumerUpgrade(const std::wstring& productKeyPath);

// "Software\Quillon Inc.\<REGBACKTO>", or empty when REGBACKTO is empty.
std::wstring GetRegBackToPath(const CCompatibleProduct* compatible);

// "Software\Quillon Inc.\Quillon Software Updater\Platforms\<zupName>".
std::wstring GetUpdaterPlatformKeyPath(const std::wstring& zupName);

// The keys the carry-over of `record` works on in either hive: the product
// key and where its copy goes. `forCompatible` chooses the compatible path.
CSettingsBackup ChooseSettingsBackup(const CInstalledProduct& record, bool forCompatible);

// The key deleted after the copy back: the copy, or on the compatible path
// with a distinct carry-over key the old product key.
std::wstring KeyDeletedAfterRestore(const CSettingsBackup& backup, bool forCompatible);

// "in HKLM: <source> to <copy>" and "in HKLM: <copy> to <source>, then <key>
// deleted": how the log names the two steps.
std::wstring DescribeCopyAside(HKEY hRoot, const CSettingsBackup& backup);
std::wstring DescribeCopyBack(HKEY hRoot, const CSettingsBackup& backup, const std::wstring& keyToDelete);

}  // namespace oldscan
