#include "system/UserContext.h"

#include <tlhelp32.h>

#include "system/ConsoleSession.h"
#include "system/Handles.h"
#include "system/Text.h"

namespace oldscan {

int FindShellProcesses(std::vector<DWORD>& processIds)
{
    processIds.clear();
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return 0;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (EqualsNoCase(entry.szExeFile, L"explorer.exe")) {
            processIds.push_back(entry.th32ProcessID);
        }
    }
    return static_cast<int>(processIds.size());
}

BOOL GetUserTokenFromShell(HANDLE* token)
{
    std::vector<DWORD> shells;
    if (FindShellProcesses(shells) == 0) {
        return FALSE;
    }
    UniqueHandle process(::OpenProcess(PROCESS_ALL_ACCESS, TRUE, shells.front()));
    if (!process) {
        return FALSE;
    }
    UniqueHandle processToken;
    if (!::OpenProcessToken(process.Get(), TOKEN_ALL_ACCESS, processToken.Put())) {
        return FALSE;
    }
    return ::DuplicateTokenEx(processToken.Get(), MAXIMUM_ALLOWED, nullptr, SecurityIdentification,
                              TokenPrimary, token);
}

BOOL FindUserToken(HANDLE* token)
{
    *token = nullptr;
    // All bits set is no session, so the query below fails if this call does.
    DWORD sessionId = 0xFFFFFFFF;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &sessionId);
    BOOL found = QuerySessionUserToken(sessionId, token);
    if (!found) {
        found = GetUserTokenFromShell(token);
    }
    return found && *token != nullptr;
}

CImpersonateUser::CImpersonateUser() : m_bImpersonated(FALSE), m_hToken(nullptr)
{
    if (FindUserToken(&m_hToken) && ::ImpersonateLoggedOnUser(m_hToken)) {
        m_bImpersonated = TRUE;
    }
}

CImpersonateUser::~CImpersonateUser()
{
    if (m_bImpersonated) {
        ::RevertToSelf();
    }
    if (m_hToken != nullptr) {
        ::CloseHandle(m_hToken);
        m_hToken = nullptr;
    }
}

}  // namespace oldscan
