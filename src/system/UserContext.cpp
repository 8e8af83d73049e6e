/*
 * Finds the token of the user at the desktop and impersonates that user for the life of an object.
 * FindUserToken asks for the session's token first and falls back on the shell's: processes named
 * explorer.exe are listed, opened, described and then chosen by image path and session, and the
 * chosen one's token is duplicated. The choice itself works on plain values and calls no process
 * function, so it depends only on the candidates handed to it.
 */
#include "system/UserContext.h"

#include <tlhelp32.h>

#include "system/ConsoleSession.h"
#include "system/Folders.h"
#include "system/Handles.h"
#include "system/Log.h"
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
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (EqualsNoCase(entry.szExeFile, L"explorer.exe")) {
            processIds.push_back(entry.th32ProcessID);
        }
    }
    return static_cast<int>(processIds.size());
}

static bool IsSystemShell(const SShellCandidate& candidate, const std::wstring& windowsExplorerPath)
{
    // The path means something only once the image was read; a process that could not be opened
    // fails here too.
    return candidate.imageRead && IsSamePath(candidate.imagePath, windowsExplorerPath);
}

static std::wstring SkipReason(const SShellCandidate& candidate, const std::wstring& windowsExplorerPath)
{
    if (!candidate.imageRead) {
        return Format(L"Shell candidate %u skipped: its image cannot be read", static_cast<unsigned int>(candidate.processId));
    }
    return Format(L"Shell candidate %u skipped: its image is %s, not %s", static_cast<unsigned int>(candidate.processId),
                  candidate.imagePath.c_str(), windowsExplorerPath.c_str());
}

// One pass keeps two answers: the first genuine shell of all and the first in the console session.
// With genuine shells at index 1 (session 2) and index 3 (session 1), console session 1 chooses 3,
// while console session 5 matches neither and falls back to 1.
SShellChoice ChooseShellProcess(const std::vector<SShellCandidate>& candidates, DWORD consoleSession,
                                const std::wstring& windowsExplorerPath)
{
    SShellChoice choice;
    int firstGenuine = NO_SHELL;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const SShellCandidate& candidate = candidates[i];
        if (!IsSystemShell(candidate, windowsExplorerPath)) {
            choice.skipped.push_back(SkipReason(candidate, windowsExplorerPath));
            continue;
        }
        if (firstGenuine == NO_SHELL) {
            firstGenuine = static_cast<int>(i);
        }
        if (choice.chosen == NO_SHELL && candidate.sessionId == consoleSession) {
            choice.chosen = static_cast<int>(i);
        }
    }
    if (choice.chosen == NO_SHELL) {
        choice.chosen = firstGenuine;
    }
    return choice;
}

std::wstring SystemShellPath()
{
    return QuerySharedWindowsFolder() + L"\\explorer.exe";
}

static SShellCandidate DescribeOpenedProcess(DWORD processId, HANDLE process)
{
    SShellCandidate candidate;
    candidate.processId = processId;
    // The defaults stay, imageRead false among them, so the candidate is skipped later with a log
    // line.
    if (process == nullptr) {
        return candidate;
    }
    // Asked while the handle is held: the id cannot pass to another process meanwhile.
    candidate.sessionId = 0xFFFFFFFF;
    ::ProcessIdToSessionId(processId, &candidate.sessionId);
    std::vector<wchar_t> buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2 && !candidate.imageRead; ++attempt) {
        // Goes in as the buffer's size and comes back as the number of characters without the
        // terminator, so it is set anew for each try.
        DWORD length = static_cast<DWORD>(buffer.size());
        if (::QueryFullProcessImageNameW(process, 0, buffer.data(), &length)) {
            candidate.imageRead = true;
            candidate.imagePath.assign(buffer.data(), length);
        } else {
            // Whatever the failure was, there is one more try, with room for the longest path
            // Windows allows.
            buffer.assign(32768, L'\0');
        }
    }
    return candidate;
}

UniqueHandle OpenUserShell(DWORD* processId)
{
    *processId = 0;
    std::vector<DWORD> ids;
    FindShellProcesses(ids);
    std::vector<UniqueHandle> processes;
    std::vector<SShellCandidate> candidates;
    for (DWORD id : ids) {
        // Held until the choice is made: the facts below stay the opened process's.
        processes.emplace_back(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id));
        // Added even when the open failed, so that ids, processes and candidates share one index;
        // the choice below is used on all three.
        candidates.push_back(DescribeOpenedProcess(id, processes.back().Get()));
    }
    const std::wstring shellPath = SystemShellPath();
    const SShellChoice choice = ChooseShellProcess(candidates, ::WTSGetActiveConsoleSessionId(), shellPath);
    // Logged before the result is looked at, so the reasons are on record also when no shell is
    // found.
    for (const std::wstring& line : choice.skipped) {
        WriteLog(L"%s", line.c_str());
    }
    if (choice.chosen == NO_SHELL) {
        return UniqueHandle();
    }
    *processId = ids[choice.chosen];
    // Only the chosen handle leaves; the others close with the vector on return.
    return std::move(processes[choice.chosen]);
}

BOOL GetUserTokenFromShell(HANDLE* token)
{
    *token = nullptr;
    DWORD processId = 0;
    UniqueHandle process = OpenUserShell(&processId);
    if (!process) {
        return FALSE;
    }
    UniqueHandle processToken;
    if (!::OpenProcessToken(process.Get(), TOKEN_DUPLICATE | TOKEN_QUERY, processToken.Put())) {
        return FALSE;
    }
    // Makes a new primary token that the caller owns and must close; the process handle and its
    // token close on return.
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
    // The token is kept even when impersonation fails, so the destructor closes it in either case.
    // Callers learn the outcome from m_bImpersonated, as the constructor reports nothing else.
    if (FindUserToken(&m_hToken) && ::ImpersonateLoggedOnUser(m_hToken)) {
        m_bImpersonated = TRUE;
    }
}

CImpersonateUser::~CImpersonateUser()
{
    // RevertToSelf ends whatever impersonation the thread has, so it is called only if this object
    // began one.
    if (m_bImpersonated) {
        ::RevertToSelf();
    }
    if (m_hToken != nullptr) {
        ::CloseHandle(m_hToken);
        m_hToken = nullptr;
    }
}

}  // namespace oldscan
