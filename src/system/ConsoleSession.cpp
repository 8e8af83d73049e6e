/*
 * Obtains a logon session's user token through wtsapi32.dll, looked up at run time, and reduces
 * the console user's case to a two-valued answer.
 */
#include "system/ConsoleSession.h"

#include "system/Handles.h"
#include "system/SystemLibrary.h"

namespace oldscan {

BOOL QuerySessionUserToken(ULONG sessionId, HANDLE* token)
{
    using QueryUserTokenFn = BOOL(WINAPI*)(ULONG, PHANDLE);
    *token = nullptr;
    CSystemLibrary wtsapi(L"wtsapi32.dll");
    auto query = wtsapi.Get<QueryUserTokenFn>("WTSQueryUserToken");
    // A missing export looks like a refused call: FALSE, a null token and a last error.
    if (query == nullptr) {
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return FALSE;
    }
    return query(sessionId, token);
}

BOOL IsConsoleUserTokenObtainable()
{
    UniqueHandle token;
    BOOL obtained = QuerySessionUserToken(::WTSGetActiveConsoleSessionId(), token.Put());
    return obtained && token.IsValid();
}

ConsoleUserToken AskConsoleUserToken()
{
    return IsConsoleUserTokenObtainable() ? CONSOLE_TOKEN_OBTAINABLE : CONSOLE_TOKEN_REFUSED;
}

}  // namespace oldscan
