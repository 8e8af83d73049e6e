// A property of a Windows Installer package's Property table, read with the
// installer's own library from the system folder. The package is opened
// read-only and nothing of it runs.
#pragma once

#include <string>

namespace oldscan {

// Empty when the package, its Property table or the property is missing.
std::wstring ReadPackageProperty(const std::wstring& packagePath, const std::wstring& property);

}  // namespace oldscan
