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
#include <windows.h>

#include <cstdio>
#include <string>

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
    std::printf("usage: kit-helper elevated | run SECONDS LOG PROGRAM [ARGUMENTS...] | facts\n");
    return 2;
}
