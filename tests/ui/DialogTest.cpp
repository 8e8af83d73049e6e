// Each dialog opened for real in this process, with the program's resources
// linked into the test, and answered by the dialog driver from another thread.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DialogTestSupport.h"
#include "ExpectedTexts.h"
#include "system/GdiplusLibrary.h"
#include "ui/Dialogs.h"
#include "ui/resource.h"

using namespace oldscan;
using namespace oldscan::test;
namespace driver = oldscan::dialogdriver;

namespace {

// Opens the program's dialogs in this process and checks their results, texts, layout, icons,
// fonts and handling of the close command. Each test passes RunAnswered a function that shows a
// dialog and the answer the driver is to give, then examines the returned DialogRun: the dialog's
// result and its state as the driver saw it. What can be learned only from a live window is
// collected by the answer's inspect function into local variables of the test, which are read
// after RunAnswered has returned.
HINSTANCE Module()
{
    return GetModuleHandleW(nullptr);
}

// Takes the dialog's resource id, so that a table can name its dialog by number. The -1 for an
// unknown id equals none of the expected results.
INT_PTR ShowDialog(int dialogId)
{
    switch (dialogId) {
    case IDD_ANOTHER_VERSION:
        return ShowAnotherVersionDialog(Module(), oldscan::AskRunVisibility());
    case IDD_SEVERAL_VERSIONS:
        return ShowSeveralVersionsDialog(Module(), oldscan::AskRunVisibility());
    case IDD_NEWER_VERSION:
        return ShowNewerVersionDialog(Module(), oldscan::AskRunVisibility());
    case IDD_PACKAGE_ERROR:
        return ShowPackageErrorDialog(Module(), oldscan::AskRunVisibility());
    default:
        return -1;
    }
}

driver::Answer CloseMessage()
{
    return driver::Answer();  // Kind::Close: a plain WM_CLOSE
}

// Exact to the pixel, including the rounding: on a desktop 1080 high a window 155 high must have
// its top at 462, from 925 / 2.
bool IsCentred(const RECT& window)
{
    RECT desktop = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    const LONG width = window.right - window.left;
    const LONG height = window.bottom - window.top;
    return window.left == (desktop.right - desktop.left - width) / 2 &&
           window.top == (desktop.bottom - desktop.top - height) / 2;
}

// The dialog manager converts position and size each on its own, so they are
// mapped as four separate values.
RECT DialogUnits(HWND dialog, int x, int y, int width, int height)
{
    // MapDialogRect scales left and right by the horizontal unit and top and bottom by the
    // vertical one, so a width can travel in right and a height in bottom. The edges are added up
    // afterwards because rounding differs: at 6 pixels to 4 units, x 1 and width 1 become 2 each
    // and the right edge is 4, while mapping 2 directly gives 3.
    RECT values = {x, y, width, height};
    MapDialogRect(dialog, &values);
    return {values.left, values.top, values.left + values.right, values.top + values.bottom};
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Position and size for failure messages, for example "35,20 230x40".
std::string Describe(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// An environment has to be registered before the tests start, so the call sits in the initializer
// of a global. GoogleTest takes ownership of the object and deletes it.
testing::Environment* const g_unmanagedWindows =
    testing::AddGlobalTestEnvironment(new UnmanagedWindowsEnvironment);

// GoogleTest makes a new fixture object for each test, so the GDI+ session is open before a dialog
// is shown and closed after the test body has ended.
class Dialogs : public testing::Test {
protected:
    CGdiplusSession gdiplus;
};

}  // namespace

TEST_F(Dialogs, EachButtonKeyAndCloseEndsTheDialogWithItsResult)
{
    // Closing gives 0, while Cancel and Escape give IDCANCEL (2), so the table tells a closed
    // dialog from a cancelled one.
    const struct {
        int dialog;
        const char* how;
        driver::Answer answer;
        INT_PTR expected;
    } cases[] = {
        {IDD_ANOTHER_VERSION, "Continue", driver::Answer::Press(L"", IDOK), IDOK},
        {IDD_ANOTHER_VERSION, "Cancel", driver::Answer::Press(L"", IDCANCEL), IDCANCEL},
        {IDD_ANOTHER_VERSION, "Enter", driver::Answer::Key(L"", VK_RETURN), IDOK},
        {IDD_ANOTHER_VERSION, "Escape", driver::Answer::Key(L"", VK_ESCAPE), IDCANCEL},
        {IDD_ANOTHER_VERSION, "title-bar close", driver::Answer::CloseTitleBar(L""), 0},
        {IDD_ANOTHER_VERSION, "WM_CLOSE", CloseMessage(), 0},
        {IDD_SEVERAL_VERSIONS, "OK", driver::Answer::Press(L"", IDOK), IDOK},
        {IDD_SEVERAL_VERSIONS, "Cancel", driver::Answer::Press(L"", IDCANCEL), IDCANCEL},
        {IDD_SEVERAL_VERSIONS, "Enter", driver::Answer::Key(L"", VK_RETURN), IDOK},
        {IDD_SEVERAL_VERSIONS, "Escape", driver::Answer::Key(L"", VK_ESCAPE), IDCANCEL},
        {IDD_SEVERAL_VERSIONS, "title-bar close", driver::Answer::CloseTitleBar(L""), 0},
        // 121 and 109 have only button 2, their default button.
        {IDD_NEWER_VERSION, "OK", driver::Answer::Press(L"", IDCANCEL), IDCANCEL},
        {IDD_NEWER_VERSION, "Enter", driver::Answer::Key(L"", VK_RETURN), IDCANCEL},
        {IDD_NEWER_VERSION, "Escape", driver::Answer::Key(L"", VK_ESCAPE), IDCANCEL},
        {IDD_NEWER_VERSION, "title-bar close", driver::Answer::CloseTitleBar(L""), 0},
        {IDD_PACKAGE_ERROR, "OK", driver::Answer::Press(L"", IDCANCEL), IDCANCEL},
        {IDD_PACKAGE_ERROR, "Escape", driver::Answer::Key(L"", VK_ESCAPE), IDCANCEL},
        {IDD_PACKAGE_ERROR, "title-bar close", driver::Answer::CloseTitleBar(L""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dialog " << c.dialog << ", " << c.how);
        DialogRun run = RunAnswered([&] { return ShowDialog(c.dialog); }, c.answer);
        EXPECT_EQ(run.result, c.expected);
        // Exactly one dialog must have been answered. This is an assertion because the next line
        // reads the first entry.
        ASSERT_EQ(run.answered.size(), 1u);
        EXPECT_EQ(run.answered[0].answerIndex, 0);
    }
}

TEST_F(Dialogs, ShowTheirTextsFromTheStringTable)
{
    const struct {
        int dialog;
        std::map<int, std::wstring> texts;  // every visible control
    } cases[] = {
        {IDD_ANOTHER_VERSION,
         {{IDOK, L"Continue"},
          {IDCANCEL, L"Cancel"},
          {IDC_ANOTHER_VERSION_QUESTION, ENGLISH_104},
          {IDC_WELCOME, ENGLISH_105}}},
        // The template's "Ok" is replaced by text 113.
        {IDD_SEVERAL_VERSIONS,
         {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}, {IDC_SEVERAL_VERSIONS_QUESTION, ENGLISH_119}}},
        {IDD_NEWER_VERSION, {{IDCANCEL, L"OK"}, {IDC_NEWER_VERSION_NOTICE, ENGLISH_120}}},
        // Only the fixed English message and OK; the image panel and the
        // second text stay hidden.
        {IDD_PACKAGE_ERROR, {{IDCANCEL, L"OK"}, {IDC_ERROR_TEXT1, CODES_MISSING_MESSAGE}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dialog " << c.dialog);
        // IDCANCEL is the one button that all four dialogs have, so the same answer ends each of
        // them.
        DialogRun run = RunAnswered([&] { return ShowDialog(c.dialog); }, driver::Answer::Press(L"", IDCANCEL));
        ASSERT_EQ(run.answered.size(), 1u);
        const driver::DialogState& shown = run.answered[0].shown;
        EXPECT_EQ(shown.title, DIALOG_TITLE);
        std::map<int, std::wstring> visible;
        for (const driver::ControlState& control : shown.controls) {
            if (control.visible) {
                visible[control.id] = control.text;
            }
        }
        // Comparing whole maps finds a wrong text, a missing control and a control that should
        // have been hidden.
        EXPECT_EQ(visible, c.texts);
        EXPECT_TRUE(IsCentred(shown.windowRect)) << Describe(shown.windowRect);
    }
}

TEST_F(Dialogs, PackageErrorDialogHasItsFixedLayout)
{
    DialogRun run = RunAnswered([] { return ShowPackageErrorDialog(Module(), oldscan::AskRunVisibility()); },
                                driver::Answer::Press(L"", IDCANCEL));
    ASSERT_EQ(run.answered.size(), 1u);
    const driver::DialogState& shown = run.answered[0].shown;
    EXPECT_EQ(shown.windowRect.right - shown.windowRect.left, 300);
    EXPECT_EQ(shown.windowRect.bottom - shown.windowRect.top, 155);
    EXPECT_TRUE(IsCentred(shown.windowRect)) << Describe(shown.windowRect);
    // Written as left, top, left + width, top + height. Measured against the width of 300, the
    // message leaves 35 on each side (300 - 230 = 70) and the button 105 (300 - 90 = 210).
    const RECT message = {35, 20, 35 + 230, 20 + 40};
    const RECT button = {105, 75, 105 + 90, 75 + 30};
    // Find gives null for a control that is not there, so all four are checked before their fields
    // are read.
    ASSERT_NE(shown.Find(IDC_ERROR_TEXT1), nullptr);
    ASSERT_NE(shown.Find(IDCANCEL), nullptr);
    ASSERT_NE(shown.Find(IDC_ERROR_IMAGE), nullptr);
    ASSERT_NE(shown.Find(IDC_ERROR_TEXT2), nullptr);
    EXPECT_TRUE(SameRect(shown.Find(IDC_ERROR_TEXT1)->rect, message)) << Describe(shown.Find(IDC_ERROR_TEXT1)->rect);
    EXPECT_TRUE(SameRect(shown.Find(IDCANCEL)->rect, button)) << Describe(shown.Find(IDCANCEL)->rect);
    EXPECT_FALSE(shown.Find(IDC_ERROR_IMAGE)->visible);
    EXPECT_FALSE(shown.Find(IDC_ERROR_TEXT2)->visible);
}

TEST_F(Dialogs, ErrorDialogWideLayoutShowsTheSecondText)
{
    // The other layout of dialog 109: a wide window with the second text.
    ErrorDialogContext context;
    context.hInstance = Module();
    context.bWideLayout = TRUE;
    context.bShowText2 = TRUE;
    // The welcome text of another dialog stands in as the second text, which is why ENGLISH_105 is
    // expected below.
    context.nText2Id = IDS_WELCOME;
    context.nTitleId = IDS_TITLE;
    DialogRun run = RunAnswered([&] { return RunErrorDialog(context); }, driver::Answer::Press(L"", IDCANCEL));
    EXPECT_EQ(run.result, IDCANCEL);
    ASSERT_EQ(run.answered.size(), 1u);
    const driver::DialogState& shown = run.answered[0].shown;
    EXPECT_EQ(shown.title, DIALOG_TITLE);
    EXPECT_EQ(shown.windowRect.right - shown.windowRect.left, 395);
    EXPECT_EQ(shown.windowRect.bottom - shown.windowRect.top, 155);
    EXPECT_TRUE(IsCentred(shown.windowRect)) << Describe(shown.windowRect);
    const driver::ControlState* text2 = shown.Find(IDC_ERROR_TEXT2);
    const driver::ControlState* button = shown.Find(IDCANCEL);
    const driver::ControlState* text1 = shown.Find(IDC_ERROR_TEXT1);
    ASSERT_TRUE(text2 != nullptr && button != nullptr && text1 != nullptr);
    EXPECT_TRUE(text2->visible);
    EXPECT_EQ(text2->text, ENGLISH_105);
    EXPECT_TRUE(SameRect(text2->rect, {20, 30, 20 + 355, 30 + 45})) << Describe(text2->rect);
    // The left edge is rounded down: 395 - 90 leaves 305, and half of that is 152.
    EXPECT_TRUE(SameRect(button->rect, {152, 80, 152 + 90, 80 + 30})) << Describe(button->rect);
    // The context names no first text, so that control stays hidden and keeps the empty text of
    // its template.
    EXPECT_FALSE(text1->visible);
    EXPECT_EQ(text1->text, L"");
    EXPECT_FALSE(shown.Find(IDC_ERROR_IMAGE)->visible);
}

TEST_F(Dialogs, ControlsSitWhereTheTemplatesPutThem)
{
    const struct {
        int dialog;
        int width, height;  // client area in dialog units
        // Rows with fewer than four controls are filled up with zeros, and an id of 0 marks such
        // an unused place.
        struct {
            int id, x, y, width, height;
        } controls[4];
    } cases[] = {
        {IDD_ANOTHER_VERSION, 261, 100,
         {{IDOK, 76, 78, 50, 14}, {IDCANCEL, 134, 78, 50, 14}, {1005, 15, 28, 236, 39}, {1006, 15, 9, 231, 14}}},
        {IDD_SEVERAL_VERSIONS, 261, 100,
         {{IDOK, 76, 78, 50, 14}, {IDCANCEL, 134, 78, 50, 14}, {1016, 15, 13, 236, 39}}},
        {IDD_NEWER_VERSION, 235, 69, {{IDCANCEL, 171, 46, 50, 14}, {1017, 12, 13, 215, 30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dialog " << c.dialog);
        RECT client = {};
        std::map<int, RECT> expected;
        driver::Answer answer = driver::Answer::Press(L"", IDCANCEL);
        // Runs while the dialog is open, because the size of a dialog unit depends on the font of
        // that very dialog.
        answer.inspect = [&](HWND dialog) {
            GetClientRect(dialog, &client);
            // Key 0 holds the client area. It cannot clash with a control, since entries with id 0
            // are passed over.
            expected[0] = DialogUnits(dialog, 0, 0, c.width, c.height);
            for (const auto& control : c.controls) {
                if (control.id != 0) {
                    expected[control.id] = DialogUnits(dialog, control.x, control.y, control.width, control.height);
                }
            }
        };
        DialogRun run = RunAnswered([&] { return ShowDialog(c.dialog); }, answer);
        ASSERT_EQ(run.answered.size(), 1u);
        EXPECT_TRUE(SameRect(client, expected[0])) << Describe(client) << " vs " << Describe(expected[0]);
        for (const auto& control : c.controls) {
            if (control.id == 0) {
                continue;
            }
            const driver::ControlState* shown = run.answered[0].shown.Find(control.id);
            ASSERT_NE(shown, nullptr) << "control " << control.id;
            EXPECT_TRUE(SameRect(shown->rect, expected[control.id]))
                << "control " << control.id << ": " << Describe(shown->rect) << " vs "
                << Describe(expected[control.id]);
        }
    }
}

TEST_F(Dialogs, CarryTheProgramIconAsBigAndSmallIcon)
{
    // LoadIconW hands out a shared icon: loading the same resource again gives the same handle.
    // Comparing handles is therefore enough, and the icon must not be destroyed.
    HICON programIcon = LoadIconW(Module(), MAKEINTRESOURCEW(IDI_OLDSCAN));
    ASSERT_NE(programIcon, nullptr);
    for (int dialog : {IDD_ANOTHER_VERSION, IDD_SEVERAL_VERSIONS, IDD_NEWER_VERSION, IDD_PACKAGE_ERROR}) {
        SCOPED_TRACE(testing::Message() << "dialog " << dialog);
        // Both start at 0, which differs from programIcon, so the checks also fail if inspect was
        // never called.
        LRESULT big = 0;
        LRESULT small = 0;
        driver::Answer answer = driver::Answer::Press(L"", IDCANCEL);
        answer.inspect = [&](HWND window) {
            big = SendMessageW(window, WM_GETICON, ICON_BIG, 0);
            small = SendMessageW(window, WM_GETICON, ICON_SMALL, 0);
        };
        RunAnswered([&] { return ShowDialog(dialog); }, answer);
        EXPECT_EQ(reinterpret_cast<HICON>(big), programIcon);
        EXPECT_EQ(reinterpret_cast<HICON>(small), programIcon);
    }
}

// Follows the font through its life: set on the welcome line while the dialog is open, deleted and
// cleared from the context by the time the dialog function has returned.
TEST_F(Dialogs, WelcomeLineGetsAHelveticaFontThatTheDialogReleases)
{
    // The test fills in its own context, so that it can look at hWelcomeFont after the dialog has
    // ended.
    DialogContext context;
    context.hInstance = Module();
    context.nTitleId = IDS_TITLE;
    HFONT welcomeFont = nullptr;
    HFONT questionFont = nullptr;
    LOGFONTW description = {};
    driver::Answer answer = driver::Answer::Press(L"", IDCANCEL);
    answer.inspect = [&](HWND dialog) {
        welcomeFont = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_WELCOME, WM_GETFONT, 0, 0));
        questionFont =
            reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_ANOTHER_VERSION_QUESTION, WM_GETFONT, 0, 0));
        // The description has to be fetched now, since the font no longer exists once the dialog
        // is closed.
        GetObjectW(welcomeFont, sizeof(description), &description);
    };
    DialogRun run = RunAnswered([&] { return RunAnotherVersionDialog(context); }, answer);
    EXPECT_EQ(run.result, IDCANCEL);
    // The question keeps a different font, so the change was made to the welcome line and not to
    // both texts.
    EXPECT_NE(welcomeFont, questionFont);
    // GetObjectW reports the values the font was created with, not the face GDI picked for
    // drawing. The check holds even where no Helvetica is installed.
    EXPECT_STREQ(description.lfFaceName, L"Helvetica");
    EXPECT_EQ(description.lfHeight, 0);
    EXPECT_EQ(description.lfWeight, 0);
    EXPECT_EQ(description.lfCharSet, 0);
    EXPECT_EQ(context.hWelcomeFont, nullptr);
    // The handle's value is kept although the font is gone: GetObjectType returns 0 for a handle
    // that is no longer a GDI object.
    EXPECT_EQ(GetObjectType(welcomeFont), 0u) << "the welcome font outlived the dialog";
}

namespace {

// Global because a hook procedure is given no pointer to data of the test's own.
int g_closeMessages = 0;

// Sees messages sent to a window of the hooked thread before the window procedure does, and only
// counts them.
LRESULT CALLBACK CountCloseMessages(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // The code is tested first because lParam is sure to point to a CWPSTRUCT only for HC_ACTION.
    if (code == HC_ACTION && message->message == WM_CLOSE) {
        ++g_closeMessages;
    }
    // Passes the call on so that other hooks still see it. The first argument is ignored by the
    // system and may be null.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TEST_F(Dialogs, TitleBarCloseIsCarriedOutOnce)
{
    // The system command goes to DefWindowProcW once; the dialog manager must
    // not repeat it, or every system command (move, close) runs twice.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, CountCloseMessages, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    for (int dialog : {IDD_ANOTHER_VERSION, IDD_SEVERAL_VERSIONS, IDD_NEWER_VERSION, IDD_PACKAGE_ERROR}) {
        SCOPED_TRACE(testing::Message() << "dialog " << dialog);
        // Counting starts afresh for each dialog, so a surplus in one cannot hide a lack in
        // another.
        g_closeMessages = 0;
        DialogRun run = RunAnswered([&] { return ShowDialog(dialog); }, driver::Answer::CloseTitleBar(L""));
        EXPECT_EQ(run.result, 0);
        // DefWindowProcW answers the close command by sending WM_CLOSE, so a command carried out
        // twice would count 2, although the dialog's result could still be 0.
        EXPECT_EQ(g_closeMessages, 1);
    }
    // The hook covers the whole thread and would otherwise go on counting during later tests.
    UnhookWindowsHookEx(hook);
}
