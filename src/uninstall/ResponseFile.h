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

// Whether "<current directory>\<name>" is there and is no plain file (a
// link, a file with a second hard link, a name leading elsewhere), checked by
// handle; such a file is logged and must be neither moved, read nor deleted.
bool IsRefusedResponseFile(const std::wstring& name);

// The whole of a response file of a response file's size (at most 16 MiB);
// false when it cannot be read, is larger or is no plain file.
bool ReadResponseFileBytes(const std::wstring& path, std::string& bytes);

}  // namespace oldscan
