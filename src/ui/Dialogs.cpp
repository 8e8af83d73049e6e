/*
 * Shows the run's four modal dialogs, or logs and answers them without a window. An entry point
 * such as ShowNewerVersionDialog passes its dialog id to ShowWhereSeen, which asks the installed
 * IDialogs only when a user can see the windows. The on-screen implementation builds a context on
 * its stack, and RunDialog publishes its address in that dialog's global slot for as long as the
 * modal call lasts. The dialog procedures read the slot on each message, fill the controls on
 * WM_INITDIALOG and leave commands and closing to HandleCommonMessage. The slots and g_dialogs are
 * plain globals without locking, so all of this belongs on one thread.
 */
#include "ui/Dialogs.h"

#include <string>

#include "system/Log.h"
#include "system/UserVisibility.h"
#include "ui/ImagePanel.h"
#include "ui/LocalizedText.h"
#include "ui/resource.h"

namespace oldscan {

namespace {

const wchar_t CODES_MISSING_MESSAGE[] =
    L"Can't get PRODUCTID and UPGRADEID from iss file.\nPlease check iss file again.";

// One context per dialog, set only while that dialog runs (creation parameter 0).
DialogContext* g_pAnotherVersionContext = nullptr;
DialogContext* g_pSeveralVersionsContext = nullptr;
DialogContext* g_pNewerVersionContext = nullptr;
ErrorDialogContext* g_pErrorContext = nullptr;

// A control that the template lacks is skipped. LoadText gives an empty text for id 0 or a missing
// string, so in those cases the control's template text is blanked rather than kept.
void SetItemText(HWND dialog, int controlId, HINSTANCE hInstance, UINT textId)
{
    HWND control = GetDlgItem(dialog, controlId);
    if (control != nullptr) {
        SetWindowTextW(control, LoadText(hInstance, textId).c_str());
    }
}

void SetTitle(HWND dialog, HINSTANCE hInstance, UINT titleId)
{
    SetWindowTextW(dialog, LoadText(hInstance, titleId).c_str());
}

// Has to run after the last resize, because it reads the dialog's current size. On a 1920 x 1080
// desktop a dialog of 395 x 155 goes to x = (1920 - 395) / 2 = 762 and y = (1080 - 155) / 2 = 462.
// A dialog larger than the desktop gets negative coordinates, so it hangs over equally on both
// sides.
void CentreOnDesktop(HWND dialog)
{
    RECT dialogRect = {};
    RECT desktopRect = {};
    GetWindowRect(dialog, &dialogRect);
    GetWindowRect(GetDesktopWindow(), &desktopRect);
    const int width = dialogRect.right - dialogRect.left;
    const int height = dialogRect.bottom - dialogRect.top;
    const int x = (desktopRect.right - desktopRect.left - width) / 2;
    const int y = (desktopRect.bottom - desktopRect.top - height) / 2;
    MoveWindow(dialog, x, y, width, height, FALSE);
}

// The icon of the running program, not of the context's module.
void SetProgramIcon(HWND dialog)
{
    // LoadIconW returns a shared icon, so nobody has to destroy it, and one handle can serve for
    // both sizes.
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_OLDSCAN));
    SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

// The position is relative to the dialog's client area, since the control is a child window.
// Nothing is repainted here; the callers run during WM_INITDIALOG, before the dialog is first
// shown.
void MoveItem(HWND dialog, int controlId, int x, int y, int width, int height)
{
    HWND control = GetDlgItem(dialog, controlId);
    if (control != nullptr) {
        MoveWindow(control, x, y, width, height, FALSE);
    }
}

void ShowItem(HWND dialog, int controlId, BOOL show)
{
    HWND control = GetDlgItem(dialog, controlId);
    if (control != nullptr) {
        ShowWindow(control, show ? SW_SHOW : SW_HIDE);
    }
}

void InitAnotherVersionDialog(HWND dialog, DialogContext& context)
{
    SetItemText(dialog, IDC_ANOTHER_VERSION_QUESTION, context.hInstance, IDS_ANOTHER_VERSION_QUESTION);
    SetItemText(dialog, IDC_WELCOME, context.hInstance, IDS_WELCOME);
    SetItemText(dialog, IDOK, context.hInstance, IDS_CONTINUE);
    SetItemText(dialog, IDCANCEL, context.hInstance, IDS_CANCEL);
    SetTitle(dialog, context.hInstance, context.nTitleId);
    // The font is created only when the context brings none. Either way the handle is deleted by
    // AnotherVersionDialogProc on WM_DESTROY, so a caller that supplies a font gives it away.
    if (context.hWelcomeFont == nullptr) {
        LOGFONTW description = {};
        // The rest of the description stays zero, which leaves height and weight to the font
        // mapper's defaults. The copy is bounded by the size of lfFaceName, terminator included.
        lstrcpynW(description.lfFaceName, L"Helvetica", LF_FACESIZE);
        context.hWelcomeFont = CreateFontIndirectW(&description);
    }
    if (context.hWelcomeFont != nullptr) {
        SendDlgItemMessageW(dialog, IDC_WELCOME, WM_SETFONT, reinterpret_cast<WPARAM>(context.hWelcomeFont),
                            TRUE);
    }
}

void InitSeveralVersionsDialog(HWND dialog, DialogContext& context)
{
    SetItemText(dialog, IDC_SEVERAL_VERSIONS_QUESTION, context.hInstance, IDS_SEVERAL_VERSIONS_QUESTION);
    SetItemText(dialog, IDOK, context.hInstance, IDS_OK);
    SetItemText(dialog, IDCANCEL, context.hInstance, IDS_CANCEL);
    SetTitle(dialog, context.hInstance, context.nTitleId);
}

// The one button of this dialog has the id IDCANCEL but is labelled with the OK text, so
// confirming the notice returns 2.
void InitNewerVersionDialog(HWND dialog, DialogContext& context)
{
    SetItemText(dialog, IDC_NEWER_VERSION_NOTICE, context.hInstance, IDS_NEWER_VERSION_NOTICE);
    SetItemText(dialog, IDCANCEL, context.hInstance, IDS_OK);
    SetTitle(dialog, context.hInstance, context.nTitleId);
}

// Applies the context's general settings first and the special layouts after them, so a layout can
// override a text or visibility set above it. Centring follows because both layouts change the
// dialog's size.
void InitErrorDialog(HWND dialog, ErrorDialogContext& context)
{
    ShowItem(dialog, IDC_ERROR_IMAGE, context.bShowImage);
    SetItemText(dialog, IDC_ERROR_TEXT1, context.hInstance, context.nText1Id);
    ShowItem(dialog, IDC_ERROR_TEXT1, context.bShowText1);
    SetItemText(dialog, IDC_ERROR_TEXT2, context.hInstance, context.nText2Id);
    ShowItem(dialog, IDC_ERROR_TEXT2, context.bShowText2);
    SetItemText(dialog, IDCANCEL, context.hInstance, IDS_OK);
    // The layouts are in pixels; the dialog goes to 0, 0 first and is
    // centred below.
    if (context.bWideLayout) {
        MoveWindow(dialog, 0, 0, 395, 155, FALSE);
        // The text leaves 20 pixels on each side of the dialog's width: 20 + 355 + 20 = 395.
        MoveItem(dialog, IDC_ERROR_TEXT2, 20, 30, 355, 45);
        MoveItem(dialog, IDCANCEL, 152, 80, 90, 30);
    }
    // Comes after the wide layout, so with both flags set the dialog ends up 300 wide and the
    // button at 105, 75.
    if (context.bCodesMissing) {
        MoveWindow(dialog, 0, 0, 300, 155, FALSE);
        HWND message = GetDlgItem(dialog, IDC_ERROR_TEXT1);
        if (message != nullptr) {
            // Replaces whatever nText1Id gave and shows the control even if bShowText1 hid it.
            // CShownDialogs relies on this: it sets neither the id nor the flag.
            SetWindowTextW(message, CODES_MISSING_MESSAGE);
            ShowWindow(message, SW_SHOW);
        }
        // Text and button are both centred in the width of 300: 35 + 230 + 35 and 105 + 90 + 105.
        MoveItem(dialog, IDC_ERROR_TEXT1, 35, 20, 230, 40);
        MoveItem(dialog, IDCANCEL, 105, 75, 90, 30);
    }
    CentreOnDesktop(dialog);
    // The panel keeps this pointer for its whole life. That holds because the context belongs to
    // the caller of the modal run and outlasts the window. While the image control is hidden it
    // gets no paint message, so no picture is loaded.
    AttachImagePanel(GetDlgItem(dialog, IDC_ERROR_IMAGE), &context);
    SetProgramIcon(dialog);
    SetTitle(dialog, context.hInstance, context.nTitleId);
}

// The part that all four dialog procedures share. The system command goes to
// DefWindowProcW and its result is the message's result; the procedure then
// reports it handled, or the dialog manager would carry out the same command
// a second time.
INT_PTR HandleCommonMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // The button id becomes the dialog's result. Other controls' notifications are reported as
        // not handled.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        // 0 differs from both button ids, so a caller can tell closing the window from an answer.
        // EndDialog only marks the dialog as finished; the window is destroyed after the procedure
        // has returned.
        EndDialog(dialog, 0);
        return TRUE;
    case WM_SYSCOMMAND:
        // For the Close command DefWindowProcW sends WM_CLOSE, so the procedure is entered again
        // and the case above ends the dialog before this call returns.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, DefWindowProcW(dialog, message, wParam, lParam));
        return TRUE;
    case WM_DESTROY:
        return DefWindowProcW(dialog, message, wParam, lParam);
    default:
        return FALSE;
    }
}

