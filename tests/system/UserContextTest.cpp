// The logged-on user's token: Terminal Services, the shell's token, and the
// impersonation scope. Under Wine WTSQueryUserToken always succeeds; the
// planted wtsapi32.dll gives the answer Windows gives an administrator.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include "ProbeRecord.h"
#include "Scenario.h"
#include "TestSupport.h"
#include "system/ConsoleSession.h"
#include "system/Handles.h"
#include "system/ProcessLauncher.h"
#include "system/UserContext.h"

using namespace oldscan;
using namespace oldscan::test;

static std::wstring ProcessName(DWORD processId)
{
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == processId) {
            return entry.szExeFile;
        }
    }
    return std::wstring();
}

// Runs the probe and says whether it could obtain the console user's token.
static std::string ProbeSeesConsoleToken()
{
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessPlain(BinPath(L"Probe.exe"), &pi, nullptr, nullptr, SW_HIDE, TRUE)) {
        return "not started";
    }
    WaitAndClose(pi);
    return ReadProbeRecord(pi.dwProcessId)["token"];
}

TEST(UserContext, FindShellProcessesListsOnlyExplorer)
{
    std::vector<DWORD> ids = {12345};
    const int count = FindShellProcesses(ids);
    ASSERT_GE(count, 1) << "Wine runs explorer.exe in every prefix with a display";
    ASSERT_EQ(static_cast<size_t>(count), ids.size());
    for (DWORD id : ids) {
        EXPECT_EQ(L"explorer.exe", ProcessName(id));
    }
}

TEST(UserContext, ShellTokenIsAPrimaryToken)
{
    UniqueHandle token;
    ASSERT_TRUE(GetUserTokenFromShell(token.Put()));
    TOKEN_TYPE type = TokenImpersonation;
    DWORD bytes = 0;
    ASSERT_TRUE(::GetTokenInformation(token.Get(), TokenType, &type, sizeof(type), &bytes));
    EXPECT_EQ(TokenPrimary, type);
}

TEST(UserContext, ImpersonationLastsForTheScope)
{
    {
        CImpersonateUser user;
        EXPECT_TRUE(user.m_bImpersonated);
        EXPECT_NE(nullptr, user.m_hToken);
        HANDLE threadToken = nullptr;
        EXPECT_TRUE(::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &threadToken));
        if (threadToken != nullptr) {
            ::CloseHandle(threadToken);
        }
    }
    HANDLE afterToken = nullptr;
    EXPECT_FALSE(::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &afterToken));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_TOKEN), ::GetLastError());
}

TEST(UserContext, ConsoleTokenQuestionHasBothAnswers)
{
    // Wine hands every caller its own token, as Windows does for the system account.
    EXPECT_TRUE(IsConsoleUserTokenObtainable());
    EXPECT_EQ("1", ProbeSeesConsoleToken());

    ASSERT_TRUE(RefuseConsoleUserToken(L"Probe.exe"));
    EXPECT_EQ("0", ProbeSeesConsoleToken()) << "the administrator's answer on Windows";
}
