// The check of setup.ini that a plan makes before the run: one "setup.ini
// warning:" line per problem a setup engineer would want to know about
// before shipping. Warnings only; the run reads the file as ever.
#pragma once

#include <string>

namespace oldscan {

// The number of warnings it wrote.
int CheckSetupIni(const std::wstring& iniPath);

}  // namespace oldscan
