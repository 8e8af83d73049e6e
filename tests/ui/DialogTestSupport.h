// Runs one of the program's dialogs on this thread while a dialog-driver
// thread answers it, and gives back the result and what the dialog showed.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "DialogDriver.h"

namespace oldscan {
namespace test {

const wchar_t DIALOG_TITLE[] = L"Quillon Streamer";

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