// Dialogs 102, 118 and 121 are centred and get the icon after their texts.
void FinishSimpleDialog(HWND dialog)
{
    CentreOnDesktop(dialog);
    SetProgramIcon(dialog);
}

// Looks the context up anew for each message, since the slot is the only link between window and
// context. With an empty slot the dialog still opens and closes, but keeps its template texts.
INT_PTR CALLBACK AnotherVersionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogContext* context = g_pAnotherVersionContext;
    if (message == WM_INITDIALOG) {
        if (context != nullptr) {
            InitAnotherVersionDialog(dialog, *context);
            FinishSimpleDialog(dialog);
        }
        // FALSE tells the dialog manager not to set the keyboard focus itself.
        return FALSE;
    }
    // Clearing the handle after deletion lets the same context be used for another run, which then
    // creates a new font. The message still goes on to the shared part.
    if (message == WM_DESTROY && context != nullptr && context->hWelcomeFont != nullptr) {
        DeleteObject(context->hWelcomeFont);
        context->hWelcomeFont = nullptr;
    }
    return HandleCommonMessage(dialog, message, wParam, lParam);
}

// This dialog owns nothing that must be released, so everything after WM_INITDIALOG is left to the
// shared part.
INT_PTR CALLBACK SeveralVersionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogContext* context = g_pSeveralVersionsContext;
    if (message == WM_INITDIALOG) {
        if (context != nullptr) {
            InitSeveralVersionsDialog(dialog, *context);
            FinishSimpleDialog(dialog);
        }
        return FALSE;
    }
    return HandleCommonMessage(dialog, message, wParam, lParam);
}

