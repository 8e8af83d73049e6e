// A plan's file system: reads go through to the real files, moves, writes
// and deletions stay in an overlay in memory, so that a later step sees what
// an earlier one did, and each change held back is logged as "would ...".
#pragma once

#include <map>
#include <string>

#include "system/FileSystem.h"

namespace oldscan {

class CPlanFileSystem final : public IFileSystem {
public:
    explicit CPlanFileSystem(IFileSystem& real) : m_real(real) {}

    DWORD Attributes(const std::wstring& path) override;
    FileResult Read(const std::wstring& path, std::string& bytes, LONGLONG maxBytes) override;
    FileResult Write(const std::wstring& path, const std::string& bytes) override;
    BOOL Move(const std::wstring& from, const std::wstring& to) override;
    BOOL Delete(const std::wstring& path) override;
    BOOL DeletePlain(const std::wstring& path) override { return Delete(path); }
    int ShellOperation(SHFILEOPSTRUCTW& operation) override;
    void ChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2) override;

private:
    // A path the plan touched: gone, or holding the bytes written or the
    // content of the real file it was moved from.
    struct Entry {
        bool exists = false;
        bool written = false;
        std::string bytes;
        std::wstring realSource;
    };
    static std::wstring Key(const std::wstring& path);
    const Entry* Find(const std::wstring& path) const;
    bool InDeletedFolder(const std::wstring& path) const;

    IFileSystem& m_real;
    std::map<std::wstring, Entry> m_entries;  // by Key
};

}  // namespace oldscan
