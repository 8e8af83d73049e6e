// What the run does to files: the real file system, or a plan's overlay of
// it (system/PlanFileSystem.h). The entry installs the one of the run before
// any step runs.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace oldscan {

enum FileResult {
    FILE_OP_DONE,
    FILE_OP_NOT_OPENED,     // missing, refused, or (writing) not created
    FILE_OP_INCOMPLETE,   // opened, but not read or written whole, or larger than asked for
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    // GetFileAttributesW: INVALID_FILE_ATTRIBUTES when nothing is there.
    virtual DWORD Attributes(const std::wstring& path) = 0;
    // The whole of a plain file (judged by its handle, system/SafeFile.h), at most `maxBytes`.
    virtual FileResult Read(const std::wstring& path, std::string& bytes, LONGLONG maxBytes) = 0;
    // A new file with exactly these bytes; FILE_OP_NOT_OPENED when the name
    // is taken (by a file or a link planted there).
    virtual FileResult Write(const std::wstring& path, const std::string& bytes) = 0;
    // MoveFileW: never over an existing file; the last error tells why not.
    virtual BOOL Move(const std::wstring& from, const std::wstring& to) = 0;
    // DeleteFileW.
    virtual BOOL Delete(const std::wstring& path) = 0;
    // A plain file deleted through the handle that judged it (system/SafeFile.h).
    virtual BOOL DeletePlain(const std::wstring& path) = 0;
    // SHFileOperationW with the operation as given; its result.
    virtual int ShellOperation(SHFILEOPSTRUCTW& operation) = 0;
    // SHChangeNotify with the arguments as given.
    virtual void ChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2) = 0;
};

IFileSystem& FileSystem();
IFileSystem& RealFileSystem();
// Installed by the entry once, before any step runs; null puts the real one back.
void InstallFileSystem(IFileSystem* fileSystem);

}  // namespace oldscan
