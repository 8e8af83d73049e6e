/*
 * Gives tests their groundwork: scratch files, links, child processes, text conversion, log
 * parsing and registry access. Failures mostly come back as false, an empty result or a fallback
 * value, so callers have to look at the result. Folder paths carry no trailing backslash, and code
 * that builds on them adds its own before a name. Registry strings and numbers are written through
 * RegSetBinary, which creates a missing key on the way, while the readers open existing keys only.
 * Log text passes from ReadFileBytes through ReadUtf16Lines to LogMessage. Under Wine, links are
 * made by host programs and then awaited; elsewhere CreateSymbolicLinkW makes them directly.
 */
#include "TestSupport.h"

#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "FolderTree.h"

namespace oldscan {
namespace test {

// A null module handle means the running executable, so C:\out\tests.exe gives C:\out.
std::wstring BinFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.rfind(L'\\'));
}

std::wstring BinPath(const std::wstring& fileName)
{
    return BinFolder() + L"\\" + fileName;
}

std::wstring TempFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, path);
    std::wstring folder(path);
    // GetTempPathW ends its path with a backslash; callers append their own, which would otherwise
    // be doubled.
    while (!folder.empty() && folder.back() == L'\\') {
        folder.pop_back();
    }
    return folder;
}

std::wstring MakeScratchFolder(const std::wstring& name)
{
    const std::wstring folder = TempFolder() + L"\\" + name;
    // What an earlier run left under this name goes first. Two tests that pass the same name
    // therefore wipe each other's folder.
    RemoveTree(folder);
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return folder;
}

void RemoveTree(const std::wstring& folder)
{
    DeleteFolderTree(folder);
}

std::string ReadFileBytes(const std::wstring& path)
{
    // Sharing read, write and delete lets this open a file that another process still holds open,
    // such as a log being written.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A file that cannot be opened reads like an empty one; a test that has to tell them apart
        // asks FileExists.
        return std::string();
    }
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so both conditions are needed to
    // stop.
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    ::CloseHandle(file);
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS drops earlier content, and the share mode of 0 keeps others from opening the
    // file until it is closed.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    ::CloseHandle(file);
    return ok;
}

bool WriteTextFile(const std::wstring& path, const std::string& utf8)
{
    return WriteFileBytes(path, utf8);
}

// Replaces the access list of an existing HKLM key. The key is opened with WRITE_DAC alone, so
// this works even where the current list denies reading the key, as long as its access list may be
// changed.
bool SetMachineKeyDacl(const std::wstring& path, const wchar_t* sddl, REGSAM view)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC | view, &key) != ERROR_SUCCESS) {
        return false;
    }
    bool set = false;
    // A DACL that is present but null grants everyone full access. That differs from an empty
    // DACL, which grants nobody anything.
    if (sddl == nullptr) {
        SECURITY_DESCRIPTOR sd = {};
        ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
        ::SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);
        set = ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
    } else {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // The converter allocates the descriptor with LocalAlloc, hence the LocalFree below. When
        // the text does not parse, the key is left untouched and the null pointer is harmless to
        // free.
        set = ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr) &&
              ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
        ::LocalFree(descriptor);
    }
    ::RegCloseKey(key);
    return set;
}

// The file gets its length by moving the end of file, with no data written from here, so a test
// can ask for a very large size cheaply.
bool MakeSparseFile(const std::wstring& path, LONGLONG size)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER end = {};
    end.QuadPart = size;
    const bool sized = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    ::CloseHandle(file);
    return sized;
}

// FindFirstFileW, as the attributes of a link to a device cannot be read.
bool NameExists(const std::wstring& path)
{
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::FindClose(search);
    return true;
}

