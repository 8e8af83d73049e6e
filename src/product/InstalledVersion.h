// The installed version against the package's: the checker is built with
// the package and carries its version as its own product version.
#pragma once

#include <string>

namespace oldscan {

class CProductInfoReg;

// The rule alone: the package version against the installed one.
int CheckVersionRule(const std::wstring& packageVersion, const std::wstring& installedVersion, int minor);

// `minor` 1 before a minor upgrade, 0 before a major one; 1 when it may go on.
int CheckInstalledVersion(const CProductInfoReg* products, int minor);

}  // namespace oldscan
