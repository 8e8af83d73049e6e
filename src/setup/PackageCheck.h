// Whether "setup.msi" can be installed at all, found out before anything
// changes: the earlier editions are removed by their own uninstallers before
// msiexec starts, and nothing can roll that back when the package then fails.
#pragma once

#include <string>

namespace oldscan {

enum PackageVerdict {
    PACKAGE_INSTALLABLE = 0,
    PACKAGE_CANNOT_OPEN = 1,  // missing or unreadable: msiexec answers 1619
    PACKAGE_NOT_VALID = 2,    // not a Windows Installer package, a cut one included: 1620
};

struct SPackageCheck {
    std::wstring path;
    PackageVerdict verdict = PACKAGE_CANNOT_OPEN;
    std::wstring reason;  // why it is not installable
    std::wstring productCode;
    std::wstring upgradeCode;
    std::wstring productVersion;
    // The package's codes are not setup.ini's PRODUCTID and UPGRADEID (as
    // codes: case and braces do not matter). Such a package is another
    // product's: nothing may be removed for it.
    bool codesDiffer = false;
    bool productDiffers = false;
    bool upgradeDiffers = false;
    std::wstring iniProductCode;
    std::wstring iniUpgradeCode;
};

// "setup.msi" of the current directory, the package msiexec is given.
std::wstring GetPackagePath();

// Opens the package read-only and reads its codes from the Property table.
SPackageCheck CheckPackage(const std::wstring& path, const std::wstring& iniProductCode,
                           const std::wstring& iniUpgradeCode);

// 0 for an installable package, else the installer code the run ends with:
// 1619 (ERROR_INSTALL_PACKAGE_OPEN_FAILED) or 1620 (ERROR_INSTALL_PACKAGE_INVALID).
int PackageErrorCode(const SPackageCheck& check);

// The one line that names the package and what was found, for the log and the plan.
std::wstring DescribePackage(const SPackageCheck& check);

// "the package <path> cannot be installed: <reason>", for the outcome words.
std::wstring DescribePackageProblem(const SPackageCheck& check);

// How the codes differ from setup.ini's, naming both ("its UpgradeCode is
// {...}, setup.ini's UPGRADEID is {...}"); empty when they agree.
std::wstring DescribeCodeMismatch(const SPackageCheck& check);
// "Package <path> is not the package setup.ini describes: <how>", the line
// of the run that stops for it.
std::wstring DescribeForeignPackage(const SPackageCheck& check);

}  // namespace oldscan
