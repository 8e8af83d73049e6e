/*
 * Carries out file operations through Windows behind the IFileSystem interface and keeps the
 * pointer to the implementation in use. Callers reach it through FileSystem(), which follows
 * whatever InstallFileSystem set last and starts out at the real one.
 */
#include "system/FileSystem.h"

#include <shlobj.h>

#include "system/Handles.h"
#include "system/SafeFile.h"

namespace oldscan {

namespace {

class CRealFileSystem final : public IFileSystem {
public:
    DWORD Attributes(const std::wstring& path) override { return ::GetFileAttributesW(path.c_str()); }

    FileResult Read(const std::wstring& path, std::string& bytes, LONGLONG maxBytes) override
    {
        bytes.clear();
        CSafeFile file;
        if (file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) != FILE_USABLE) {
            return FILE_OP_NOT_OPENED;
        }
        LARGE_INTEGER size = {};
        // Checked before any memory is taken; a file of exactly `maxBytes` still passes.
        if (!file.Size(size.QuadPart) || size.QuadPart > maxBytes) {
            return FILE_OP_INCOMPLETE;
        }
        // A file too large for the process's memory cannot be read whole.
        try {
            bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
        } catch (const std::exception&) {
            return FILE_OP_INCOMPLETE;
        }
        DWORD read = 0;
        // An empty file needs no ReadFile and counts as done. A short read is a failure, and what
        // did arrive is cleared so that the caller does not take it for the whole file.
        if (size.QuadPart > 0 &&
            (!::ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(size.QuadPart), &read, nullptr) ||
             read != static_cast<DWORD>(size.QuadPart))) {
            bytes.clear();
            return FILE_OP_INCOMPLETE;
        }
        return FILE_OP_DONE;
    }

    FileResult Write(const std::wstring& path, const std::string& bytes) override
    {
        CSafeFile file;
        // CREATE_NEW makes the existence check and the creation one step, so no other program can
        // slip a file in between.
        if (file.Open(path, GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_NEW) != FILE_USABLE) {
            return FILE_OP_NOT_OPENED;
        }
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(bytes.size());
        // A short write is reported, but nothing here deletes the partly written file.
        if (!::WriteFile(file.Get(), bytes.data(), size, &written, nullptr) || written != size) {
            return FILE_OP_INCOMPLETE;
        }
        return FILE_OP_DONE;
    }

    BOOL Move(const std::wstring& from, const std::wstring& to) override
    {
        return ::MoveFileW(from.c_str(), to.c_str());
    }

    BOOL Delete(const std::wstring& path) override { return ::DeleteFileW(path.c_str()); }

    BOOL DeletePlain(const std::wstring& path) override { return DeletePlainFile(path) == FILE_USABLE; }

    int ShellOperation(SHFILEOPSTRUCTW& operation) override { return ::SHFileOperationW(&operation); }

    void ChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2) override
    {
        ::SHChangeNotify(eventId, flags, item1, item2);
    }
};

CRealFileSystem g_realFileSystem;
IFileSystem* g_fileSystem = &g_realFileSystem;

}  // namespace

IFileSystem& FileSystem()
{
    return *g_fileSystem;
}

IFileSystem& RealFileSystem()
{
    return g_realFileSystem;
}

// Ownership stays with the caller: the object must live as long as FileSystem() may still hand it
// out.
void InstallFileSystem(IFileSystem* fileSystem)
{
    g_fileSystem = fileSystem != nullptr ? fileSystem : &g_realFileSystem;
}

}  // namespace oldscan
