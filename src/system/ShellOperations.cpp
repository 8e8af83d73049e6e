/*
 * Finds the first reparse point in a folder tree, and routes the shell's file operation and change
 * notification through two replaceable function pointers. ShellFileOperation and ShellChangeNotify
 * call the replacement when one is set, else the installed file system by way of the System
 * functions. Those never look at the pointers, so a replacement can pass a call on to them without
 * coming back to itself.
 */
#include "system/ShellOperations.h"

#include <shlobj.h>

#include "system/FileSystem.h"
#include "system/Handles.h"

namespace oldscan {

static ShellFileOperationFn g_fileOperation = nullptr;
static ShellChangeNotifyFn g_changeNotify = nullptr;

static std::wstring FindLinkBelow(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry = {};
    UniqueFindHandle search(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!search) {
        return std::wstring();
    }
    std::wstring found;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") {
            // In a do loop this goes to the condition, so the search still moves on. Without the
            // skip, "." would recurse into the same folder again and again.
            continue;
        }
        const std::wstring path = folder + L"\\" + name;
        // Tested before the folder bit because a junction carries both: the other order would
        // descend into it.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            found = path;
        } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            found = FindLinkBelow(path);
        }
    } while (found.empty() && ::FindNextFileW(search.Get(), &entry));
    return found;
}

std::wstring FindLinkInTree(const std::wstring& path)
{
    std::wstring trimmed = path;
    // The bound keeps a drive root whole: "C:\Temp\" loses its last character, "C:\" has three and
    // stays.
    while (trimmed.size() > 3 && (trimmed.back() == L'\\' || trimmed.back() == L'/')) {
        trimmed.pop_back();
    }
    // For a symbolic link this reports the link's own attributes, not its target's.
    const DWORD attributes = ::GetFileAttributesW(trimmed.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::wstring();
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return trimmed;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FindLinkBelow(trimmed) : std::wstring();
}

int SystemShellFileOperation(SHFILEOPSTRUCTW& operation)
{
    return FileSystem().ShellOperation(operation);
}

void SystemShellChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2)
{
    FileSystem().ChangeNotify(eventId, flags, item1, item2);
}

int ShellFileOperation(SHFILEOPSTRUCTW& operation)
{
    return g_fileOperation != nullptr ? g_fileOperation(operation) : SystemShellFileOperation(operation);
}

void ShellChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2)
{
    if (g_changeNotify != nullptr) {
        g_changeNotify(eventId, flags, item1, item2);
        return;
    }
    SystemShellChangeNotify(eventId, flags, item1, item2);
}

ShellFileOperationFn ReplaceShellFileOperation(ShellFileOperationFn replacement)
{
    // Handing the result back to this function later restores the earlier state, null included.
    const ShellFileOperationFn previous = g_fileOperation;
    g_fileOperation = replacement;
    return previous;
}

ShellChangeNotifyFn ReplaceShellChangeNotify(ShellChangeNotifyFn replacement)
{
    const ShellChangeNotifyFn previous = g_changeNotify;
    g_changeNotify = replacement;
    return previous;
}

}  // namespace oldscan
