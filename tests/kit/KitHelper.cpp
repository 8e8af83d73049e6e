// The Windows test kit's helper, started by run-tests.cmd (plain cmd can
// neither read a token nor stop a program that hangs).
//
//   kit-helper elevated
//       exit 0 when the token is elevated and holds the Administrators group;
//       otherwise says why on the console and exits 1.
//   kit-helper run SECONDS LOG PROGRAM [ARGUMENTS...]
//       runs PROGRAM with its output in LOG, at most SECONDS; exits with its
//       exit code, 70 for a test program that ended before its last test,
//       124 when it had to be stopped, 125 when it could not be started.
//   kit-helper facts
//       the facts of this machine the tests depend on, for the logs.
//   kit-helper protect FOLDER
//       lets only the administrators and the system into FOLDER (the kit's
//       temp folder): a TEMP others may write would send the checker into a
//       protected folder inside it, where the tests do not look for its log.
//   kit-helper reset KIT
//       before a test that changes the machine: takes away what the tests
//       before it left (see ResetMachine), so that each starts from a machine
//       as the harness gives each of them under Wine.
#include <windows.h>
#include <aclapi.h>
#include <msi.h>
#include <sddl.h>
#include <msiquery.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FolderTree.h"

namespace {

const DWORD EXIT_UNFINISHED = 70;
const DWORD EXIT_TIMED_OUT = 124;
const DWORD EXIT_NOT_STARTED = 125;

struct SToken {
    bool read = false;
    bool elevated = false;
    bool administrator = false;
};

SToken ReadOwnToken()
{
    SToken facts;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return facts;
    }
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    facts.read = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) != FALSE;
    facts.elevated = elevation.TokenIsElevated != 0;
    ::CloseHandle(token);
    // Under UAC a filtered token still lists the group, as deny-only:
    // CheckTokenMembership answers for what the token may actually use.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                   &administrators)) {
        BOOL member = FALSE;
        facts.administrator = ::CheckTokenMembership(nullptr, administrators, &member) && member;
        ::FreeSid(administrators);
    }
    return facts;
}

int CheckElevated()
{
    const SToken token = ReadOwnToken();
    if (!token.read) {
        std::printf("The kit cannot read this process's token (error %lu): it needs an elevated administrator.\n",
                    ::GetLastError());
        return 1;
    }
    if (token.elevated && token.administrator) {
        return 0;
    }
    std::printf("The kit is not elevated: %s\n"
                "The tests write HKEY_LOCAL_MACHINE and the Windows folder, as Oldscan does when the package runs it.\n"
                "Open \"Command Prompt\" with \"Run as administrator\" and start run-tests.cmd there.\n",
                token.administrator ? "the Administrators group is held but the token is not elevated."
                                    : "this account is not in the Administrators group, or UAC filtered it out.");
    return 1;
}

std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

