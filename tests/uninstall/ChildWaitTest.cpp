// The wait for an uninstaller's children, on processes staged in the process
// seam: the real fixture uninstaller runs and removes its entry, and each
// snapshot lists the staged processes, each naming the uninstaller's id as
// its parent and reporting a start the test chose. What Wine does with
// reused ids cannot be arranged for certain; the seam can.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Scenario.h"
#include "ScriptedWaits.h"
#include "TestSupport.h"
#include "UninstallFixture.h"
#include "product/InstalledProduct.h"
#include "system/ProcessControl.h"
#include "uninstall/UninstallRunner.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

const LONGLONG SECOND = 10000000;  // in FILETIME's units of 100 ns

// A process that names the uninstaller as its parent. Its id is odd, which no
// real process's id is.
struct SStagedProcess {
    DWORD id;
    ProcessStart start;
    LONGLONG startAfterUninstaller;  // with PROCESS_START_KNOWN; negative: before it
    int snapshots;                   // how many snapshots list it
};

FILETIME Shifted(const FILETIME& time, LONGLONG by)
{
    ULARGE_INTEGER value = {};
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    value.QuadPart += static_cast<ULONGLONG>(by);
    FILETIME shifted = {};
    shifted.dwLowDateTime = value.LowPart;
    shifted.dwHighDateTime = value.HighPart;
    return shifted;
}

// Starts the programs for real; its snapshots list the staged processes only.
class CStagedProcesses final : public IProcessControl {
public:
    explicit CStagedProcesses(const std::vector<SStagedProcess>& staged) : m_real(ProcessControl()), m_staged(staged)
    {
        InstallProcessControl(this);
    }
    ~CStagedProcesses() override { InstallProcessControl(nullptr); }
    CStagedProcesses(const CStagedProcesses&) = delete;
    CStagedProcesses& operator=(const CStagedProcesses&) = delete;

    std::unique_ptr<IStartedProcess> Start(const SProgramCommand& program, const std::wstring& workingFolder,
                                           WORD showWindow, ProcessEnvironment environment,
                                           const std::wstring& tempFolder, const ExpectedWork& work) override
    {
        std::unique_ptr<IStartedProcess> process =
            m_real.Start(program, workingFolder, showWindow, environment, tempFolder, work);
        m_uninstallerStarted = process && process->CreationTime(m_uninstallerStart);
        m_uninstallerId = process ? process->Id() : 0;
        return process;
    }

    bool Snapshot(std::vector<SProcessEntry>& processes) override
    {
        processes.clear();
        ++m_snapshots;
        for (const SStagedProcess& staged : m_staged) {
            if (m_snapshots <= staged.snapshots) {
                processes.push_back(SProcessEntry{staged.id, m_uninstallerId});
            }
        }
        return true;
    }

    ProcessStart StartOf(DWORD processId, FILETIME& created) override
    {
        for (const SStagedProcess& staged : m_staged) {
            if (staged.id == processId) {
                created = Shifted(m_uninstallerStart, staged.startAfterUninstaller);
                return staged.start;
            }
        }
        return m_real.StartOf(processId, created);
    }

    bool UninstallerStarted() const { return m_uninstallerStarted; }
    int Snapshots() const { return m_snapshots; }

private:
    IProcessControl& m_real;
    std::vector<SStagedProcess> m_staged;
    DWORD m_uninstallerId = 0;
    FILETIME m_uninstallerStart = {};
    bool m_uninstallerStarted = false;
    int m_snapshots = 0;
};

struct SChildWaitCase {
    const char* name;
    std::vector<SStagedProcess> staged;
    std::vector<DWORD> waitedFor;
    std::vector<DWORD> unknownLogged;
    int passes;  // of the wait that found a child
};

int CountMessages(const std::vector<std::wstring>& log, const std::wstring& message)
{
    int count = 0;
    for (const std::wstring& line : log) {
        count += line == message ? 1 : 0;
    }
    return count;
}

