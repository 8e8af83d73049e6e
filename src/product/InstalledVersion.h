// The installed version against the package's: the checker is built with
// the package and carries its version as its own product version.
#pragma once

#include <string>

namespace oldscan {

class CProductInfoReg;

// The upgrade the check is for: a minor upgrade may reinstall the same
// version, a major one needs a newer package.
enum UpgradeVersionRule {
    VERSION_FOR_MAJOR_UPGRADE = 0,
    VERSION_FOR_MINOR_UPGRADE = 1,
};

// The rule alone: the package version against the installed one.
int CheckVersionRule(const std::wstring& packageVersion, const std::wstring& installedVersion,
                     UpgradeVersionRule rule);

// 1 when the upgrade of `rule` may go on over the first installed product.
int CheckInstalledVersion(const CProductInfoReg* products, UpgradeVersionRule rule);

}  // namespace oldscan
