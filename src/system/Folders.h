// Folders the system reports, read with the usual 260-character buffers.
#pragma once

#include <string>

namespace oldscan {

// The temporary folder as the system reports it (ending in a backslash), or
// empty when it reports none.
std::wstring QueryTempPath();

// The Windows folder, without a trailing backslash.
std::wstring QueryWindowsFolder();

// The full path of the program's own file; empty when it does not fit.
std::wstring QueryProgramPath();

// The folder of the program's own file, without a trailing backslash.
std::wstring QueryProgramFolder();

// The current directory (the package folder); empty when it cannot be read.
std::wstring QueryCurrentFolder();

// "<current directory>\<fileName>".
std::wstring InCurrentFolder(const std::wstring& fileName);

}  // namespace oldscan
