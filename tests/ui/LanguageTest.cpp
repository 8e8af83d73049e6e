// The dialogs in the display language of the session. Under Wine a process
// takes its display language from the Unix locale when it is started from
// Unix, and a process started by a Windows process inherits its parent's (an
// LC_ALL or WINEUSERLOCALE in the environment block does not change it). So
// CMake registers this test once per locale with LC_ALL in the test's
// environment; the test finds its case by that LC_ALL and shows each dialog in
// a child ui_dialog_host.exe, which inherits the language, driven from here
// across processes.
#include <gtest/gtest.h>

#include <string>

#include "DialogDriver.h"
#include "DialogTestSupport.h"
#include "ExpectedTexts.h"
#include "TestSupport.h"
#include "ui/resource.h"

using namespace oldscan;
using namespace oldscan::test;
namespace driver = oldscan::dialogdriver;

namespace {

const wchar_t TITLE[] = L"Quillon Streamer";
const DWORD WAIT_MS = 60000;

testing::Environment* const g_unmanagedWindows =
    testing::AddGlobalTestEnvironment(new UnmanagedWindowsEnvironment);

struct LanguageCase {
    const wchar_t* locale;  // LC_ALL of the session
    LANGID displayLanguage;
    LANGID tableShown;  // the stored table the dialogs must show
};

// German, Japanese and Russian have tables of their own; Brazilian Portuguese
// takes the Portuguese table stored without region; Dutch has none and gets
// English.
const LanguageCase LANGUAGES[] = {
    {L"de_DE.UTF-8", 1031, 1031}, {L"ja_JP.UTF-8", 1041, 1041}, {L"ru_RU.UTF-8", 1049, 1049},
    {L"pt_BR.UTF-8", 1046, 22},   {L"nl_NL.UTF-8", 1043, 1033}, {L"en_US.UTF-8", 1033, 1033},
};

std::wstring SessionLocale()
{
    wchar_t value[128] = {};
    DWORD length = GetEnvironmentVariableW(L"LC_ALL", value, 128);
    return length > 0 && length < 128 ? value : L"";
}

const LanguageCase* SessionCase()
{
    const std::wstring locale = SessionLocale();
    for (const LanguageCase& c : LANGUAGES) {
        if (locale == c.locale) {
            return &c;
        }
    }
    return nullptr;
}

struct HostRun {
    driver::DialogState shown;
    DWORD exitCode = ~0u;
};

// Shows dialog `dialogId` in a host process, presses the button and returns
// what the dialog showed and the host's exit code.
HostRun RunHost(int dialogId, int buttonId)
{
    HostRun run;
    std::wstring commandLine = L"\"" + BinPath(L"ui_dialog_host.exe") + L"\" " + std::to_wstring(dialogId);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "could not start the host, error " << GetLastError();
        return run;
    }
    HWND dialog = driver::WaitForDialog(TITLE, WAIT_MS, process.dwProcessId);
    if (dialog != nullptr) {
        run.shown = driver::ReadDialog(dialog);
        driver::PressButton(dialog, buttonId);
    } else {
        ADD_FAILURE() << "no dialog " << dialogId;
        TerminateProcess(process.hProcess, 1);
    }
    WaitForSingleObject(process.hProcess, WAIT_MS);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

}  // namespace

class DialogLanguages : public testing::Test {
protected:
    void SetUp() override
    {
        session = SessionCase();
        ASSERT_NE(session, nullptr) << "no case for LC_ALL=" << ToUtf8(SessionLocale());
        ASSERT_EQ(GetUserDefaultUILanguage(), session->displayLanguage);
        expected = &TextsOf(session->tableShown);
    }

    const LanguageCase* session = nullptr;
    const LanguageTexts* expected = nullptr;
};

TEST_F(DialogLanguages, ChildProcessesInheritTheDisplayLanguage)
{
    const std::wstring commandLine = L"\"" + BinPath(L"ui_dialog_host.exe") + L"\" language";
    EXPECT_EQ(RunAndWait(commandLine), session->displayLanguage);
}

TEST_F(DialogLanguages, AnotherVersionDialogShowsTheTableOfTheDisplayLanguage)
{
    HostRun run = RunHost(IDD_ANOTHER_VERSION, IDOK);
    EXPECT_EQ(run.shown.title, TITLE);
    EXPECT_EQ(run.shown.TextOf(IDOK), expected->next);
    EXPECT_EQ(run.shown.TextOf(IDCANCEL), expected->cancel);
    EXPECT_EQ(run.shown.TextOf(IDC_ANOTHER_VERSION_QUESTION), expected->question);
    EXPECT_EQ(run.shown.TextOf(IDC_WELCOME), expected->welcome);
    EXPECT_EQ(run.exitCode, 1u);
}

TEST_F(DialogLanguages, SeveralVersionsDialogShowsTranslatedButtons)
{
    HostRun run = RunHost(IDD_SEVERAL_VERSIONS, IDCANCEL);
    EXPECT_EQ(run.shown.title, TITLE);
    EXPECT_EQ(run.shown.TextOf(IDOK), expected->ok);
    EXPECT_EQ(run.shown.TextOf(IDCANCEL), expected->cancel);
    EXPECT_EQ(run.shown.TextOf(IDC_SEVERAL_VERSIONS_QUESTION), expected->severalQuestion);
    EXPECT_EQ(run.exitCode, 2u);
}

TEST_F(DialogLanguages, NewerVersionNoticeIsTranslatedOnlyInPortugueseAndRussian)
{
    HostRun run = RunHost(IDD_NEWER_VERSION, IDCANCEL);
    EXPECT_EQ(run.shown.title, TITLE);
    EXPECT_EQ(run.shown.TextOf(IDCANCEL), expected->ok);
    EXPECT_EQ(run.shown.TextOf(IDC_NEWER_VERSION_NOTICE), expected->newerNotice);
    const bool translated = session->tableShown == 22 || session->tableShown == 1049;
    EXPECT_EQ(run.shown.TextOf(IDC_NEWER_VERSION_NOTICE) != ENGLISH_120, translated);
    EXPECT_EQ(run.exitCode, 2u);
}

TEST_F(DialogLanguages, PackageErrorMessageStaysEnglish)
{
    HostRun run = RunHost(IDD_PACKAGE_ERROR, IDCANCEL);
    EXPECT_EQ(run.shown.title, TITLE);
    EXPECT_EQ(run.shown.TextOf(IDC_ERROR_TEXT1), CODES_MISSING_MESSAGE);
    EXPECT_EQ(run.shown.TextOf(IDCANCEL), expected->ok);
    EXPECT_EQ(run.exitCode, 2u);
}
