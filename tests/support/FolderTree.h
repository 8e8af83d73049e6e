// A folder tree deleted the way the shell deletes it: shared by the test
// support, the fixtures and the Windows kit's helper, which are programs of
// their own, so it needs nothing but the shell.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace oldscan {
namespace test {

inline void DeleteFolderTree(const std::wstring& folder)
{
    if (::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    std::wstring from = folder;
    from.push_back(L'\0');  // SHFileOperationW takes a list ended by an empty name
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&operation);
}

}  // namespace test
}  // namespace oldscan