// A host program gives Wine no handle to wait on: callers await its effect.
static bool StartHostProgram(std::wstring commandLine)
{
    // CreateProcessW may write into its command line, so the string is taken by value and passed
    // as a writable buffer. True says only that the program was started, not that it has finished
    // or succeeded.
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

// Wine's CreateSymbolicLinkW answers TRUE and makes nothing, but Wine starts
// host programs: the host's ln links a file of the prefix to a host file. A host program gives
// Wine no handle to wait on, so the link is awaited.
bool LinkToHostFile(const std::wstring& link, const std::wstring& hostPath)
{
    return LinkAllToHostFile(std::vector<std::wstring>(1, link), hostPath);
}

// One host shell makes every link: a host program per link takes seconds on a
// loaded machine, too long for tests that plant names for the coming seconds.
bool LinkAllToHostFile(const std::vector<std::wstring>& links, const std::wstring& hostPath)
{
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    // Wine's kernel32 exports this function and the Windows one does not, so outside Wine the
    // lookup yields null and no link is made.
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName == nullptr || links.empty()) {
        return false;
    }
    std::wstring script;
    for (const std::wstring& link : links) {
        // The returned string is allocated on the process heap and belongs to the caller, so each
        // one is freed once its text is in the script.
        char* unixLink = unixFileName(link.c_str());
        if (unixLink == nullptr) {
            return false;
        }
        // Links a and b to /t become: ln -s '/t' 'a' && ln -s '/t' 'b'. The && stops at the first
        // ln that fails, so the later names do not appear and the wait below runs out.
        script += (script.empty() ? L"" : L" && ") + std::wstring(L"ln -s '") + hostPath + L"' '" + ToWide(unixLink) +
                  L"'";
        ::HeapFree(::GetProcessHeap(), 0, unixLink);
    }
    if (!StartHostProgram(L"Z:\\bin\\sh -c \"" + script + L"\"")) {
        return false;
    }
    // One limit of 30 seconds covers all the links together. It is checked only while a name is
    // missing, so links that are already there still pass after a slow one.
    const ULONGLONG deadline = ::GetTickCount64() + 30000;
    for (const std::wstring& link : links) {
        while (!NameExists(link)) {
            if (::GetTickCount64() >= deadline) {
                return false;
            }
            ::Sleep(20);
        }
    }
    return true;
}

