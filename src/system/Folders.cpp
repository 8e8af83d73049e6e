/*
 * Finds the standard folders and the program's own place, and tests and compares paths. The query
 * functions share one convention: a failed call, or a path that does not fit into MAX_PATH
 * characters with its null, gives an empty string, so callers test for empty. IsFullPath and
 * IsSamePath work on the text alone, while PathExists asks the installed FileSystem() and so
 * follows a plan's overlay.
 */
#include "system/Folders.h"

#include <windows.h>
#include <shlobj.h>

#include "system/FileSystem.h"
#include "system/SafeFile.h"
#include "system/Text.h"

namespace oldscan {

// The Windows, shared Windows and system folder calls share one form.
static std::wstring QueryFolder(UINT(WINAPI* query)(LPWSTR, UINT))
{
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = query(buffer, MAX_PATH);
    // On success these calls return the length without the null; when the buffer is too small they
    // return the size needed. A length of MAX_PATH or more therefore means that the buffer holds
    // no usable path.
    return (length > 0 && length < MAX_PATH) ? std::wstring(buffer, length) : std::wstring();
}

// Windows ends this path with a backslash, unlike the Windows and system folders, so a file name
// can be appended directly.
std::wstring QueryTempPath()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, buffer);
    return (length > 0 && length < MAX_PATH) ? std::wstring(buffer, length) : std::wstring();
}

std::wstring QueryWindowsFolder()
{
    return QueryFolder(::GetWindowsDirectoryW);
}

namespace {

// For a machine install the Installer takes the folders shared by all users;
// a CSIDL of -1 is the installing user's own folder.
struct SStandardFolder {
    const wchar_t* name;
    int csidl;
};
const SStandardFolder STANDARD_FOLDERS[] = {
    {L"ProgramFilesFolder", CSIDL_PROGRAM_FILESX86},
    {L"CommonFilesFolder", CSIDL_PROGRAM_FILES_COMMONX86},
    {L"WindowsFolder", CSIDL_WINDOWS},
    {L"SystemFolder", CSIDL_SYSTEMX86},
    {L"FontsFolder", CSIDL_FONTS},
    {L"CommonAppDataFolder", CSIDL_COMMON_APPDATA},
    {L"DesktopFolder", CSIDL_COMMON_DESKTOPDIRECTORY},
    {L"ProgramMenuFolder", CSIDL_COMMON_PROGRAMS},
    {L"StartMenuFolder", CSIDL_COMMON_STARTMENU},
    {L"StartupFolder", CSIDL_COMMON_STARTUP},
    {L"AdminToolsFolder", CSIDL_COMMON_ADMINTOOLS},
    {L"TemplateFolder", CSIDL_COMMON_TEMPLATES},
    {L"ProgramFiles64Folder", -1},
    {L"CommonFiles64Folder", -1},
    {L"System64Folder", -1},
    {L"AppDataFolder", -1},
    {L"LocalAppDataFolder", -1},
    {L"PersonalFolder", -1},
    {L"FavoritesFolder", -1},
    {L"MyPicturesFolder", -1},
    {L"NetHoodFolder", -1},
    {L"PrintHoodFolder", -1},
    {L"RecentFolder", -1},
    {L"SendToFolder", -1},
    {L"TempFolder", -1},
};

}  // namespace

// Names are compared exactly, as Installer property names are case-sensitive. "WindowsFolder"
// gives a path, "TempFolder" is in the table with -1 and gives STANDARD_FOLDER_UNKNOWN, and a name
// outside the table gives NOT_A_STANDARD_FOLDER. `path` stays empty in the last two cases.
StandardFolder ResolveStandardFolder(const std::wstring& name, std::wstring* path)
{
    path->clear();
    for (const SStandardFolder& folder : STANDARD_FOLDERS) {
        if (name != folder.name) {
            continue;
        }
        wchar_t buffer[MAX_PATH] = {};
        if (folder.csidl < 0 || FAILED(::SHGetFolderPathW(nullptr, folder.csidl, nullptr, 0, buffer))) {
            return STANDARD_FOLDER_UNKNOWN;
        }
        *path = buffer;
        // Trailing backslashes go, so that a caller can add its own separator; a bare "D:\" would
        // become "D:".
        while (!path->empty() && path->back() == L'\\') {
            path->pop_back();
        }
        return path->empty() ? STANDARD_FOLDER_UNKNOWN : STANDARD_FOLDER_KNOWN;
    }
    return NOT_A_STANDARD_FOLDER;
}

std::wstring QuerySharedWindowsFolder()
{
    return QueryFolder(::GetSystemWindowsDirectoryW);
}

std::wstring QuerySystemFolder()
{
    return QueryFolder(::GetSystemDirectoryW);
}

std::wstring QueryProgramPath()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // This call cuts a long path short and returns the full buffer size, so a length equal to
    // MAX_PATH marks a truncated path.
    return (length > 0 && length < MAX_PATH) ? std::wstring(path, length) : std::wstring();
}

std::wstring QueryProgramFolder()
{
    const std::wstring file = QueryProgramPath();
    const size_t slash = file.rfind(L'\\');
    // The result has no trailing backslash. An empty program path contains none either, so a
    // failed query comes out as empty here too.
    return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
}

std::wstring QueryCurrentFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, folder);
    return (length > 0 && length < MAX_PATH) ? std::wstring(folder, length) : std::wstring();
}

std::wstring InCurrentFolder(const std::wstring& fileName)
{
    return QueryCurrentFolder() + L"\\" + fileName;
}

static bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Accepts "C:\x", "C:/x" and "\\server"; refuses "C:x", which depends on the drive's current
// folder, and "\x", which depends on the current drive.
bool IsFullPath(const std::wstring& path)
{
    const bool driveLetter = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') ||
                                                  (path[0] >= L'a' && path[0] <= L'z'));
    if (driveLetter && path[1] == L':' && IsSeparator(path[2])) {
        return true;
    }
    return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

// Gives equal paths one spelling for IsSamePath: "C:/a//b" becomes "C:\a\b". For "//server//share"
// the size test lets the second separator through, and the result is "\\server\share".
static std::wstring NormalizedPath(const std::wstring& path)
{
    std::wstring normalized;
    for (wchar_t c : WithoutLongPathPrefix(path)) {
        const wchar_t ch = c == L'/' ? L'\\' : c;
        // Repeated separators are kept only at the start of a "\\server" path.
        if (ch == L'\\' && normalized.size() > 1 && normalized.back() == L'\\') {
            continue;
        }
        normalized.push_back(ch);
    }
    return normalized;
}

// Compares spelling only: "..", short names and links are not resolved, so two spellings of one
// file can count as different.
bool IsSamePath(const std::wstring& a, const std::wstring& b)
{
    return EqualsNoCase(NormalizedPath(a), NormalizedPath(b));
}

bool PathExists(const std::wstring& path)
{
    return !path.empty() && FileSystem().Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace oldscan