INT_PTR CALLBACK NewerVersionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogContext* context = g_pNewerVersionContext;
    if (message == WM_INITDIALOG) {
        if (context != nullptr) {
            InitNewerVersionDialog(dialog, *context);
            FinishSimpleDialog(dialog);
        }
        return FALSE;
    }
    return HandleCommonMessage(dialog, message, wParam, lParam);
}

INT_PTR CALLBACK ErrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    ErrorDialogContext* context = g_pErrorContext;
    if (message == WM_INITDIALOG) {
        if (context != nullptr) {
            InitErrorDialog(dialog, *context);
        }
        return FALSE;
    }
    // A parent gets WM_DESTROY before its child controls, so the panel still exists when the image
    // goes. It holds only the context's address and would find pImage empty, not a stale image.
    if (message == WM_DESTROY && context != nullptr) {
        context->pImage.reset();
    }
    return HandleCommonMessage(dialog, message, wParam, lParam);
}

// The slot is filled before DialogBoxParamW because WM_INITDIALOG arrives inside that call, and
// cleared only afterwards because WM_DESTROY does too. A dialog must not be run again from within
// itself: the inner run would leave the slot null for the outer one. The template ties the slot's
// type to the context's.
template <typename Context>
INT_PTR RunDialog(Context& context, Context*& slot, UINT templateId, DLGPROC procedure)
{
    slot = &context;
    INT_PTR result = DialogBoxParamW(context.hInstance, MAKEINTRESOURCEW(templateId), nullptr, procedure, 0);
    slot = nullptr;
    return result;
}

// The font stays null, which makes dialog 102 create its own.
DialogContext TitledContext(HINSTANCE hInstance)
{
    DialogContext context;
    context.hInstance = hInstance;
    context.nTitleId = IDS_TITLE;
    return context;
}

}  // namespace

INT_PTR RunAnotherVersionDialog(DialogContext& context)
{
    return RunDialog(context, g_pAnotherVersionContext, IDD_ANOTHER_VERSION, AnotherVersionDialogProc);
}

INT_PTR RunSeveralVersionsDialog(DialogContext& context)
{
    return RunDialog(context, g_pSeveralVersionsContext, IDD_SEVERAL_VERSIONS, SeveralVersionsDialogProc);
}

INT_PTR RunNewerVersionDialog(DialogContext& context)
{
    return RunDialog(context, g_pNewerVersionContext, IDD_NEWER_VERSION, NewerVersionDialogProc);
}

INT_PTR RunErrorDialog(ErrorDialogContext& context)
{
    return RunDialog(context, g_pErrorContext, IDD_PACKAGE_ERROR, ErrorDialogProc);
}

// The names go into log lines. They are literals, so the pointer stays valid and is never freed.
const wchar_t* DialogName(int dialogId)
{
    switch (dialogId) {
    case IDD_ANOTHER_VERSION:
        return L"another version installed";
    case IDD_SEVERAL_VERSIONS:
        return L"several versions installed";
    case IDD_NEWER_VERSION:
        return L"a newer version is installed";
    case IDD_PACKAGE_ERROR:
        return L"the package codes cannot be read";
    default:
        return L"unknown dialog";
    }
}

