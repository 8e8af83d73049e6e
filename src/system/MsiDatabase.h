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

// The full paths of the files the package installs, as far as the package
// itself fixes them: a file whose folder (or a folder above it) a property of
// its Property table names by a full path. Files below folders the Installer
// chooses at install time are left out; so is everything of a package that
// cannot be read.
std::vector<std::wstring> ReadPackageFiles(const std::wstring& path);

}  // namespace oldscan
