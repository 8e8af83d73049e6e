// The check of setup.ini that a plan makes before the run: one "setup.ini
// warning:" line per problem a setup engineer would want to know about
// before shipping. Warnings only: what the run reads from the file does not
// depend on them.
#pragma once

#include <string>

namespace oldscan {

// The number of warnings it wrote.
int CheckSetupIni(const std::wstring& iniPath);

}  // namespace oldscan
