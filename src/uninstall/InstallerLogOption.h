// The verbose log msiexec writes for the install and for each Windows
// Installer removal: the one check of its path and the one form of its option.
#pragma once

#include <string>

namespace oldscan {

// `path` where it can stand between the option's double quotes, otherwise
// (logged) the default log beside the checker's own: a refused option loses
// no installer log, the install's or a removal's. A quotation mark cannot be
// part of a file name; one would end the quoted argument and hand the rest to
// msiexec as options and properties.
std::wstring UsableInstallerLogPath(const std::wstring& path);

// " /l*v "<path>"". Empty for an empty path, and logged: a relative name would
// have msiexec create the log in its current folder, the package folder, which
// a user may be able to write.
std::wstring InstallerLogOption(const std::wstring& path);

}  // namespace oldscan
