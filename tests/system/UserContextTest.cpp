// The logged-on user's token: Terminal Services, the shell's token, and the
// impersonation scope. Under Wine WTSQueryUserToken always succeeds; the
// planted wtsapi32.dll gives the answer Windows gives an administrator.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>

#include "ProbeRecord.h"
#include "Scenario.h"
#include "TestSupport.h"
#include "system/ConsoleSession.h"
#include "system/Folders.h"
#include "system/Handles.h"
#include "system/Log.h"
#include "system/ProcessLauncher.h"
#include "system/Text.h"
#include "system/UserContext.h"

using namespace oldscan;
using namespace oldscan::test;

// Looks the id up in a fresh snapshot and returns the bare file name, without its folder. An id
// that is no longer running gives an empty string.
static std::wstring ProcessName(DWORD processId)
{
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails when the size is not set beforehand.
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
        // Neither "0" nor "1", so a probe that did not start fails the comparison with its own
        // text instead of passing for an answer.
        return "not started";
    }
    // The probe has to be finished before its record is read. The record is found by process id,
    // which stays in the structure after the handles are closed.
    WaitAndClose(pi);
    return ReadProbeRecord(pi.dwProcessId)["token"];
}

// A harmless fixture (MutexHolder.exe) copied to `path` and kept running
// while the object lives; a file already at `path` is renamed aside, never
// written through (the prefix's files are hard links shared with others).
class CRunningCopy {
public:
    explicit CRunningCopy(const std::wstring& path) : m_path(path)
    {
        // False when there was nothing at the path; the destructor then has nothing to put back.
        m_setAside = ::MoveFileW(m_path.c_str(), (m_path + L".aside").c_str()) != FALSE;
        const std::wstring scratch = MakeScratchFolder(L"running-copy");
        m_release = scratch + L"\\release";
        const std::wstring held = scratch + L"\\held";
        // The last argument forbids overwriting, so a file that could not be moved aside is not
        // written over.
        if (!::CopyFileW(BinPath(L"MutexHolder.exe").c_str(), m_path.c_str(), TRUE)) {
            return;
        }
        const std::wstring mutex = Format(L"oldscan-running-copy-%u", static_cast<unsigned int>(::GetTickCount()));
        // The application name is given apart, so the command line starts with the program's own.
        const std::wstring arguments = L"\"" + m_path + L"\" \"" + mutex + L"\" \"" + held + L"\" \"" + m_release + L"\"";
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessPlain(m_path, &pi, arguments.c_str(), nullptr, SW_HIDE, FALSE)) {
            return;
        }
        m_process.Reset(pi.hProcess);
        ::CloseHandle(pi.hThread);
        m_processId = pi.dwProcessId;
        // Waits up to 600 times 50 ms, about 30 seconds, for the fixture to create the file that
        // says it is up.
        for (int pass = 0; pass < 600 && !FileExists(held); ++pass) {
            ::Sleep(50);
        }
        // Looked at once more, since the loop also ends when the time is over. The constructor
        // cannot return a failure, so callers check Running() first.
        m_running = FileExists(held);
    }
    ~CRunningCopy()
    {
        // The order matters: the process is asked to end through the release file, ended by force
        // after 30 seconds, and only then is its image deleted, as Windows does not delete the
        // image of a running program. The original can move back once the name is free.
        if (m_process) {
            WriteFileBytes(m_release, "");
            if (::WaitForSingleObject(m_process.Get(), 30000) != WAIT_OBJECT_0) {
                ::TerminateProcess(m_process.Get(), 0);
                ::WaitForSingleObject(m_process.Get(), 30000);
            }
        }
        ::DeleteFileW(m_path.c_str());
        if (m_setAside) {
            ::MoveFileW((m_path + L".aside").c_str(), m_path.c_str());
        }
    }
    // A copy would run the clean-up twice, and the second run could delete the original just put
    // back.
    CRunningCopy(const CRunningCopy&) = delete;
    CRunningCopy& operator=(const CRunningCopy&) = delete;

    bool Running() const { return m_running; }
    DWORD ProcessId() const { return m_processId; }

private:
    std::wstring m_path;
    std::wstring m_release;
    bool m_setAside = false;
    bool m_running = false;
    UniqueHandle m_process;
    DWORD m_processId = 0;
};

// Ids of the running processes whose image is the system's own explorer.
static std::vector<DWORD> GenuineShellIds()
{
    std::vector<DWORD> ids;
    std::vector<DWORD> genuine;
    FindShellProcesses(ids);
    for (DWORD id : ids) {
        // The limited right is enough to ask for the image path. A process that has ended
        // meanwhile or cannot be opened is left out, not reported.
        UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        wchar_t image[MAX_PATH] = {};
        // Holds the buffer size going in and the length of the path coming out, so it has to be
        // set again for each process.
        DWORD length = MAX_PATH;
        if (process && ::QueryFullProcessImageNameW(process.Get(), 0, image, &length) &&
            IsSamePath(image, SystemShellPath())) {
            genuine.push_back(id);
        }
    }
    return genuine;
}

