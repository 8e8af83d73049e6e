// Folders the system reports, read with the usual 260-character buffers,
// and whether a path names something there.
#pragma once

#include <string>

namespace oldscan {

// The temporary folder as the system reports it (ending in a backslash), or
// empty when it reports none.
std::wstring QueryTempPath();

// The Windows folder, without a trailing backslash.
std::wstring QueryWindowsFolder();

// The shared Windows folder (GetWindowsDirectoryW may answer a per-user
// folder on a terminal server), without a trailing backslash.
std::wstring QuerySharedWindowsFolder();

// The system folder (for a 32-bit program under WOW64, the 32-bit one),
// without a trailing backslash.
std::wstring QuerySystemFolder();

// The full path of the program's own file; empty when it does not fit.
std::wstring QueryProgramPath();

// The folder of the program's own file, without a trailing backslash.
std::wstring QueryProgramFolder();

// The current directory (the package folder); empty when it cannot be read.
std::wstring QueryCurrentFolder();

// "<current directory>\<fileName>".
std::wstring InCurrentFolder(const std::wstring& fileName);

// Whether the path names a place on its own, "C:\..." or "\\server\..."
// (also "\\?\C:\..."; either slash separates), and nothing in it is taken
// relative to the current directory or drive. A folder kept without its
// trailing backslash ("C:" for the root of drive C) is asked with one.
bool IsFullPath(const std::wstring& path);

// Whether two full paths name the same file: letter case, the "\\?\" prefix,
// either slash and repeated separators do not count.
bool IsSamePath(const std::wstring& a, const std::wstring& b);

// A standard folder of Windows Installer (the Directory table's
// "ProgramFilesFolder" and the like), as the Installer resolves it for a
// 32-bit package installed for the machine, without a trailing backslash.
enum StandardFolder {
    NOT_A_STANDARD_FOLDER,
    STANDARD_FOLDER_KNOWN,
    // One of the installing user's own folders (AppDataFolder, ...), or one
    // the system did not report: only the install itself knows it.
    STANDARD_FOLDER_UNKNOWN,
};
StandardFolder ResolveStandardFolder(const std::wstring& name, std::wstring* path);

// Whether a file or folder of that path exists (as the run sees the files:
// in a plan, with what it held back).
bool PathExists(const std::wstring& path);

}  // namespace oldscan
