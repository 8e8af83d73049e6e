#include "uninstall/ProgramFiles.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>

#include "system/FileSystem.h"
#include "system/Folders.h"
#include "system/Handles.h"
#include "system/ShellOperations.h"
#include "system/Text.h"

namespace oldscan {

static const wchar_t START_MENU_FOLDER[] = L"Quillon Remote";
static const wchar_t* const SIBLING_PRODUCTS[] = {L"Quillon Canvas", L"Quillon Podium"};

BOOL DeleteFileEx(const std::wstring& path, BOOL bAllowNonEmptyFolder)
{
    if (!PathExists(path)) {
        ForceLog(L"..DeleteFileEx.. PathFile Not Exist (%s)", path.c_str());
        return FALSE;
    }
    if (!bAllowNonEmptyFolder && ::PathIsDirectoryW(path.c_str()) && !::PathIsDirectoryEmptyW(path.c_str())) {
        ForceLog(L"..DeleteFileEx.. Directory is not empty (%s)", path.c_str());
        return FALSE;
    }
    const std::wstring link = FindLinkInTree(path);
    if (!link.empty()) {
        // Its target may be anybody's folder: the link and what holds it stay.
        ForceLog(L"..DeleteFileEx.. %s is or holds a link (%s), not deleted", path.c_str(), link.c_str());
        return FALSE;
    }
    // A list of one entry: the path and a second terminating null.
    std::wstring from = path;
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // Without FOF_ALLOWUNDO: deleted for good, not moved to the recycle bin.
    // The run may be the local system account's, where nobody could answer
    // an error dialog: a file in use must fail the call, not hold it up.
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    const int result = ShellFileOperation(operation);
    if (result != 0) {
        ForceLog(L"..DeleteFileEx.. delete failed (0x%X)..%s", result, path.c_str());
        return FALSE;
    }
    return TRUE;
}

static std::wstring SearchPattern(const std::wstring& folder)
{
    // A UNC path keeps its leading double backslash.
    const size_t keep = folder.compare(0, 2, L"\\\\") == 0 ? 2 : 0;
    std::wstring pattern = folder.substr(keep);
    for (size_t at = pattern.find(L"\\\\"); at != std::wstring::npos; at = pattern.find(L"\\\\", at)) {
        pattern.erase(at, 1);
    }
    while (!pattern.empty() && pattern.back() == L'\\') {
        pattern.pop_back();
    }
    return folder.substr(0, keep) + pattern + L"\\*";
}

BOOL DeleteAllFile(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry = {};
    UniqueFindHandle search(::FindFirstFileW(SearchPattern(folder).c_str(), &entry));
    if (!search) {
        return FALSE;
    }
    do {
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0) {
            continue;
        }
        const std::wstring path = Format(L"%s\\%s", folder.c_str(), entry.cFileName);
        ForceLog(L"DeleteAllFile - DeleteFileEx (%s)", path.c_str());
        // What is in use stays; the rest goes.
        DeleteFileEx(path, TRUE);
    } while (::FindNextFileW(search.Get(), &entry));
    return TRUE;
}

BOOL CForceUninstall::RemoveProgramFiles()
{
    const std::wstring serverFolder = Format(L"%s\\%s", m_strInstallLocation.c_str(), ServerInfo().folder);
    ForceLog(L"RemoveProgramFiles - [%s]", serverFolder.c_str());
    BOOL result = DeleteFileEx(serverFolder, TRUE);
    if (!result) {
        result = DeleteAllFile(serverFolder);
    }
    ForceLog(L"RemoveProgramFiles - DeleteFileEx bRC:%d", result ? 1 : 0);
    return result;
}

BOOL CForceUninstall::GetShortcutPath(int csidl, std::wstring& path)
{
    // The display name becomes the shortcut's file name: with a separator, a
    // drive or ".." it would name a file outside the shortcut folders.
    if (!IsPlainFileName(m_strDisplayName)) {
        ForceLog(L"..GetShortcutPath.. display name is not a file name (%s)", m_strDisplayName.c_str());
        return FALSE;
    }
    wchar_t folder[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE)) {
        ForceLog(L"..GetShortcutPath failed!!..CSIDL(%d) code(%d)", csidl, static_cast<int>(::GetLastError()));
        return FALSE;
    }
    if (csidl == CSIDL_COMMON_PROGRAMS) {
        path = Format(L"%s\\%s\\%s.lnk", folder, START_MENU_FOLDER, m_strDisplayName.c_str());
    } else {
        path = Format(L"%s\\%s.lnk", folder, m_strDisplayName.c_str());
    }
    return TRUE;
}

static bool DeleteShortcutFile(const std::wstring& path)
{
    if (!PathExists(path)) {
        return false;
    }
    FileSystem().Delete(path);
    ForceLog(L"..RemoveShortcut.. shortcut removed!! (%s)", path.c_str());
    return true;
}

BOOL CForceUninstall::RemoveShortcut()
{
    bool changed = false;
    std::wstring path;
    if (GetShortcutPath(CSIDL_COMMON_PROGRAMS, path)) {
        DeleteFileEx(path, FALSE);
        // The start-menu folder goes only when the shortcut was its last entry.
        DeleteFileEx(path.substr(0, path.rfind(L'\\')), FALSE);
        changed = true;
    }
    if (GetShortcutPath(CSIDL_COMMON_DESKTOPDIRECTORY, path) && DeleteShortcutFile(path)) {
        changed = true;
    }
    // On the user's own desktop the product keeps its shortcut; those of the
    // sibling products go. Only the file name takes the sibling's name: a
    // display name that also names a folder of the desktop's path must not
    // move the shortcut out of the desktop.
    if (GetShortcutPath(CSIDL_DESKTOPDIRECTORY, path)) {
        const std::wstring desktop = path.substr(0, path.rfind(L'\\'));
        for (const wchar_t* sibling : SIBLING_PRODUCTS) {
            if (DeleteShortcutFile(Format(L"%s\\%s.lnk", desktop.c_str(), sibling))) {
                changed = true;
            }
        }
    }
    if (changed) {
        ShellChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    }
    return TRUE;
}

}  // namespace oldscan
