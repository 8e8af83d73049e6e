// Starts a command line with the filtered token that UAC gives an
// administrator who did not choose "Run as administrator" (the token linked
// to this elevated one), and hands back its exit code. The kit's own test
// runs run-tests.cmd through it to see the kit refuse.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::printf("usage: kit-limited-token \"COMMAND LINE\"\n");
        return 2;
    }
    HANDLE own = nullptr;
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    HANDLE primary = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &own) ||
        !::GetTokenInformation(own, TokenLinkedToken, &linked, sizeof(linked), &size) ||
        !::DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                            &primary)) {
        std::printf("kit-limited-token: no filtered token (error %lu)\n", ::GetLastError());
        return 125;
    }
    std::wstring commandLine = argv[1];
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessAsUserW(primary, nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process)) {
        std::printf("kit-limited-token: cannot start (error %lu)\n", ::GetLastError());
        return 125;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 125;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}
