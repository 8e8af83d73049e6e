// The package's InstallShield response file after a run that was cut off
// while its rewritten copy was in use.
#pragma once

#include <string>

namespace oldscan {

// Puts a leftover "uninst.bak" of the current directory back as "uninst.iss":
// when it lies there alone, or beside a rewritten "uninst.iss" (the backup
// with every `packageProductCode` swapped for one other code, an empty file,
// or one identical to it).
// A "uninst.iss" that may be the package's own is never deleted; then both
// files stay and this is logged.
void RecoverResponseFile(const std::wstring& packageProductCode);

}  // namespace oldscan
