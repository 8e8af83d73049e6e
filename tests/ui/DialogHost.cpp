// ui_dialog_host.exe DIALOG: shows one of the program's dialogs (102, 109, 118
// or 121) with this module's copy of the program's resources and exits with
// the dialog's result, so that tests can drive it from another process, e.g.
// under another display language.
// ui_dialog_host.exe language: exits with the display language it runs in.
// ui_dialog_host.exe panel IMAGE: dialog 109 with its image panel showing the
// test's "PNG" resource IMAGE (TestImageIds.h).
#include <windows.h>

#include <stdlib.h>
#include <wchar.h>

#include "system/GdiplusLibrary.h"
#include "ui/Dialogs.h"
#include "ui/resource.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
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
    if (argc == 3 && wcscmp(argv[1], L"panel") == 0) {
        oldscan::ErrorDialogContext context;
        context.hInstance = module;
        context.bShowImage = TRUE;
        context.nImageId = static_cast<UINT>(_wtoi(argv[2]));
        context.nTitleId = IDS_TITLE;
        return static_cast<int>(oldscan::RunErrorDialog(context));
    }
    switch (_wtoi(argv[1])) {
    case 102:
        return static_cast<int>(oldscan::ShowAnotherVersionDialog(module, oldscan::AskRunVisibility()));
    case 109:
        return static_cast<int>(oldscan::ShowPackageErrorDialog(module, oldscan::AskRunVisibility()));
    case 118:
        return static_cast<int>(oldscan::ShowSeveralVersionsDialog(module, oldscan::AskRunVisibility()));
    case 121:
        return static_cast<int>(oldscan::ShowNewerVersionDialog(module, oldscan::AskRunVisibility()));
    default:
        return 102;
    }
}
