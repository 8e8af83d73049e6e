// Starting child processes. Neither launcher waits or closes the handles it
// returns: the caller waits on the process without a time limit and closes
// both handles. Both start only a program found by ResolveProgramCommand (a
// full path, or a bare name in the system folders) and put its quoted full
// path in front of the arguments; anything else fails as a program that
// cannot be started (ERROR_FILE_NOT_FOUND).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace oldscan {

// What a launcher hands to CreateProcessW besides the environment and the
// working folder. The application name is empty when the program was not
// found.
struct SProcessStart {
    std::wstring applicationName;
    std::wstring commandLine;
    BOOL inheritHandles = FALSE;
    DWORD creationFlags = 0;
    STARTUPINFOW startup = {};
};

SProcessStart PlainProcessStart(const std::wstring& path, const wchar_t* parameters, WORD showWindow,
                                BOOL useCommandLine);
// `userEnvironment`: a Unicode environment block made for the user goes along.
SProcessStart UserEnvProcessStart(const std::wstring& commandLine, bool userEnvironment);

// The program's own token and environment. With `useCommandLine` the path and
// the parameters form the command line; otherwise the path is the
// application name and the parameters alone are the command line.
BOOL CreateProcessPlain(const std::wstring& path, PROCESS_INFORMATION* pi, const wchar_t* parameters,
                        const wchar_t* workingFolder, WORD showWindow, BOOL useCommandLine);

// The program's own token with the logged-on user's environment block (the
// program's own environment when no user token is found), made fit for a
// process with the system's rights (InstallerEnvironment).
BOOL CreateProcessWithUserEnv(const std::wstring& commandLine, PROCESS_INFORMATION* pi,
                              const wchar_t* workingFolder, const std::wstring& tempFolder);

// The user's block with TEMP and TMP set to `tempFolder` (a folder only the
// administrators and the system can write) and PATH to the machine's own:
// a user's values would steer where a privileged installer writes and
// which programs it starts. Every other variable stays the user's.
std::vector<wchar_t> InstallerEnvironment(const wchar_t* userBlock, const std::wstring& tempFolder,
                                          const std::wstring& machinePath);

}  // namespace oldscan
