// Work in the context of the user logged on at the desktop: finding that
// user's token and impersonating it for the length of a scope.
#pragma once

#include <windows.h>

#include <vector>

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

// Ids of the running "explorer.exe" processes, in snapshot order.
int FindShellProcesses(std::vector<DWORD>& processIds);

// A primary token duplicated from the first "explorer.exe".
BOOL GetUserTokenFromShell(HANDLE* token);

// The logged-on user's token: Terminal Services first, then the shell's.
BOOL FindUserToken(HANDLE* token);

}  // namespace oldscan
