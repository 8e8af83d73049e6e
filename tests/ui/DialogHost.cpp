// ui_dialog_host.exe DIALOG: shows one of the program's dialogs (102, 109, 118
// or 121) with this module's copy of the program's resources and exits with
// the dialog's result, so that tests can drive it from another process, e.g.
// under another display language.
// ui_dialog_host.exe language: exits with the display language it runs in.
#include <windows.h>

#include <stdlib.h>
#include <wchar.h>

#include "system/GdiplusLibrary.h"
#include "ui/Dialogs.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        return 100;
    }
    if (wcscmp(argv[1], L"language") == 0) {
        return GetUserDefaultUILanguage();
    }
    oldscan::CGdiplusSession gdiplus;
    if (!gdiplus.IsStarted()) {
        return 101;
    }
    HINSTANCE module = GetModuleHandleW(nullptr);
    switch (_wtoi(argv[1])) {
    case 102:
        return static_cast<int>(oldscan::ShowAnotherVersionDialog(module));
    case 109:
        return static_cast<int>(oldscan::ShowPackageErrorDialog(module));
    case 118:
        return static_cast<int>(oldscan::ShowSeveralVersionsDialog(module));
    case 121:
        return static_cast<int>(oldscan::ShowNewerVersionDialog(module));
    default:
        return 102;
    }
}
