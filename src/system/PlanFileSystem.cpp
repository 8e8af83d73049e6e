/*
 * Plays file changes in memory so that later steps of a plan see the earlier ones while the disk
 * stays as it is. Changes are logged as "would ..." and kept in m_entries under Key(path); a path
 * without an entry is answered by m_real, unless it lies below a deleted folder. An entry says
 * that the path is gone, that it was written and holds its bytes, or that it was moved and is
 * still read from realSource.
 */
#include "system/PlanFileSystem.h"

#include <vector>

#include "system/Log.h"
#include "system/Text.h"

namespace oldscan {

// One spelling per file: GetFullPathNameW works on the text alone (".." and
// "." resolved, slashes turned), then letter case is ignored.
std::wstring CPlanFileSystem::Key(const std::wstring& path)
{
    // "C:\A\..\B.txt" becomes "c:\b.txt". If the call fails or the result does not fit, the path
    // is used as given, only in lower case.
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    const std::wstring full = length > 0 && length < buffer.size() ? std::wstring(buffer.data(), length) : path;
    return ToLower(full);
}

const CPlanFileSystem::Entry* CPlanFileSystem::Find(const std::wstring& path) const
{
    auto found = m_entries.find(Key(path));
    return found == m_entries.end() ? nullptr : &found->second;
}

// With "c:\app" deleted (6 characters), "c:\app\x.dll" has a backslash at index 6 and matches,
// while "c:\apple" has an "l" there and does not. The folder's own path is left to Find.
bool CPlanFileSystem::InDeletedFolder(const std::wstring& path) const
{
    const std::wstring lower = Key(path);
    for (const auto& entry : m_entries) {
        if (!entry.second.exists && lower.size() > entry.first.size() &&
            lower.compare(0, entry.first.size(), entry.first) == 0 && lower[entry.first.size()] == L'\\') {
            return true;
        }
    }
    return false;
}

DWORD CPlanFileSystem::Attributes(const std::wstring& path)
{
    // The path's own entry goes before any deleted folder above it, so a file written there after
    // the deletion exists.
    const Entry* entry = Find(path);
    if (entry == nullptr) {
        return InDeletedFolder(path) ? INVALID_FILE_ATTRIBUTES : m_real.Attributes(path);
    }
    if (!entry->exists) {
        return INVALID_FILE_ATTRIBUTES;
    }
    // A written file has no counterpart on disk to ask, hence the fixed value; a moved one still
    // has its attributes at the old place.
    return entry->written ? FILE_ATTRIBUTE_NORMAL : m_real.Attributes(entry->realSource);
}

FileResult CPlanFileSystem::Read(const std::wstring& path, std::string& bytes, LONGLONG maxBytes)
{
    bytes.clear();
    const Entry* entry = Find(path);
    if (entry == nullptr) {
        return InDeletedFolder(path) ? FILE_OP_NOT_OPENED : m_real.Read(path, bytes, maxBytes);
    }
    if (!entry->exists) {
        return FILE_OP_NOT_OPENED;
    }
    if (!entry->written) {
        return m_real.Read(entry->realSource, bytes, maxBytes);
    }
    // The caller's limit holds for bytes in memory too; `bytes` was cleared above, so nothing
    // partial is handed out.
    if (static_cast<LONGLONG>(entry->bytes.size()) > maxBytes) {
        return FILE_OP_INCOMPLETE;
    }
    bytes = entry->bytes;
    return FILE_OP_DONE;
}

FileResult CPlanFileSystem::Write(const std::wstring& path, const std::string& bytes)
{
    // Refuses to overwrite: whatever exists in the plan's view must be moved or deleted first.
    if (Attributes(path) != INVALID_FILE_ATTRIBUTES) {
        return FILE_OP_NOT_OPENED;
    }
    WriteLog(L"would write %s (%u bytes)", path.c_str(), static_cast<unsigned int>(bytes.size()));
    Entry& entry = m_entries[Key(path)];
    entry = Entry();
    entry.exists = true;
    entry.written = true;
    entry.bytes = bytes;
    return FILE_OP_DONE;
}

BOOL CPlanFileSystem::Move(const std::wstring& from, const std::wstring& to)
{
    if (Attributes(from) == INVALID_FILE_ATTRIBUTES) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (Attributes(to) != INVALID_FILE_ATTRIBUTES) {
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    WriteLog(L"would move %s to %s", from.c_str(), to.c_str());
    const Entry* source = Find(from);
    // Copied by value because the entry of `from` is overwritten below. After A is moved to B and
    // B to C, C's realSource is still A, where the content really lies.
    Entry moved = source != nullptr ? *source : Entry();
    if (source == nullptr) {
        moved.exists = true;
        moved.realSource = from;
    }
    m_entries[Key(to)] = moved;
    // A default entry marks the old path as gone; without it, lookups would go on to the real file
    // still there.
    m_entries[Key(from)] = Entry();
    return TRUE;
}

BOOL CPlanFileSystem::Delete(const std::wstring& path)
{
    if (Attributes(path) == INVALID_FILE_ATTRIBUTES) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    WriteLog(L"would delete %s", path.c_str());
    m_entries[Key(path)] = Entry();
    return TRUE;
}

// Only FO_DELETE changes the plan's view; other operations are just logged. Paths that do not
// exist are passed over, and the result is 0, the shell's code for success.
int CPlanFileSystem::ShellOperation(SHFILEOPSTRUCTW& operation)
{
    // pFrom is a list of paths, each ended by a null, the list by a second one.
    for (const wchar_t* path = operation.pFrom; path != nullptr && *path != L'\0'; path += wcslen(path) + 1) {
        if (operation.wFunc != FO_DELETE) {
            WriteLog(L"would run the shell's file operation %u on %s", operation.wFunc, path);
            continue;
        }
        if (Attributes(path) != INVALID_FILE_ATTRIBUTES) {
            WriteLog(L"would delete %s", path);
            m_entries[Key(path)] = Entry();
        }
    }
    return 0;
}

void CPlanFileSystem::ChangeNotify(LONG eventId, UINT, LPCVOID, LPCVOID)
{
    WriteLog(L"would tell the shell of the change (event 0x%X)", static_cast<unsigned int>(eventId));
}

}  // namespace oldscan
