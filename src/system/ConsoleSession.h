// The one place that asks Terminal Services for a logged-on user's token.
//
// WTSQueryUserToken succeeds only for a program that runs as the local system
// account while a user is logged on; an administrator is refused. Whether it
// succeeds decides the run's special case: the run asks once, here, and hands
// the answer to the steps that decide on it.
#pragma once

#include <windows.h>

namespace oldscan {

// WTSQueryUserToken for the given logon session; the caller owns the token.
BOOL QuerySessionUserToken(ULONG sessionId, HANDLE* token);

// Whether the token of the user at the console can be obtained (the token is
// closed at once).
BOOL IsConsoleUserTokenObtainable();

// That answer as a fact of the run, as the removal and the install are told it.
enum ConsoleUserToken {
    CONSOLE_TOKEN_REFUSED = 0,
    CONSOLE_TOKEN_OBTAINABLE = 1,
};

ConsoleUserToken AskConsoleUserToken();

}  // namespace oldscan
