// The real process seam on a real process: what it reports of its start.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "system/ProcessControl.h"
#include "system/ProgramPath.h"

using namespace oldscan;
using namespace oldscan::test;

TEST(ProcessControlTest, StartOfAProcessIsItsCreationTimeAndOfAnIdNobodyHasEnded)
{
    const SProgramCommand probe = ResolveProgramCommand(L"\"" + BinPath(L"Probe.exe") + L"\"");
    ASSERT_EQ(PROGRAM_FOUND, probe.lookup);
    std::unique_ptr<IStartedProcess> process = ProcessControl().Start(
        probe, TempFolder(), SW_HIDE, PROCESS_OWN_ENVIRONMENT, std::wstring(), ExpectedWork());
    ASSERT_TRUE(process != nullptr);
    const DWORD id = process->Id();
    FILETIME started = {};
    ASSERT_TRUE(process->CreationTime(started));
    process->Wait();

    // Ended, but its handle keeps the process and its id.
    FILETIME reported = {};
    ASSERT_EQ(PROCESS_START_KNOWN, ProcessControl().StartOf(id, reported));
    EXPECT_EQ(0, ::CompareFileTime(&started, &reported));

    // Far above any id handed out.
    EXPECT_EQ(PROCESS_START_ENDED, ProcessControl().StartOf(0x7FFFFFF0, reported));
}
