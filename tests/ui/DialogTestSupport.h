// Runs one of the program's dialogs on this thread while a dialog-driver
// thread answers it, and gives back the result and what the dialog showed.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "DialogDriver.h"
#include "TestSupport.h"

namespace oldscan {
namespace test {

const wchar_t DIALOG_TITLE[] = L"Quillon Streamer";

// Xvfb runs no window manager, and Wine waits two seconds for one whenever a
// managed window is hidden, so each dialog would take two seconds to close.
// Unmanaged windows (Wine draws their frame itself) close at once. Wine reads
// the setting when its display driver loads, which is at the first window of
// a process: call before any window exists (children read it at their start).
inline void UseUnmanagedWindows()
{
    RegSetString(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Managed", L"N");
}

// Registered by a test program's static initializer, so it runs before any
// test creates a window.
class UnmanagedWindowsEnvironment : public testing::Environment {
public:
    void SetUp() override { UseUnmanagedWindows(); }
};

struct DialogRun {
    INT_PTR result = -1;
    std::vector<dialogdriver::AnsweredDialog> answered;
};

inline DialogRun RunAnswered(const std::function<INT_PTR()>& show, const dialogdriver::Answer& answer)
{
    dialogdriver::CDialogAnswerer answerer(DIALOG_TITLE, {answer}, GetCurrentProcessId());
    DialogRun run;
    run.result = show();
    run.answered = answerer.Stop();
    return run;
}

// Waits until the window and its children have no paint pending, then until
// its thread is back in its message loop (so the last WM_PAINT has ended).
inline bool WaitUntilPainted(HWND dialog, HWND window, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (GetUpdateRect(window, nullptr, FALSE) || GetUpdateRect(dialog, nullptr, FALSE)) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(20);
    }
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &ignored) != 0;
}

}  // namespace test
}  // namespace oldscan