TEST(UserContext, FindShellProcessesListsOnlyExplorer)
{
    // The value put in beforehand shows that the list is replaced: had it been kept, the size
    // would be one more than the returned count.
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
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "sets the Windows folder's explorer.exe aside: only in a Wine prefix";
    }
    // Wine's desktop runs system32's explorer.exe; the shell of Windows is the Windows folder's.
    CRunningCopy shell(SystemShellPath());
    ASSERT_TRUE(shell.Running());
    UniqueHandle token;
    ASSERT_TRUE(GetUserTokenFromShell(token.Put()));
    // Starts as the other type, so the check at the end cannot pass on the initial value.
    TOKEN_TYPE type = TokenImpersonation;
    DWORD bytes = 0;
    ASSERT_TRUE(::GetTokenInformation(token.Get(), TokenType, &type, sizeof(type), &bytes));
    EXPECT_EQ(TokenPrimary, type);
}

// One snapshot of candidates with the result expected from ChooseShellProcess; the candidates are
// listed in snapshot order, which decides between equals.
struct ShellChoiceCase {
    const char* name;
    std::vector<SShellCandidate> candidates;
    DWORD consoleSession;
    // An index into candidates, not a process id, or NO_SHELL.
    int chosen;
    // The exact messages, for candidates whose image is wrong or unreadable. A genuine shell
    // passed over for its session gets none.
    std::vector<std::wstring> skipped;
};

static const wchar_t SHELL[] = L"C:\\Windows\\explorer.exe";

// An empty image stands for one that could not be read, so imageRead follows from it and the two
// cannot contradict each other.
static SShellCandidate Candidate(DWORD id, DWORD session, const std::wstring& image)
{
    SShellCandidate candidate;
    candidate.processId = id;
    candidate.sessionId = session;
    candidate.imageRead = !image.empty();
    candidate.imagePath = image;
    return candidate;
}

// The image is judged before the session: a planted program in console session 1 loses to the real
// shell in session 2. Among real shells the console session wins, then the order: with sessions 2,
// 1, 1 and console session 1 the answer is index 1. If none is in the console session, the first
// real one is taken.
TEST(UserContext, ShellChoiceTakesTheWindowsFoldersExplorerAndPrefersTheConsoleSession)
{
    const std::wstring planted = L"C:\\Users\\bob\\Downloads\\explorer.exe";
    const std::wstring plantedLine =
        L"Shell candidate 10 skipped: its image is " + planted + L", not " + std::wstring(SHELL);
    const std::vector<ShellChoiceCase> cases = {
        {"a planted name before the shell", {Candidate(10, 1, planted), Candidate(20, 1, SHELL)}, 1, 1, {plantedLine}},
        {"a planted name in the console session, the shell in another",
         {Candidate(10, 1, planted), Candidate(20, 2, SHELL)}, 1, 1, {plantedLine}},
        {"only a planted name", {Candidate(10, 1, planted)}, 1, NO_SHELL, {plantedLine}},
        {"an id reused before the open: the image cannot be read",
         {Candidate(10, 1, L""), Candidate(20, 1, SHELL)}, 1, 1,
         {L"Shell candidate 10 skipped: its image cannot be read"}},
        {"the console session's shell after another session's", {Candidate(10, 2, SHELL), Candidate(20, 1, SHELL)},
         1, 1, {}},
        {"no shell in the console session: the first in snapshot order",
         {Candidate(10, 2, SHELL), Candidate(20, 3, SHELL)}, 1, 0, {}},
        {"two in the console session: the first of them",
         {Candidate(10, 2, SHELL), Candidate(20, 1, SHELL), Candidate(30, 1, SHELL)}, 1, 1, {}},
        {"the same path written otherwise",
         {Candidate(10, 1, L"\\\\?\\c:\\WINDOWS\\Explorer.EXE"), Candidate(20, 1, L"c:/windows//explorer.exe")}, 1, 0,
         {}},
        {"explorer.exe of the system folder", {Candidate(10, 1, L"C:\\Windows\\System32\\explorer.exe")}, 1, NO_SHELL,
         {L"Shell candidate 10 skipped: its image is C:\\Windows\\System32\\explorer.exe, not C:\\Windows\\explorer.exe"}},
        {"a longer name in the Windows folder", {Candidate(10, 1, L"C:\\Windows\\explorer.exe.exe")}, 1, NO_SHELL,
         {L"Shell candidate 10 skipped: its image is C:\\Windows\\explorer.exe.exe, not C:\\Windows\\explorer.exe"}},
        {"no candidates", {}, 1, NO_SHELL, {}},
    };
    for (const ShellChoiceCase& c : cases) {
        const SShellChoice choice = ChooseShellProcess(c.candidates, c.consoleSession, SHELL);
        EXPECT_EQ(c.chosen, choice.chosen) << c.name;
        EXPECT_EQ(c.skipped, choice.skipped) << c.name;
    }
}