bool RunningUnderWine()
{
    // Wine's ntdll exports this name and the Windows one does not, so its presence alone answers
    // the question.
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Translates a Windows path to the host's path through Wine. The result is empty outside Wine or
// when Wine cannot translate the path, and callers take that as failure.
std::wstring UnixPath(const std::wstring& path)
{
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unixPath = unixFileName != nullptr ? unixFileName(path.c_str()) : nullptr;
    if (unixPath == nullptr) {
        return std::wstring();
    }
    const std::wstring result = ToWide(unixPath);
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    return result;
}

// The host's rm removes the link itself and leaves its target alone. With -f a missing name is no
// error, so a link that is already gone counts as removed.
bool RemoveHostLink(const std::wstring& link)
{
    const std::wstring hostLink = UnixPath(link);
    if (hostLink.empty()) {
        return false;
    }
    if (!StartHostProgram(L"Z:\\bin\\rm -f \"" + hostLink + L"\"")) {
        return false;
    }
    const ULONGLONG deadline = ::GetTickCount64() + 30000;
    // The host program cannot be waited on, so the vanished name is the sign that it is done.
    while (NameExists(link)) {
        if (::GetTickCount64() >= deadline) {
            return false;
        }
        ::Sleep(20);
    }
    return true;
}

bool LinkToPrefixPath(const std::wstring& link, const std::wstring& target)
{
    if (!RunningUnderWine()) {
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        // Windows distinguishes links to folders from links to files, so the target is looked at
        // first. A target that does not exist yet gets a file link.
        const DWORD flags = (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                                ? SYMBOLIC_LINK_FLAG_DIRECTORY
                                : 0;
        return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != FALSE;
    }
    const std::wstring hostTarget = UnixPath(target);
    return !hostTarget.empty() && LinkToHostFile(link, hostTarget);
}

// Outside Wine the links are made one by one up to the first failure, and an empty list succeeds.
// Under Wine one shell makes them all, and an empty list returns false.
bool LinkAllToPrefixPath(const std::vector<std::wstring>& links, const std::wstring& target)
{
    if (!RunningUnderWine()) {
        return std::all_of(links.begin(), links.end(),
                           [&](const std::wstring& link) { return LinkToPrefixPath(link, target); });
    }
    const std::wstring hostTarget = UnixPath(target);
    return !hostTarget.empty() && LinkAllToHostFile(links, hostTarget);
}

// Folders that match are counted as well, and a bare * also counts the . and .. entries.
int CountFilesMatching(const std::wstring& pattern)
{
    WIN32_FIND_DATAW found = {};
    HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int count = 0;
    do {
        ++count;
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return count;
}

std::vector<std::wstring> ProbeRecords()
{
    std::vector<std::wstring> paths;
    WIN32_FIND_DATAW found = {};
    HANDLE find = ::FindFirstFileW((TempFolder() + L"\\probe-*.txt").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return paths;
    }
    do {
        // The search yields bare names, so the folder is put back in front. The order is the file
        // system's, not the order in which the records were written.
        paths.push_back(TempFolder() + L"\\" + found.cFileName);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return paths;
}

bool FileExists(const std::wstring& path)
{
    // True for folders too. The attributes have to be readable, which is why NameExists searches
    // for the name instead.
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring ToWide(const std::string& utf8)
{
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered before
    // the call.
    if (utf8.empty()) {
        return std::wstring();
    }
    // The first call measures and the second converts. With an explicit length no terminating null
    // is counted, so the two bytes C3 A9 become exactly one wide character.
    const int chars = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(chars), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], chars);
    return wide;
}

std::string ToUtf8(const std::wstring& wide)
{
    if (wide.empty()) {
        return std::string();
    }
    // Same two steps as ToWide: measure, then convert, with the length given so that no
    // terminating null ends up in the result.
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

std::vector<std::wstring> ReadUtf16Lines(const std::wstring& path)
{
    const std::string bytes = ReadFileBytes(path);
    // Two bytes make one character, and an odd last byte is dropped. A byte order mark is not
    // stripped and stays at the start of the first line.
    std::wstring text(bytes.size() / 2, L'\0');
    if (!text.empty()) {
        memcpy(&text[0], bytes.data(), text.size() * 2);
    }
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            // Text that ends in a line break adds no empty last line, while empty lines in between
            // are kept: "a\r\n\r\nb\r\n" gives "a", "" and "b".
            if (start < text.size()) {
                lines.push_back(text.substr(start));
            }
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::wstring LogMessage(const std::wstring& line)
{
    // After "]time  " (the time may be empty) and before the last "  Err:".
    const size_t tagEnd = line.find(L']', line.find(L"][") + 2);
    if (tagEnd == std::wstring::npos) {
        return line;
    }
    // In "[x][y]12:00  text  Err:0" the second tag closes at 5, these spaces are at 11 and the
    // last "  Err:" is at 17, so 4 characters from 13 on are taken: "text". Without a time the
    // spaces follow the tag directly.
    const size_t messageStart = line.find(L"  ", tagEnd + 1);
    const size_t errStart = line.rfind(L"  Err:");
    // When nothing stands between the tags and "  Err:", both searches hit the same two spaces.
    // The length below would then wrap around, so the whole line is returned instead.
    if (messageStart == std::wstring::npos || errStart == std::wstring::npos || errStart < messageStart + 2) {
        return line;
    }
    return line.substr(messageStart + 2, errStart - messageStart - 2);
}

std::vector<std::wstring> ReadLogMessages(const std::wstring& path)
{
    std::vector<std::wstring> messages;
    for (const auto& line : ReadUtf16Lines(path)) {
        messages.push_back(LogMessage(line));
    }
    return messages;
}

// Splits each line at its first equals sign, so "a=b=c" gives "a" and "b=c". Lines without one are
// skipped; order and repeated names are kept. Only \n ends a line, so a \r before it stays in the
// value.
std::vector<std::pair<std::string, std::string>> NameValueLines(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        start = end + 1;
    }
    return lines;
}

std::vector<std::wstring> MessagesStartingWith(const std::vector<std::wstring>& messages, const std::wstring& prefix)
{
    std::vector<std::wstring> found;
    for (const std::wstring& message : messages) {
        // A message shorter than the prefix compares as unequal, so no length check is needed. An
        // empty prefix matches everything.
        if (message.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(message);
        }
    }
    return found;
}

std::string DescribeLines(const std::vector<std::wstring>& lines)
{
    std::string text;
    for (const std::wstring& line : lines) {
        text += "  " + ToUtf8(line) + "\n";
    }
    return text;
}

// A ready set for StageUserVariables and UnstageUserVariables: names that steer Windows, .NET,
// PowerShell and Java programs, with planted values, and one harmless name of the tests' own.
const std::vector<UserVariable> STAGED_USER_VARIABLES = {
    {L"COR_ENABLE_PROFILING", L"1"},  // every .NET process or custom action loads the profiler below
    {L"COR_PROFILER_PATH", L"C:\\users\\Public\\planted-profiler.dll"},
    {L"windir", L"C:\\users\\Public\\planted-windows"},
    {L"ComSpec", L"C:\\users\\Public\\planted-cmd.exe"},
    {L"PATHEXT", L".PLANTED;.EXE"},
    {L"PSModulePath", L"C:\\users\\Public\\planted-modules"},
    {L"JAVA_TOOL_OPTIONS", L"-javaagent:C:\\users\\Public\\planted-agent.jar"},
    {L"OLDSCAN_USER_VAR", L"the user's"},
};

// Writes to the user's stored environment in the registry; the environment of this process does
// not change. It stops at the first failure and leaves the earlier values in place, so unstaging
// is due after false as well.
bool StageUserVariables(const std::vector<UserVariable>& variables)
{
    for (const UserVariable& variable : variables) {
        if (!RegSetString(HKEY_CURRENT_USER, L"Environment", variable.name, variable.value)) {
            return false;
        }
    }
    return true;
}

// Deletes the values by name and ignores those that are missing. A value the user had under the
// same name before staging is not brought back.
void UnstageUserVariables(const std::vector<UserVariable>& variables)
{
    for (const UserVariable& variable : variables) {
        RegRemoveValue(HKEY_CURRENT_USER, L"Environment", variable.name);
    }
}

std::wstring OwnVariable(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    // On success the length excludes the null; for a buffer too small it is the size needed, null
    // included. So 259 characters are returned, while 260 report 261 and give an empty string, the
    // same as an unset variable.
    return length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

CSystemMsiexecProbe::CSystemMsiexecProbe()
{
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    m_path = std::wstring(system) + L"\\msiexec.exe";
    // The system's file is moved aside before the probe is copied to its name, and the copy is
    // tried only if the move worked. Otherwise the copy, which may overwrite, would destroy the
    // original.
    m_swapped = ::MoveFileW(m_path.c_str(), (m_path + L".aside").c_str()) &&
                ::CopyFileW(BinPath(L"Probe.exe").c_str(), m_path.c_str(), FALSE);
}

CSystemMsiexecProbe::~CSystemMsiexecProbe()
{
    ::DeleteFileW(m_path.c_str());
    ::MoveFileW((m_path + L".aside").c_str(), m_path.c_str());
}

// Returns the exit code, or ~0u if the process could not be started or did not end in time. After
// a timeout the process is ended with code 1, but the caller still gets ~0u. Processes it started
// itself are not ended.
DWORD RunAndWait(const std::wstring& commandLine, const std::wstring& workingFolder, DWORD timeoutMs)
{
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may change the command line in place, so it gets a terminated copy of its
    // own.
    std::wstring buffer = commandLine;
    buffer.push_back(L'\0');
    if (!::CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr,
                          workingFolder.empty() ? nullptr : workingFolder.c_str(), &si, &pi)) {
        return ~0u;
    }
    DWORD code = ~0u;
    if (::WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        ::GetExitCodeProcess(pi.hProcess, &code);
    } else {
        ::TerminateProcess(pi.hProcess, 1);
    }
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return code;
}

const wchar_t QUILLON_KEY[] = L"Software\\Quillon Inc.";
const wchar_t PLATFORMS_KEY[] = L"Software\\Quillon Inc.\\Quillon Software Updater\\Platforms";
const wchar_t UNINSTALL_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// For a code {X} this gives the Uninstall subkey InstallShield_{X}, while MsiEntryKey gives plain
// {X} beside it. The code is passed with its braces.
std::wstring InstallShieldEntryKey(const std::wstring& code)
{
    return std::wstring(UNINSTALL_KEY) + L"\\InstallShield_" + code;
}

std::wstring MsiEntryKey(const std::wstring& code)
{
    return std::wstring(UNINSTALL_KEY) + L"\\" + code;
}

// Opens the key or creates it along with missing parents. The view is a KEY_WOW64 flag joined to
// the access rights, picking the 32-bit or 64-bit registry. The caller closes the handle; null
// means failure.
static HKEY CreateKey(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

// Writes the bytes as they are under whatever type is given, without checking that they fit, so
// tests can also store malformed values.
bool RegSetBinary(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type, const void* data,
                  DWORD bytes, REGSAM view)
{
    HKEY key = CreateKey(root, path, view);
    if (key == nullptr) {
        return false;
    }
    const bool ok =
        ::RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
}

bool RegSetString(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& value,
                  REGSAM view, DWORD type)
{
    // The byte count includes the terminating null: "ab" takes 6 bytes. It comes from the string's
    // size, so nulls inside the value are stored too.
    return RegSetBinary(root, path, name, type, value.c_str(), static_cast<DWORD>((value.size() + 1) * 2), view);
}

bool RegSetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value, REGSAM view)
{
    return RegSetBinary(root, path, name, REG_DWORD, &value, sizeof(value), view);
}

bool RegCreate(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY key = CreateKey(root, path, view);
    if (key != nullptr) {
        ::RegCloseKey(key);
    }
    return key != nullptr;
}

bool RegKeyExists(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

bool RegValueExists(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return false;
    }
    // With no buffers given the query only reports whether the value is there, whatever its type
    // or size.
    const bool exists = ::RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return exists;
}

std::wstring RegGetString(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return std::wstring();
    }
    // The buffer is all zeros and its last character is withheld from the query, so the text is
    // terminated even if the stored data is not. Data above 65534 bytes fails and gives an empty
    // string.
    std::vector<wchar_t> data(32768, L'\0');
    DWORD bytes = static_cast<DWORD>((data.size() - 1) * 2);
    DWORD type = 0;
    const LONG status =
        ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::wstring();
    }
    // Stops at the first null. Variables in a REG_EXPAND_SZ value are left unexpanded.
    return std::wstring(data.data());
}

DWORD RegGetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD fallback, REGSAM view)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return fallback;
    }
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    DWORD type = 0;
    const LONG status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
    ::RegCloseKey(key);
    // A missing value, one of another type or one with more than four bytes gives the fallback.
    return (status == ERROR_SUCCESS && type == REG_DWORD) ? value : fallback;
}