HANDLE OpenLog(const std::wstring& path)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    return ::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void AppendLine(HANDLE log, const std::string& line)
{
    DWORD written = 0;
    ::WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// The test program writes the marker after its last test, so a program that
// died half-way with exit code 0 is told from one that finished.
std::wstring PrepareMarker(const std::wstring& logPath)
{
    const std::wstring marker = logPath + L".done";
    ::DeleteFileW(marker.c_str());
    ::SetEnvironmentVariableW(L"OLDSCAN_RUN_MARKER", marker.c_str());
    return marker;
}

DWORD WaitInJob(PROCESS_INFORMATION& process, HANDLE job, DWORD seconds, HANDLE log)
{
    ::ResumeThread(process.hThread);
    DWORD exitCode = EXIT_NOT_STARTED;
    if (::WaitForSingleObject(process.hProcess, seconds * 1000) == WAIT_TIMEOUT) {
        ::TerminateJobObject(job, EXIT_TIMED_OUT);
        ::WaitForSingleObject(process.hProcess, 30000);
        AppendLine(log, "\r\nkit-helper: stopped after " + std::to_string(seconds) + " s\r\n");
        exitCode = EXIT_TIMED_OUT;
    } else {
        ::GetExitCodeProcess(process.hProcess, &exitCode);
    }
    // What the test left running goes with it.
    ::TerminateJobObject(job, exitCode);
    return exitCode;
}

int RunTest(int argc, wchar_t** argv)
{
    const DWORD seconds = static_cast<DWORD>(_wtoi(argv[2]));
    const std::wstring logPath = argv[3];
    std::wstring commandLine = Quoted(argv[4]);
    for (int index = 5; index < argc; ++index) {
        commandLine += L" " + Quoted(argv[index]);
    }
    HANDLE log = OpenLog(logPath);
    if (log == INVALID_HANDLE_VALUE) {
        std::printf("kit-helper: cannot write %ls (error %lu)\n", logPath.c_str(), ::GetLastError());
        return EXIT_NOT_STARTED;
    }
    const std::wstring marker = PrepareMarker(logPath);
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION process = {};
    DWORD exitCode = EXIT_NOT_STARTED;
    if (::CreateProcessW(argv[4], &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                         &startup, &process)) {
        if (job != nullptr) {
            ::AssignProcessToJobObject(job, process.hProcess);
        }
        exitCode = WaitInJob(process, job, seconds, log);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        if (exitCode == 0 && ::GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES) {
            AppendLine(log, "\r\nkit-helper: the program ended before its last test (exit code 0 without its marker)\r\n");
            exitCode = EXIT_UNFINISHED;
        }
    } else {
        AppendLine(log, "kit-helper: cannot start the program (error " + std::to_string(::GetLastError()) + ")\r\n");
    }
    ::DeleteFileW(marker.c_str());
    if (job != nullptr) {
        ::CloseHandle(job);
    }
    ::CloseHandle(log);
    return static_cast<int>(exitCode);
}


std::wstring Lower(std::wstring text)
{
    if (!text.empty()) {
        ::CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    }
    return text;
}

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

std::wstring ProductCodeOf(const std::wstring& package)
{
    MSIHANDLE database = 0;
    if (::MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS) {
        return std::wstring();
    }
    std::wstring code;
    MSIHANDLE view = 0;
    if (::MsiDatabaseOpenViewW(database, L"SELECT `Value` FROM `Property` WHERE `Property`='ProductCode'", &view) ==
            ERROR_SUCCESS &&
        ::MsiViewExecute(view, 0) == ERROR_SUCCESS) {
        MSIHANDLE record = 0;
        if (::MsiViewFetch(view, &record) == ERROR_SUCCESS) {
            wchar_t value[64] = {};
            DWORD length = 64;
            if (::MsiRecordGetStringW(record, 1, value, &length) == ERROR_SUCCESS) {
                code = value;
            }
            ::MsiCloseHandle(record);
        }
        ::MsiCloseHandle(view);
    }
    ::MsiCloseHandle(database);
    return code;
}

void RemoveInstalledProducts(const std::wstring& bin)
{
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((bin + L"\\*.msi").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring code = ProductCodeOf(bin + L"\\" + found.cFileName);
        if (code.empty() || ::MsiQueryProductStateW(code.c_str()) != INSTALLSTATE_DEFAULT) {
            continue;
        }
        std::wstring commandLine = L"\"" + SystemFolder() + L"\\msiexec.exe\" /x " + code + L" /qn /norestart";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        if (::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process)) {
            ::WaitForSingleObject(process.hProcess, 120000);
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        }
        std::printf("kit-helper: removed %ls (%ls)\n", found.cFileName, code.c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Tests leave keys that refuse access on purpose: the owner may always set
// the DACL, so every key of the tree is opened up before the tree goes.
void OpenUpTree(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, WRITE_DAC | view, &key) == ERROR_SUCCESS) {
        SECURITY_DESCRIPTOR open = {};
        ::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
        ::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
        ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &open);
        ::RegCloseKey(key);
    }
    if (::RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, KEY_ENUMERATE_SUB_KEYS | view, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    std::vector<std::wstring> children;
    wchar_t name[256] = {};
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        children.push_back(name);
    }
    ::RegCloseKey(key);
    for (const std::wstring& child : children) {
        OpenUpTree(root, path + L"\\" + child, view);
    }
}

void RemoveTree(HKEY root, const std::wstring& parent, const std::wstring& name, REGSAM view)
{
    OpenUpTree(root, parent + L"\\" + name, view);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, parent.c_str(), 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
        ::RegDeleteTreeW(key, name.c_str());
        ::RegCloseKey(key);
    }
}

std::wstring ValueOf(HKEY key, const wchar_t* name)
{
    wchar_t value[2048] = {};
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::wstring();
    }
    return value;
}

// Uninstall entries of the streamer's world or of the kit's fixtures.
void RemoveUninstallEntries(HKEY root, REGSAM view, const std::vector<std::wstring>& marks)
{
    const std::wstring list = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, list.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return;
    }
    std::vector<std::wstring> doomed;
    wchar_t name[256] = {};
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        HKEY entry = nullptr;
        if (::RegOpenKeyExW(key, name, 0, KEY_QUERY_VALUE | view, &entry) != ERROR_SUCCESS) {
            doomed.push_back(name);  // only the tests make entries nobody may read
            continue;
        }
        const std::wstring values = Lower(ValueOf(entry, L"DisplayName") + L"|" + ValueOf(entry, L"UninstallString") +
                                          L"|" + ValueOf(entry, L"InstallLocation"));
        ::RegCloseKey(entry);
        for (const std::wstring& mark : marks) {
            if (values.find(mark) != std::wstring::npos) {
                doomed.push_back(name);
                break;
            }
        }
    }
    ::RegCloseKey(key);
    for (const std::wstring& entry : doomed) {
        RemoveTree(root, list, entry, view);
    }
}