TEST(UserContext, AProgramNamedExplorerIsNeverTakenForTheShell)
{
    ::DeleteFileW(GetLogFilePath().c_str());
    const std::wstring folder = MakeScratchFolder(L"planted-shell");
    CRunningCopy planted(folder + L"\\explorer.exe");
    ASSERT_TRUE(planted.Running());
    std::vector<DWORD> candidates;
    FindShellProcesses(candidates);
    // Without this the test would prove little: a program that was not even a candidate could not
    // be chosen anyway.
    ASSERT_NE(candidates.end(), std::find(candidates.begin(), candidates.end(), planted.ProcessId()))
        << "the planted program is a candidate by its name";

    // Wine's own desktop explorer is system32's, which is not the shell of Windows:
    // what is found is a genuine one if one runs, else nothing.
    const std::vector<DWORD> genuine = GenuineShellIds();
    DWORD chosen = 0;
    UniqueHandle shell = OpenUserShell(&chosen);
    EXPECT_NE(planted.ProcessId(), chosen);
    // Both outcomes are valid and depend on the machine. With no genuine shell the handle must be
    // empty and the id still 0; otherwise the chosen id must be one of the genuine ones.
    if (genuine.empty()) {
        EXPECT_FALSE(shell) << "taken: " << chosen;
        EXPECT_EQ(0u, chosen);
    } else {
        EXPECT_NE(genuine.end(), std::find(genuine.begin(), genuine.end(), chosen)) << "taken: " << chosen;
    }
    const std::vector<std::wstring> lines = MessagesStartingWith(
        ReadLogMessages(GetLogFilePath()), Format(L"Shell candidate %u skipped: its image is ",
                                                  static_cast<unsigned int>(planted.ProcessId())));
    // Exactly one line for the planted id. The log was deleted at the start, so lines of earlier
    // tests are not counted.
    EXPECT_EQ(1u, lines.size()) << DescribeLines(lines);
}

TEST(UserContext, TheShellOfTheWindowsFolderIsFoundBesideAPlantedOne)
{
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "sets the Windows folder's explorer.exe aside: only in a Wine prefix";
    }
    const std::wstring folder = MakeScratchFolder(L"planted-beside-shell");
    // Both copies run at once under the same file name, so only the folder of the image can tell
    // them apart.
    CRunningCopy planted(folder + L"\\explorer.exe");
    CRunningCopy shell(SystemShellPath());
    ASSERT_TRUE(planted.Running());
    ASSERT_TRUE(shell.Running());
    DWORD chosen = 0;
    UniqueHandle opened = OpenUserShell(&chosen);
    ASSERT_TRUE(opened);
    EXPECT_EQ(shell.ProcessId(), chosen);
    // The launchers start children that inherit handles: the user's shell must not be among them.
    DWORD flags = HANDLE_FLAG_INHERIT;
    ASSERT_TRUE(::GetHandleInformation(opened.Get(), &flags));
    // GetHandleInformation returns all flags of the handle, so the one for inheritance is masked
    // out before it is compared.
    EXPECT_EQ(0u, flags & HANDLE_FLAG_INHERIT);
}

TEST(UserContext, ImpersonationLastsForTheScope)
{
    {
        CImpersonateUser user;
        EXPECT_TRUE(user.m_bImpersonated);
        EXPECT_NE(nullptr, user.m_hToken);
        HANDLE threadToken = nullptr;
        // A thread has a token of its own only while it impersonates, so opening it proves the
        // state. TRUE has the access checked against the process and not against the impersonated
        // user, who might be denied.
        EXPECT_TRUE(::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &threadToken));
        if (threadToken != nullptr) {
            ::CloseHandle(threadToken);
        }
    }
    HANDLE afterToken = nullptr;
    EXPECT_FALSE(::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &afterToken));
    // Tells a thread without a token from one whose token merely could not be opened; a failed
    // call alone would not show that impersonation has ended.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_TOKEN), ::GetLastError());
}

TEST(UserContext, ConsoleTokenQuestionHasBothAnswers)
{
    // Wine hands every caller its own token, as Windows does for the system account.
    EXPECT_TRUE(IsConsoleUserTokenObtainable());
    // Asked before the refusal is planted, so the change from "1" to "0" can be put down to it.
    // The question goes to a separate process because the refusal is set up for Probe.exe, not for
    // the test program.
    EXPECT_EQ("1", ProbeSeesConsoleToken());

    ASSERT_TRUE(RefuseConsoleUserToken(L"Probe.exe"));
    EXPECT_EQ("0", ProbeSeesConsoleToken()) << "the administrator's answer on Windows";
}