bool RegRemoveValue(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE | view, &key) != ERROR_SUCCESS) {
        return false;
    }
    const bool removed = ::RegDeleteValueW(key, name.c_str()) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return removed;
}

void RegRemoveTree(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) {
        return;
    }
    ::RegDeleteTreeW(key, nullptr);
    ::RegCloseKey(key);
    using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
    // RegDeleteTreeW with a null subkey empties the open key but leaves the key itself. This call
    // removes it in the same registry view; without the export the emptied key stays.
    auto deleteKeyEx = reinterpret_cast<DeleteKeyExFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW")));
    if (deleteKeyEx != nullptr) {
        deleteKeyEx(root, path.c_str(), view, 0);
    }
}

}  // namespace test
}  // namespace oldscan

namespace oldscan {
namespace test {

// Renders value data so that differences show: a four-byte DWORD as decimal, strings with each
// null written as \0, the rest as hex. "ab" stored with its terminator reads ab\0, without it just
// ab.
static std::wstring ValueText(DWORD type, const std::vector<BYTE>& data, DWORD bytes)
{
    if (type == REG_DWORD && bytes == sizeof(DWORD)) {
        DWORD number = 0;
        memcpy(&number, data.data(), sizeof(number));
        return std::to_wstring(number);
    }
    std::wstring text;
    // String data with an odd number of bytes cannot be split into characters and falls through to
    // hex.
    if ((type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) && bytes % sizeof(wchar_t) == 0) {
        for (DWORD i = 0; i < bytes; i += sizeof(wchar_t)) {
            wchar_t c = 0;
            memcpy(&c, data.data() + i, sizeof(c));
            text += c == L'\0' ? std::wstring(L"\\0") : std::wstring(1, c);
        }
        return text;
    }
    static const wchar_t DIGITS[] = L"0123456789abcdef";
    for (DWORD i = 0; i < bytes; ++i) {
        // High half first, then low: the byte 3C gives "3c".
        text += DIGITS[data[i] >> 4];
        text += DIGITS[data[i] & 15];
    }
    return text;
}

// Lists a key and everything below it as text, sorted so that two snapshots can be compared
// whatever order the registry enumerates in. A key that cannot be opened yields no lines, an empty
// one yields just its path.
std::vector<std::wstring> RegTreeLines(HKEY root, const std::wstring& path, REGSAM view)
{
    std::vector<std::wstring> lines;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return lines;
    }
    DWORD longestSubkey = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &longestSubkey, nullptr, nullptr, &longestName,
                       &longestData, nullptr, nullptr);
    // The reported lengths leave out the terminating null, hence the extra one. The buffer serves
    // both value and subkey names, so it takes the longer of the two.
    std::vector<wchar_t> name((longestName > longestSubkey ? longestName : longestSubkey) + 1);
    std::vector<BYTE> data(longestData + 1);
    std::vector<std::wstring> values;
    for (DWORD i = 0;; ++i) {
        // The call overwrites these sizes with the actual lengths, so they are set anew each
        // round; otherwise a short name would shrink the room for the next.
        DWORD nameChars = static_cast<DWORD>(name.size());
        DWORD bytes = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (::RegEnumValueW(key, i, name.data(), &nameChars, nullptr, &type, data.data(), &bytes) != ERROR_SUCCESS) {
            break;
        }
        // A REG_DWORD named Count holding 5 reads "[path] Count=4:5", where 4 is the type number.
        values.push_back(L"[" + path + L"] " + std::wstring(name.data(), nameChars) + L"=" + std::to_wstring(type) +
                         L":" + ValueText(type, data, bytes));
    }
    // Names are gathered first and visited after the key is closed, so the recursion holds no
    // handles open on the levels above.
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        DWORD nameChars = static_cast<DWORD>(name.size());
        if (::RegEnumKeyExW(key, i, name.data(), &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        subkeys.emplace_back(name.data(), nameChars);
    }
    ::RegCloseKey(key);
    std::sort(values.begin(), values.end());
    std::sort(subkeys.begin(), subkeys.end());
    lines.push_back(L"[" + path + L"]");
    lines.insert(lines.end(), values.begin(), values.end());
    for (const std::wstring& subkey : subkeys) {
        const std::vector<std::wstring> below = RegTreeLines(root, path + L"\\" + subkey, view);
        lines.insert(lines.end(), below.begin(), below.end());
    }
    return lines;
}

// Creates a key that redirects to another. The target is a native path such as
// \Registry\Machine\Software\Name, not one that starts with an HKEY name.
bool MakeRegistryLink(HKEY root, const std::wstring& path, const std::wstring& ntTarget)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | KEY_CREATE_LINK,
                          nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The target without its terminating null, as the system wants it.
    const LONG status = ::RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK,
                                         reinterpret_cast<const BYTE*>(ntTarget.c_str()),
                                         static_cast<DWORD>(ntTarget.size() * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool RemoveRegistryLink(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    // REG_OPTION_OPEN_LINK opens the link itself; without it the open would follow the link and
    // the deletion below would hit the target.
    if (::RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, DELETE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    using DeleteKeyFn = LONG(NTAPI*)(HANDLE);
    const auto deleteKey = reinterpret_cast<DeleteKeyFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
    // NtDeleteKey works on the open handle, so no path is resolved again and the link is not
    // followed. Zero is its success status.
    const bool deleted = deleteKey != nullptr && deleteKey(key) == 0;
    ::RegCloseKey(key);
    return deleted;
}

}  // namespace test
}  // namespace oldscan
