// DialogDriver.exe, the dialog driver for shell scripts, against a dialog
// shown by another process.
#include <gtest/gtest.h>

#include <string>

#include "DialogTestSupport.h"
#include "ExpectedTexts.h"
#include "TestSupport.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// Runs DialogDriver.exe as a separate process and checks it from both ends: its own exit code and
// printed output, and the dialog's result, which ui_dialog_host.exe returns as its exit code.
// HostProcess starts the host and ends it when the test leaves its scope, while RunDriver blocks
// until the driver is done. A test therefore asks for the host's exit code only after the driver
// has answered the dialog.
testing::Environment* const g_unmanagedWindows =
    testing::AddGlobalTestEnvironment(new UnmanagedWindowsEnvironment);

struct HostProcess {
    PROCESS_INFORMATION info = {};
    bool started = false;

    explicit HostProcess(int dialogId)
    {
        std::wstring commandLine = L"\"" + BinPath(L"ui_dialog_host.exe") + L"\" " + std::to_wstring(dialogId);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant.
        started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &info) != FALSE;
    }
    ~HostProcess()
    {
        if (started) {
            // Matters when a failed assertion leaves the test early with the dialog still open; a
            // host that has already exited is not affected.
            TerminateProcess(info.hProcess, 1);
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
    }
    DWORD ExitCode()
    {
        // A host still running after a minute gives STILL_ACTIVE (259), which equals none of the
        // results the tests expect.
        WaitForSingleObject(info.hProcess, 60000);
        DWORD code = ~0u;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
};

DWORD RunDriver(const std::wstring& arguments)
{
    return RunAndWait(L"\"" + BinPath(L"DialogDriver.exe") + L"\" " + arguments);
}

}  // namespace

TEST(DialogDriverTool, PrintsTheDialogAndPressesTheButton)
{
    HostProcess host(102);
    ASSERT_TRUE(host.started);
    const std::wstring out = MakeScratchFolder(L"driver-tool") + L"\\dialog.txt";
    EXPECT_EQ(RunDriver(L"--timeout 60000 --pid " + std::to_wstring(host.info.dwProcessId) + L" --out \"" + out +
                        L"\" --press 1"),
              0u);
    EXPECT_EQ(host.ExitCode(), 1u);
    const std::string printed = ReadFileBytes(out);
    // rfind from position 0 can match only at the very start, so the title has to be the first
    // thing printed.
    EXPECT_EQ(printed.rfind("title Quillon Streamer ", 0), 0u) << printed;
    EXPECT_NE(printed.find("\n1 Button visible "), std::string::npos) << printed;
    EXPECT_NE(printed.find(" Continue\n"), std::string::npos) << printed;
    // Line breaks inside a text are written as \n.
    EXPECT_NE(printed.find("installed.\\nDo you want"), std::string::npos) << printed;
}

TEST(DialogDriverTool, AnswersEachWayAsTold)
{
    const struct {
        const wchar_t* action;
        DWORD result;
    } cases[] = {
        {L"--press 2", 2}, {L"--key escape", 2}, {L"--key return", 1}, {L"--title-bar-close", 0}, {L"--close", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.action));
        HostProcess host(118);
        ASSERT_TRUE(host.started);
        EXPECT_EQ(RunDriver(L"--timeout 60000 --out nul " + std::wstring(c.action)), 0u);
        EXPECT_EQ(host.ExitCode(), c.result);
    }
}

TEST(DialogDriverTool, ReportsADialogThatNeverCame)
{
    // The exit codes keep a dialog that did not appear within 200 ms (1) apart from an argument
    // the driver does not know (3).
    EXPECT_EQ(RunDriver(L"--title \"No such dialog\" --timeout 200 --show"), 1u);
    EXPECT_EQ(RunDriver(L"--bogus"), 3u);
}