bool Contains(const std::vector<DWORD>& ids, DWORD id)
{
    for (DWORD each : ids) {
        if (each == id) {
            return true;
        }
    }
    return false;
}

class UninstallerChildWait : public CUninstallPackageTest {
protected:
    // The fixture uninstaller of a fresh entry, removed as a user would start it.
    void RunCase(const SChildWaitCase& c, const std::wstring& code)
    {
        SCOPED_TRACE(c.name);
        CInstalledProduct record;
        Prepare(record, code);
        ASSERT_FALSE(RegisterInstallShieldEntry(code, TracePath(code)).empty());
        ::DeleteFileW(OldscanLogPath().c_str());

        std::vector<DWORD> pauses;
        int snapshots = 0;
        {
            const CScriptedWaits waits(L"");
            CStagedProcesses processes(c.staged);
            EXPECT_EQ(1, RunUninstall(&record, L"", 0, CONSOLE_TOKEN_REFUSED));
            ASSERT_TRUE(processes.UninstallerStarted()) << "the uninstaller's start was not known";
            pauses = waits.Pauses();
            snapshots = processes.Snapshots();
        }

        const std::vector<std::wstring> log = ReadLogMessages(OldscanLogPath());
        for (const SStagedProcess& staged : c.staged) {
            const std::wstring id = std::to_wstring(staged.id);
            EXPECT_EQ(Contains(c.waitedFor, staged.id) ? 1 : 0, CountMessages(log, L"Wait for child process:" + id))
                << "process " << staged.id;
            EXPECT_EQ(Contains(c.unknownLogged, staged.id) ? 1 : 0,
                      CountMessages(log, L"Start of process " + id + L" unknown, not waited for"))
                << "process " << staged.id;
        }
        EXPECT_EQ(1, CountMessages(log, L"Child processes ended, passes:" + std::to_wstring(c.passes)));
        EXPECT_EQ(c.passes + 1, snapshots) << "one look after the last that found a child";
        EXPECT_EQ(std::vector<DWORD>(static_cast<size_t>(c.passes), 1000), pauses);
    }
};

}  // namespace

TEST_F(UninstallerChildWait, OrphansOfAnEarlierProcessWithTheUninstallersIdDoNotHoldUpTheRun)
{
    // An orphan listed for ten looks would keep a wait by parent id alone
    // going for ten passes; the uninstaller's own child, for two.
    const SChildWaitCase cases[] = {
        {"orphan started a second before the uninstaller",
         {{1001, PROCESS_START_KNOWN, -SECOND, 10}, {1003, PROCESS_START_KNOWN, SECOND, 2}},
         {1003},
         {},
         2},
        {"orphan started a moment before the uninstaller",
         {{1005, PROCESS_START_KNOWN, -1, 10}, {1007, PROCESS_START_KNOWN, 0, 2}},
         {1007},
         {},
         2},
    };
    int index = 0;
    for (const auto& c : cases) {
        RunCase(c, L"{6E2D9A41-3C7B-4F58-9A06-B1C4E8D2F7A" + std::to_wstring(index++) + L"}");
    }
}

TEST_F(UninstallerChildWait, ProcessesWhoseStartIsUnknownOrOverAreNotWaitedFor)
{
    const SChildWaitCase cases[] = {
        {"start may not be asked: logged once",
         {{1011, PROCESS_START_UNKNOWN, 0, 10}, {1013, PROCESS_START_KNOWN, SECOND, 3}},
         {1013},
         {1011},
         3},
        {"ended after the snapshot",
         {{1015, PROCESS_START_ENDED, 0, 10}, {1017, PROCESS_START_KNOWN, SECOND, 1}},
         {1017},
         {},
         1},
    };
    int index = 0;
    for (const auto& c : cases) {
        RunCase(c, L"{6E2D9A41-3C7B-4F58-9A06-B1C4E8D2F7B" + std::to_wstring(index++) + L"}");
    }
}
