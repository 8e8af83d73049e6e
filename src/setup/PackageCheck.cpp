/*
 * Decides from a package's file, database and Property table whether it can be installed, and
 * compares its codes with those of setup.ini. CheckPackage reads the properties once and JudgeFile
 * turns them into a verdict and a reason; the functions after them work on that result alone and
 * do not open the package again. The codes are compared only once the verdict is
 * PACKAGE_INSTALLABLE.
 */
#include "setup/PackageCheck.h"

#include <windows.h>

#include "product/ProductCode.h"
#include "system/Folders.h"
#include "system/MsiDatabase.h"
#include "system/Text.h"

namespace oldscan {

static const int INSTALL_PACKAGE_OPEN_FAILED = 1619;
static const int INSTALL_PACKAGE_INVALID = 1620;

std::wstring GetPackagePath()
{
    return InCurrentFolder(L"setup.msi");
}

// The first failure found decides, from the file to the database to its contents, so the reason
// names the earliest stage that failed. Branches that set no verdict leave the default
// PACKAGE_CANNOT_OPEN: a file error such as 5 ends as 1619.
static void JudgeFile(const SPackageProperties& found, SPackageCheck* check)
{
    if (found.fileError == ERROR_FILE_NOT_FOUND || found.fileError == ERROR_PATH_NOT_FOUND) {
        check->reason = Format(L"it is missing (error %u)", found.fileError);
    } else if (found.fileError != ERROR_SUCCESS) {
        check->reason = Format(L"it cannot be read (error %u)", found.fileError);
    } else if (found.databaseError == ERROR_DLL_NOT_FOUND) {
        // A library that does not load tells nothing about the package, so the verdict stays
        // PACKAGE_CANNOT_OPEN.
        check->reason = L"msi.dll cannot be loaded from the system folder";
    } else if (found.databaseError != ERROR_SUCCESS) {
        check->verdict = PACKAGE_NOT_VALID;
        check->reason = Format(L"it is not a Windows Installer package (error %u)", found.databaseError);
    } else if (found.queryError != ERROR_SUCCESS) {
        check->verdict = PACKAGE_NOT_VALID;
        check->reason = Format(L"its Property table cannot be read (error %u)", found.queryError);
    } else if (found.productCode.empty() || found.productVersion.empty()) {
        // A cut package can still open; what it lacks shows here.
        check->verdict = PACKAGE_NOT_VALID;
        check->reason = L"its Property table lacks the ProductCode or the ProductVersion";
    } else {
        check->verdict = PACKAGE_INSTALLABLE;
    }
}

SPackageCheck CheckPackage(const std::wstring& path, const std::wstring& iniProductCode,
                           const std::wstring& iniUpgradeCode)
{
    SPackageCheck check;
    check.path = path;
    check.iniProductCode = iniProductCode;
    check.iniUpgradeCode = iniUpgradeCode;
    const SPackageProperties found = ReadPackageProperties(path);
    JudgeFile(found, &check);
    if (check.verdict != PACKAGE_INSTALLABLE) {
        // The codes are still empty and the differ flags false here, so a false codesDiffer means
        // agreement only beside PACKAGE_INSTALLABLE.
        return check;
    }
    check.productCode = found.productCode;
    check.upgradeCode = found.upgradeCode;
    check.productVersion = found.productVersion;
    check.productDiffers = !SameCode(check.productCode, iniProductCode);
    // The package's UpgradeCode may be empty, since JudgeFile does not ask for it; DifferingCode
    // then words it as "missing".
    check.upgradeDiffers = !SameCode(check.upgradeCode, iniUpgradeCode);
    check.codesDiffer = check.productDiffers || check.upgradeDiffers;
    return check;
}

int PackageErrorCode(const SPackageCheck& check)
{
    switch (check.verdict) {
    case PACKAGE_INSTALLABLE:
        return 0;
    case PACKAGE_NOT_VALID:
        return INSTALL_PACKAGE_INVALID;
    // A verdict without a case of its own ends as an error too, never as 0.
    default:
        return INSTALL_PACKAGE_OPEN_FAILED;
    }
}

std::wstring DescribePackage(const SPackageCheck& check)
{
    if (check.verdict == PACKAGE_INSTALLABLE) {
        return Format(L"Package %s: ProductCode %s, UpgradeCode %s, ProductVersion %s", check.path.c_str(),
                      check.productCode.c_str(), check.upgradeCode.c_str(), check.productVersion.c_str());
    }
    return Format(L"Package %s cannot be installed: %s", check.path.c_str(), check.reason.c_str());
}

std::wstring DescribePackageProblem(const SPackageCheck& check)
{
    return Format(L"the package %s cannot be installed: %s", check.path.c_str(), check.reason.c_str());
}

static std::wstring DifferingCode(const wchar_t* packageName, const std::wstring& packageCode, const wchar_t* iniName,
                                  const std::wstring& iniCode)
{
    return Format(L"its %s is %s, setup.ini's %s is %s", packageName, packageCode.empty() ? L"missing" : packageCode.c_str(),
                  iniName, iniCode.c_str());
}

std::wstring DescribeCodeMismatch(const SPackageCheck& check)
{
    std::wstring differences;
    if (check.upgradeDiffers) {
        differences = DifferingCode(L"UpgradeCode", check.upgradeCode, L"UPGRADEID", check.iniUpgradeCode);
    }
    if (check.productDiffers) {
        // The separator depends on what is already there: with only the ProductCode differing, the
        // text starts without "; ".
        differences += (differences.empty() ? L"" : L"; ") +
                       DifferingCode(L"ProductCode", check.productCode, L"PRODUCTID", check.iniProductCode);
    }
    return differences;
}

std::wstring DescribeForeignPackage(const SPackageCheck& check)
{
    return Format(L"Package %s is not the package setup.ini describes: %s", check.path.c_str(),
                  DescribeCodeMismatch(check).c_str());
}

}  // namespace oldscan
