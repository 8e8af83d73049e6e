// Folders the system reports, read with the usual 260-character buffers.
#pragma once

#include <string>

namespace oldscan {

// The temporary folder as the system reports it (ending in a backslash), or
// empty when it reports none.
std::wstring QueryTempPath();

// The Windows folder, without a trailing backslash.
std::wstring QueryWindowsFolder();

// The folder of the program's own file, without a trailing backslash.
std::wstring QueryProgramFolder();

}  // namespace oldscan
