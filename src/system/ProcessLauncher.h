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

#include "system/EnvironmentBlock.h"
#include "system/ProgramPath.h"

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
SProcessStart PlainProcessStart(const SProgramCommand& program, WORD showWindow);
// `userEnvironment`: a Unicode environment block made for the user goes along.
SProcessStart UserEnvProcessStart(const std::wstring& commandLine, bool userEnvironment);
SProcessStart UserEnvProcessStart(const SProgramCommand& program, bool userEnvironment);

// The program's own token and environment. With `useCommandLine` the path and
// the parameters form the command line; otherwise the path is the
// application name and the parameters alone are the command line.
BOOL CreateProcessPlain(const std::wstring& path, PROCESS_INFORMATION* pi, const wchar_t* parameters,
                        const wchar_t* workingFolder, WORD showWindow, BOOL useCommandLine);
// The program as ResolveProgramCommand found it, its command line whole.
BOOL CreateProcessPlain(const SProgramCommand& program, PROCESS_INFORMATION* pi, const wchar_t* workingFolder,
                        WORD showWindow);

// The program's own token with the machine's environment block
// (CreateEnvironmentBlock without a token; the program's own environment
// when that cannot be had or no user token is found), made fit for the installer by
// InstallerEnvironment with the logged-on user's profile variables taken
// from his token. Nothing of his environment goes along: on Windows his
// HKCU\Environment values would override the machine's in his block.
BOOL CreateProcessWithUserEnv(const std::wstring& commandLine, PROCESS_INFORMATION* pi,
                              const wchar_t* workingFolder, const std::wstring& tempFolder);
BOOL CreateProcessWithUserEnv(const SProgramCommand& program, PROCESS_INFORMATION* pi,
                              const wchar_t* workingFolder, const std::wstring& tempFolder);

// What the system reports of the logged-on user through his token.
struct SUserProfileFacts {
    std::wstring profileFolder;   // GetUserProfileDirectoryW
    std::wstring roamingAppData;  // SHGetKnownFolderPath(FOLDERID_RoamingAppData)
    std::wstring localAppData;    // SHGetKnownFolderPath(FOLDERID_LocalAppData)
    std::wstring userName;        // LookupAccountSidW of the token's user
    std::wstring userDomain;
};

SUserProfileFacts QueryUserProfileFacts(HANDLE token);

// The per-user variables the installer needs, from the facts: USERPROFILE,
// HOMEDRIVE and HOMEPATH (of a profile on a drive), APPDATA, LOCALAPPDATA,
// USERNAME, USERDOMAIN; what the facts lack is left out.
EnvironmentVariables UserProfileVariables(const SUserProfileFacts& facts);

// The machine's block with TEMP and TMP set to `tempFolder` (a folder only
// the administrators and the system can write) and the user's profile
// variables set. With no such folder the machine's block as it is: neither
// a TEMP that falls back to the user's profile nor anything of his.
std::vector<wchar_t> InstallerEnvironment(const wchar_t* machineBlock, const std::wstring& tempFolder,
                                          const EnvironmentVariables& userProfile);

}  // namespace oldscan
