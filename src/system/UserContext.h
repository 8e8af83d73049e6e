// Work in the context of the user logged on at the desktop: finding that
// user's token and impersonating it for the length of a scope.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "system/Handles.h"

namespace oldscan {

// Impersonates the logged-on user on the calling thread while it lives.
class CImpersonateUser {
public:
    CImpersonateUser();
    virtual ~CImpersonateUser();
    CImpersonateUser(const CImpersonateUser&) = delete;
    CImpersonateUser& operator=(const CImpersonateUser&) = delete;

    BOOL m_bImpersonated;
    HANDLE m_hToken;
};

// Ids of the running processes named "explorer.exe", in snapshot order: only
// candidates, since any user can give a program of his own that name.
int FindShellProcesses(std::vector<DWORD>& processIds);

// What an opened candidate reports about itself. Both facts are read while
// its handle is held, so an id reused after the snapshot cannot answer.
struct SShellCandidate {
    DWORD processId = 0;
    DWORD sessionId = 0;
    bool imageRead = false;  // QueryFullProcessImageNameW answered on the handle
    std::wstring imagePath;
};

static const int NO_SHELL = -1;

struct SShellChoice {
    int chosen = NO_SHELL;              // index of the candidate taken
    std::vector<std::wstring> skipped;  // one log line per candidate that is not the system's shell
};

// The logged-on user's shell among the candidates: only a process whose image
// is the system's own explorer is the shell; the one in the console session
// (the person at the desktop) is preferred, else the first in snapshot order.
SShellChoice ChooseShellProcess(const std::vector<SShellCandidate>& candidates, DWORD consoleSession,
                                const std::wstring& windowsExplorerPath);

// "<shared Windows folder>\explorer.exe".
std::wstring SystemShellPath();

// The process chosen as above, opened to read its token, with its id; an
// empty handle when no genuine shell runs. Skipped candidates are logged.
UniqueHandle OpenUserShell(DWORD* processId);

// A primary token duplicated from the user's shell (see OpenUserShell).
BOOL GetUserTokenFromShell(HANDLE* token);

// The logged-on user's token: Terminal Services first, then the shell's.
BOOL FindUserToken(HANDLE* token);

}  // namespace oldscan