void RemoveMatching(const std::wstring& folder, const std::wstring& pattern)
{
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    std::vector<std::wstring> names;
    do {
        if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..") {
            names.push_back(found.cFileName);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const std::wstring& name : names) {
        oldscan::test::DeleteFolderTree(folder + L"\\" + name);
    }
}

// What the tests that change the machine leave behind: the products of the
// kit's packages, the maker's key in both hives and views, uninstall entries
// of the streamer's products or the kit's fixtures, the checker's folders in
// the Windows folder's Temp, the "Quillon*" folders and shortcuts of the
// program files, start menus and desktops, and the kit's own scratch folder. Under Wine
// also the DLL overrides the tests set.
int ResetMachine(const std::wstring& kit)
{
    RemoveInstalledProducts(kit + L"\\bin");
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        RemoveTree(HKEY_LOCAL_MACHINE, L"Software", L"Quillon Inc.", view);
        const std::vector<std::wstring> marks = {L"quillon", Lower(kit)};
        RemoveUninstallEntries(HKEY_LOCAL_MACHINE, view, marks);
        RemoveUninstallEntries(HKEY_CURRENT_USER, view, marks);
    }
    RemoveTree(HKEY_CURRENT_USER, L"Software", L"Quillon Inc.", 0);
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
        RemoveTree(HKEY_CURRENT_USER, L"Software\\Wine", L"AppDefaults", KEY_WOW64_64KEY);
    }
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    RemoveMatching(std::wstring(windows) + L"\\Temp", L"Oldscan*");
    // The forced-removal fixtures' server folders and shortcuts.
    for (int csidl : {CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES, CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS,
                      CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY}) {
        wchar_t folder[MAX_PATH] = {};
        if (::SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE)) {
            RemoveMatching(folder, L"Quillon*");
        }
    }
    RemoveMatching(kit + L"\\temp", L"*");
    return 0;
}

int ProtectFolder(const std::wstring& folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1,
                                                               &descriptor, nullptr)) {
        return 1;
    }
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring path = folder;
    const DWORD result = ::SetNamedSecurityInfoW(&path[0], SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    if (result != ERROR_SUCCESS) {
        std::printf("kit-helper: cannot protect %ls (error %lu)\n", folder.c_str(), result);
        return 1;
    }
    return 0;
}

int PrintFacts()
{
    using GetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    auto getVersion = reinterpret_cast<GetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (getVersion != nullptr) {
        getVersion(&version);
    }
    const SToken token = ReadOwnToken();
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    BOOL wow64 = FALSE;
    ::IsWow64Process(::GetCurrentProcess(), &wow64);
    std::printf("Windows %lu.%lu build %lu\n", version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber);
    std::printf("Wine: %s\n", ::GetProcAddress(ntdll, "wine_get_version") != nullptr ? "yes" : "no");
    std::printf("32-bit program under WOW64: %s\n", wow64 ? "yes" : "no");
    std::printf("Elevated: %s, Administrators: %s\n", token.elevated ? "yes" : "no", token.administrator ? "yes" : "no");
    std::printf("Session: %lu\n", session);
    std::printf("GetTempPath2W: %s\n",
                ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W") != nullptr ? "present" : "absent");
    std::printf("ANSI code page: %u, UI language: %u\n", ::GetACP(), static_cast<unsigned>(::GetUserDefaultUILanguage()));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"elevated" && argc == 2) {
        return CheckElevated();
    }
    if (command == L"run" && argc >= 5) {
        return RunTest(argc, argv);
    }
    if (command == L"facts" && argc == 2) {
        return PrintFacts();
    }
    if (command == L"protect" && argc == 3) {
        return ProtectFolder(argv[2]);
    }
    if (command == L"reset" && argc == 3) {
        std::wstring kit = argv[2];
        while (!kit.empty() && kit.back() == L'\\') {
            kit.pop_back();
        }
        return ResetMachine(kit);
    }
    std::printf("usage: kit-helper elevated | run SECONDS LOG PROGRAM [ARGUMENTS...] | facts | protect FOLDER | reset KIT\n");
    return 2;
}
