/*
 * Keeps the process control in use behind one pointer and supplies the one that works through
 * Win32. Its Start wraps a launched process in a CRealProcess, through which the caller waits and
 * reads the exit code, while Snapshot and StartOf look up processes by id. The pointer is neither
 * owned nor guarded by a lock, so an installed control must outlive its use.
 */
#include "system/ProcessControl.h"

#include <tlhelp32.h>

#include "system/Handles.h"
#include "system/ProcessLauncher.h"

namespace oldscan {

namespace {

bool QueryCreationTime(HANDLE process, FILETIME& created)
{
    // GetProcessTimes requires all four pointers, though only the creation time is wanted.
    FILETIME exited = {};
    FILETIME kernel = {};
    FILETIME user = {};
    return ::GetProcessTimes(process, &created, &exited, &kernel, &user) != FALSE;
}

// While the process handle is open, Windows keeps the exit code and times readable after the
// process ends and doesn't reuse its id.
class CRealProcess final : public IStartedProcess {
public:
    explicit CRealProcess(const PROCESS_INFORMATION& pi) : m_process(pi) {}

    DWORD Id() const override { return m_process.processId; }

    bool CreationTime(FILETIME& created) const override
    {
        return QueryCreationTime(m_process.process.Get(), created);
    }

    void Wait() override { ::WaitForSingleObject(m_process.process.Get(), INFINITE); }

    // Call it after Wait: for a process still running, Windows reports STILL_ACTIVE (259) as the
    // code.
    bool ExitCode(DWORD& code) const override
    {
        return ::GetExitCodeProcess(m_process.process.Get(), &code) != FALSE;
    }

private:
    UniqueProcessInformation m_process;
};

class CRealProcessControl final : public IProcessControl {
public:
    std::unique_ptr<IStartedProcess> Start(const SProgramCommand& program, const std::wstring& workingFolder,
                                           WORD showWindow, ProcessEnvironment environment,
                                           const std::wstring& tempFolder, const ExpectedWork&) override
    {
        PROCESS_INFORMATION pi = {};
        // showWindow reaches only the plain start, and tempFolder only the one with the user's
        // environment.
        const BOOL started = environment == PROCESS_USER_ENVIRONMENT
                                 ? CreateProcessWithUserEnv(program, &pi, workingFolder.c_str(), tempFolder)
                                 : CreateProcessPlain(program, &pi, workingFolder.c_str(), showWindow);
        if (!started) {
            return nullptr;
        }
        return std::unique_ptr<IStartedProcess>(new CRealProcess(pi));
    }

    bool Snapshot(std::vector<SProcessEntry>& processes) override
    {
        processes.clear();
        UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry = {};
        // Process32FirstW fails unless dwSize is set beforehand.
        entry.dwSize = sizeof(entry);
        if (!snapshot || !::Process32FirstW(snapshot.Get(), &entry)) {
            return false;
        }
        do {
            // Windows doesn't update a parent id when the parent ends, so the id may by now belong
            // to another process; comparing creation times from StartOf can show that.
            processes.push_back(SProcessEntry{entry.th32ProcessID, entry.th32ParentProcessID});
        } while (::Process32NextW(snapshot.Get(), &entry));
        return true;
    }

    ProcessStart StartOf(DWORD processId, FILETIME& created) override
    {
        UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
        if (process && QueryCreationTime(process.Get(), created)) {
            return PROCESS_START_KNOWN;
        }
        // ERROR_INVALID_PARAMETER: no process has the id.
        return ::GetLastError() == ERROR_INVALID_PARAMETER ? PROCESS_START_ENDED : PROCESS_START_UNKNOWN;
    }
};

CRealProcessControl g_realControl;
IProcessControl* g_control = &g_realControl;

}  // namespace

IProcessControl& ProcessControl()
{
    return *g_control;
}

void InstallProcessControl(IProcessControl* control)
{
    // The fallback keeps g_control from ever being null, so ProcessControl can dereference it
    // unchecked.
    g_control = control != nullptr ? control : &g_realControl;
}

}  // namespace oldscan
