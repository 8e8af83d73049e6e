// The package's InstallShield response file after a run that was cut off
// while its rewritten copy was in use.
#pragma once

#include <string>

namespace oldscan {

// The package's InstallShield response file, and the name it is set aside
// under while a rewritten copy is in use (both in the package folder).
extern const wchar_t RESPONSE_FILE[];
extern const wchar_t RESPONSE_BACKUP[];

// Puts a leftover "uninst.bak" of the current directory back as "uninst.iss":
// when it lies there alone, or beside a rewritten "uninst.iss" (the backup
// with every `packageProductCode` swapped for one other code, an empty file,
// or one identical to it).
// A "uninst.iss" that may be the package's own is never deleted; then both
// files stay and this is logged.
void RecoverResponseFile(const std::wstring& packageProductCode);

// The whole of a response file of a response file's size (at most 16 MiB);
// false when it cannot be read or is larger.
bool ReadResponseFileBytes(const std::wstring& path, std::string& bytes);

}  // namespace oldscan
