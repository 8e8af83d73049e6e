// Earlier remote-server editions, recognised by fixed codes and fixed
// updater platform keys rather than by a product key of their own.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

class CInstalledProduct;

// The product key path of every legacy record.
extern const wchar_t* const LEGACY_REG_PATH;

// The code of the first InstallShield edition whose uninstall entry exists;
// empty when none does.
std::wstring FindLegacyUninstallCode();

// Fills a fresh record from the first InstallShield edition found; TRUE when one was.
BOOL ReadLegacyEdition(CInstalledProduct* record);

// "CloudEnable" of the record's product key in HKLM, 0 when missing.
DWORD ReadCloudEnable(CInstalledProduct* record);

// Gives the record the identity of the first later edition whose updater platform key exists.
void ReadProEdition(CInstalledProduct* record);

}  // namespace oldscan
