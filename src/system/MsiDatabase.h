// Reading a Windows Installer package's Property table through msi.dll,
// bound at run time from the system folder. Read-only: the package is opened
// as a database, never installed or changed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace oldscan {

// What was found, as the system reported it; what it means is the caller's.
struct SPackageProperties {
    DWORD fileError = ERROR_SUCCESS;      // opening the file for reading; else the rest is empty
    DWORD databaseError = ERROR_SUCCESS;  // MsiOpenDatabaseW (ERROR_DLL_NOT_FOUND: msi.dll missing)
    DWORD queryError = ERROR_SUCCESS;     // the Property query, or the first value that could not be read
    std::wstring productCode;
    std::wstring upgradeCode;
    std::wstring productVersion;
    std::wstring productName;
    std::wstring installLocation;  // ARPINSTALLLOCATION, when the package sets it
};

// Opens `path` read-only and reads ProductCode, UpgradeCode, ProductVersion,
// ProductName and ARPINSTALLLOCATION.
SPackageProperties ReadPackageProperties(const std::wstring& path);

// Where a package puts its files, as far as it can be known before the
// install: a folder of the Directory table is placed by a property of the
// Property table that names a full path, or by a standard folder
// (ProgramFilesFolder, ...) as the Installer resolves it for a machine
// install (system/Folders.h), or below such a folder. Everything of a
// package that cannot be read is left out.
struct SPackageLayout {
    std::vector<std::wstring> files;  // full paths
    // ARPINSTALLLOCATION as the install sets it (from the Property table, or
    // from a folder by a custom action of the install); empty when unknown.
    std::wstring installLocation;
    // The folders whose place only the install knows (the installing user's
    // own, or a root of the Directory table on the drive the Installer
    // picks): what lies below them is not among `files`.
    std::vector<std::wstring> unknownFolders;
};
SPackageLayout ReadPackageLayout(const std::wstring& path);

// ReadPackageLayout's files.
std::vector<std::wstring> ReadPackageFiles(const std::wstring& path);

}  // namespace oldscan
