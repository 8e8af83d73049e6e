// The verbose log msiexec writes for the install and for each Windows
// Installer removal: the one check of its path and the one form of its option.
#pragma once

#include <string>

namespace oldscan {

// Whether `path` can stand between the option's double quotes. A quotation
// mark cannot be part of a file name; one would end the quoted argument and
// hand the rest to msiexec as options and properties. A path refused is
// logged.
bool CheckInstallerLogPath(const std::wstring& path);

// " /l*v "<path>"". Empty for an empty path, and logged: a relative name would
// have msiexec create the log in its current folder, the package folder, which
// a user may be able to write.
std::wstring InstallerLogOption(const std::wstring& path);

}  // namespace oldscan