namespace {

class CShownDialogs final : public IDialogs {
public:
    // The contexts can live on this stack frame because each run returns only after its dialog has
    // closed.
    INT_PTR Show(int dialogId, HINSTANCE hInstance) override
    {
        DialogContext context = TitledContext(hInstance);
        switch (dialogId) {
        case IDD_ANOTHER_VERSION:
            return RunAnotherVersionDialog(context);
        case IDD_SEVERAL_VERSIONS:
            return RunSeveralVersionsDialog(context);
        case IDD_NEWER_VERSION:
            return RunNewerVersionDialog(context);
        // Any id other than the three above ends here, not just IDD_PACKAGE_ERROR. The show flags
        // stay FALSE, so the image and both texts are hidden first, and the layout for missing
        // codes then brings the first text back.
        default: {
            ErrorDialogContext error;
            error.hInstance = hInstance;
            error.bCodesMissing = TRUE;
            error.nTitleId = IDS_TITLE;
            return RunErrorDialog(error);
        }
        }
    }
};

// The answer that goes on; the two notices have only their button 2.
class CPlannedDialogs final : public IDialogs {
public:
    INT_PTR Show(int dialogId, HINSTANCE) override
    {
        if (dialogId == IDD_ANOTHER_VERSION || dialogId == IDD_SEVERAL_VERSIONS) {
            WriteLog(L"would show dialog %d (%s) and take Continue; Cancel would end the run", dialogId,
                     DialogName(dialogId));
            // Callers go on only with IDOK, so a plan that answered anything else would stop at
            // the first question.
            return IDOK;
        }
        WriteLog(L"would show dialog %d (%s), which has only its OK", dialogId, DialogName(dialogId));
        // The same value the real notice returns through its single button.
        return IDCANCEL;
    }
};

CShownDialogs g_shownDialogs;
CPlannedDialogs g_plannedDialogs;
// Starts with the screen, so dialogs work even if InstallDialogs is never called.
IDialogs* g_dialogs = &g_shownDialogs;

}  // namespace

// Only hands out the object; it takes effect once passed to InstallDialogs.
IDialogs& PlannedDialogs()
{
    return g_plannedDialogs;
}

// The pointer is kept but not owned, so the object must live as long as it is installed.
void InstallDialogs(IDialogs* dialogs)
{
    g_dialogs = dialogs != nullptr ? dialogs : &g_shownDialogs;
}

// A dialog on a window station nobody sees would wait for ever: it is not
// shown, and the answer that changes nothing is taken (Cancel for the two
// questions, the notices' only button). A plan decides the same, so that it
// foresees the real run's ending.
static INT_PTR ShowWhereSeen(int dialogId, HINSTANCE hInstance, const SRunVisibility& seen)
{
    const SStationFacts& facts = seen.facts;
    const UserVisibility visibility = seen.visibility;
    // Checked before g_dialogs is asked, so the installed implementation, planned or shown, is
    // bypassed when nobody could see the window.
    if (visibility == VISIBLE_TO_USER) {
        return g_dialogs->Show(dialogId, hInstance);
    }
    // Session -1 in the log stands for a session that could not be determined.
    WriteLog(L"No user can see this program's windows: %s (window station flags 0x%x, session %d)",
             DescribeUserVisibility(visibility), static_cast<unsigned int>(facts.flags),
             facts.sessionKnown ? static_cast<int>(facts.sessionId) : -1);
    // Only chooses the word for the log; the value returned is IDCANCEL in both cases.
    const bool question = dialogId == IDD_ANOTHER_VERSION || dialogId == IDD_SEVERAL_VERSIONS;
    WriteLog(L"Dialog %d (%s) not shown: no user can see it; taken as %s", dialogId, DialogName(dialogId),
             question ? L"Cancel" : L"OK");
    return IDCANCEL;
}

INT_PTR ShowAnotherVersionDialog(HINSTANCE hInstance, const SRunVisibility& seen)
{
    return ShowWhereSeen(IDD_ANOTHER_VERSION, hInstance, seen);
}

INT_PTR ShowSeveralVersionsDialog(HINSTANCE hInstance, const SRunVisibility& seen)
{
    return ShowWhereSeen(IDD_SEVERAL_VERSIONS, hInstance, seen);
}

INT_PTR ShowNewerVersionDialog(HINSTANCE hInstance, const SRunVisibility& seen)
{
    return ShowWhereSeen(IDD_NEWER_VERSION, hInstance, seen);
}

INT_PTR ShowPackageErrorDialog(HINSTANCE hInstance, const SRunVisibility& seen)
{
    return ShowWhereSeen(IDD_PACKAGE_ERROR, hInstance, seen);
}

}  // namespace oldscan
