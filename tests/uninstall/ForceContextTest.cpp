// The forced-removal context: a new context, the log prefix and its limit,
// the hidden process runner, and SetProductInfo's refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "ForceTestHelpers.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "system/Log.h"
#include "system/Text.h"
#include "uninstall/ForceContext.h"

using namespace oldscan;
using namespace oldscan::test;

// Exercises the log writer, the process runner, the folder check and the product lookup of a
// forced removal, and reads the outcome back from the log file and from the trace lines that
// fixture programs leave. Both files outlive a single test, so the fixture empties them before
// each one, and exact line counts hold only because of that. Loops that count messages per case
// clear them again on every pass. The folder check touches neither file and runs without the
// fixture.
class ForceContextTest : public ::testing::Test {
protected:
    void SetUp() override { ClearLogAndTrace(); }
};

TEST_F(ForceContextTest, NewContextHasNoRowAndEmptyTexts)
{
    CForceUninstall context;
    EXPECT_FALSE(context.m_bProductInfoSet);
    EXPECT_EQ(SERVER_TYPE_NONE, context.m_nServerType);
    for (const std::wstring* text : {&context.m_strProductCode, &context.m_strInstallLocation, &context.m_strDisplayName,
                                     &context.m_strProductSID, &context.m_strZupName, &context.m_strZupProduct}) {
        EXPECT_TRUE(text->empty()) << ToUtf8(*text);
    }
    // No row is chosen yet: the row names nothing, so nothing can be run from it.
    EXPECT_STREQ(L"", context.ServerInfo().folder);
    // EXPECT_STREQ tells a null pointer from an empty string, so the row of a context without a
    // type must hold real empty strings, which callers can join to a path.
    EXPECT_STREQ(L"", context.ServerInfo().serviceExecutable);
}

TEST_F(ForceContextTest, MessagesUpTo510CharactersAreWrittenWholeLongerOnesAreCut)
{
    // The sizes lie on both sides of the limit: 510 characters come back whole, 511 lose exactly
    // the last one, and 2000 show that a much longer text is cut at the same place.
    struct Case {
        size_t chars;
        size_t expected;
    } cases[] = {{509, 509}, {510, 510}, {511, 510}, {2000, 510}};
    for (const Case& c : cases) {
        // Without this the message of the previous size would still be in the log and the count of
        // one below would fail from the second case on.
        ClearLogAndTrace();
        const std::wstring text(c.chars, L'q');
        ForceLog(L"%s", text.c_str());
        const auto messages = ForceMessages();
        ASSERT_EQ(1u, messages.size()) << c.chars;
        EXPECT_EQ(std::wstring(c.expected, L'q'), messages[0]) << c.chars;
    }
}

TEST_F(ForceContextTest, MessagesKeepTheCallersLastError)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    // Must follow SetLastError directly, since another API call in between could replace the
    // value. ERROR_ACCESS_DENIED is 5, which is the number expected after "Err:" below.
    ForceLog(L"step %d", 7);
    const auto lines = ReadUtf16Lines(GetLogFilePath());
    ASSERT_EQ(1u, lines.size());
    // The raw line is searched here, not the messages ForceMessages returns, because the prefix
    // and the error field are themselves under test.
    EXPECT_NE(std::wstring::npos, lines[0].find(L"  [ForceUinst] step 7  Err:5")) << ToUtf8(lines[0]);
}

TEST_F(ForceContextTest, RunProcessAndWaitReportsAMissingProgram)
{
    // The folder is real and only the program is absent, so the failure can come from nothing but
    // the missing file.
    const std::wstring missing = MakeScratchFolder(L"force-missing") + L"\\NoSuchProgram.exe";
    EXPECT_FALSE(RunProcessAndWait(L"\"" + missing + L"\" -x"));
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(ForceContextTest, RunProcessAndWaitHidesTheWindowAndWaitsForTheEnd)
{
    // The window-reporting program is copied under the service's name, because the trace lines are
    // looked up by that name further down.
    const std::wstring program = MakeScratchFolder(L"force-window") + L"\\VXService.exe";
    ASSERT_TRUE(CopyBinFile(L"VXServiceWindow.exe", program));

    // Started the ordinary way the program shows its window: the fixture can tell.
    ASSERT_EQ(0u, RunAndWait(L"\"" + program + L"\""));
    ASSERT_TRUE(RunProcessAndWait(L"\"" + program + L"\" -x"));

    // The trace line is there as soon as the call returns: it waited.
    const auto lines = TraceOf(L"VXService.exe");
    // One line comes from each start, in the order of the calls: lines[0] from RunAndWait,
    // lines[1] from RunProcessAndWait.
    ASSERT_EQ(2u, lines.size());
    // The fields are the program's path, its command line and its window state. The sizes are
    // asserted first because field 2 is read below.
    ASSERT_EQ(3u, lines[0].size());
    ASSERT_EQ(3u, lines[1].size());
    EXPECT_EQ(L"window=visible", lines[0][2]);
    EXPECT_EQ(L"\"" + program + L"\" -x", lines[1][1]);
    EXPECT_EQ(L"window=hidden", lines[1][2]);
}

TEST_F(ForceContextTest, RunProcessAndWaitRunsAFullPathNeverOneOfTheCurrentDirectory)
{
    // A relative command line would be looked for in the current directory
    // (the package folder): it is refused, and the full path runs.
    const std::wstring folder = MakeScratchFolder(L"force-cwd");
    // The program sits one level below the folder that becomes current, so "bin\VXService.exe"
    // would resolve to a real file there. A refusal therefore cannot be explained by a missing
    // program.
    const std::wstring program = folder + L"\\bin\\VXService.exe";
    ASSERT_TRUE(CopyBinFile(L"VXService.exe", program));
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
    // Both results are only stored here and checked after the old directory is back. The current
    // directory belongs to the whole process, and an assertion that returned early would leave it
    // changed for later tests.
    const BOOL relative = RunProcessAndWait(L"bin\\VXService.exe -i");
    const BOOL full = RunProcessAndWait(L"\"" + program + L"\" -i");
    ::SetCurrentDirectoryW(previous);
    EXPECT_FALSE(relative);
    ASSERT_TRUE(full);
    const auto lines = TraceOf(L"VXService.exe");
    // Two calls but a single trace line: the relative command not only returned FALSE, it started
    // nothing.
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(EqualsNoCase(program, lines[0][0])) << ToUtf8(lines[0][0]);
}

TEST_F(ForceContextTest, SetProductInfoRefusesAnUnknownTypeOrAnEmptyCodeWithoutLooking)
{
    const std::wstring code = FORCE_SERVER_CODE;
    struct Case {
        const wchar_t* code;
        // Each case is wrong in one respect only: a good code with a type just outside the table
        // on either side, or type 0 with an empty code.
        int type;
    } cases[] = {{code.c_str(), 4}, {code.c_str(), -1}, {L"", 0}};
    for (const Case& c : cases) {
        CForceUninstall context;
        EXPECT_FALSE(context.SetProductInfo(c.code, c.type, TRUE)) << c.type;
        EXPECT_EQ(SERVER_TYPE_NONE, context.m_nServerType);
        EXPECT_TRUE(context.m_strProductCode.empty());
    }
    // The log is not cleared between the cases, so this one check covers all three: a refusal of
    // the arguments leaves no line behind.
    EXPECT_TRUE(AllLogMessages().empty());
}

TEST(ForceUsableFolder, OnlyFoldersIndependentOfTheCurrentDirectoryCount)
{
    // The near misses matter most. "C:" counts but "C:Quillon" does not, as the latter is resolved
    // against the current directory of drive C, and "\Quillon" depends on the current drive. Three
    // leading backslashes leave the server name empty, and a digit is no drive letter.
    struct Case {
        const wchar_t* path;
        bool absolute;
    } cases[] = {
        {L"C:\\Program Files\\Quillon", true}, {L"c:\\x", true},       {L"C:", true},
        {L"\\\\server\\share\\x", true},      {L"", false},           {L"\\Quillon", false},
        {L"Quillon\\Remote", false},          {L"C:Quillon", false},  {L"ZUPAPI.dll", false},
        {L"\\\\\\x", false},                  {L"1:\\x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.absolute, IsUsableFolder(c.path)) << ToUtf8(c.path);
    }
}

TEST_F(ForceContextTest, SetProductInfoNormalizesTheInstallLocationAndRefusesOneThatLeavesItsFolder)
{
    const std::wstring code = FORCE_SERVER_CODE;
    const std::wstring entry = std::wstring(UNINSTALL_KEY) + L"\\" + code;
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, entry, L"DisplayName", L"Quillon Remote Server"));
    // Slashes become backslashes and all trailing ones go, so "C:\Quillon\Remote Server\\" loses
    // both. Dots are never resolved: a part made only of dots is refused, while "Quillon Inc."
    // with its final dot is an ordinary name. A quotation mark is refused because, inside a quoted
    // command line, it would end the quotes early and split the path in two.
    struct Case {
        const wchar_t* registered;
        const wchar_t* location;  // as the context keeps it
        const wchar_t* refusal;   // the line that refuses it; null when it is taken
    } cases[] = {
        {L"C:/Program Files (x86)/Quillon/Remote Server/", L"C:\\Program Files (x86)\\Quillon\\Remote Server", nullptr},
        {L"c:/Quillon", L"c:\\Quillon", nullptr},
        {L"C:\\Quillon\\Remote Server\\\\", L"C:\\Quillon\\Remote Server", nullptr},
        {L"//server/share/Quillon", L"\\\\server\\share\\Quillon", nullptr},
        {L"C:\\Quillon Inc.\\Remote Server", L"C:\\Quillon Inc.\\Remote Server", nullptr},
        {L"C:\\Outside\\VXService.exe\" \"C:\\Outside", L"C:\\Outside\\VXService.exe\" \"C:\\Outside", L"not a usable folder"},
        {L"C:\\Program Files\\Quillon\\..\\..\\Outside", L"C:\\Program Files\\Quillon\\..\\..\\Outside", L"not a usable folder"},
        {L"C:/Program Files/Quillon/../../Outside", L"C:\\Program Files\\Quillon\\..\\..\\Outside", L"not a usable folder"},
        {L"C:\\Quillon\\.\\Remote Server", L"C:\\Quillon\\.\\Remote Server", L"not a usable folder"},
        {L"C:\\Quillon\\...\\Remote Server", L"C:\\Quillon\\...\\Remote Server", L"not a usable folder"},
        {L"C:\\Quillon\\Remote|Server", L"C:\\Quillon\\Remote|Server", L"not a usable folder"},
        {L"C:\\Quillon\\Remote*", L"C:\\Quillon\\Remote*", L"not a usable folder"},
        {L"C:\\Quillon\\D:\\Remote", L"C:\\Quillon\\D:\\Remote", L"not a usable folder"},
        {L"\\\\?\\C:\\Quillon", L"\\\\?\\C:\\Quillon", L"not a usable folder"},
        {L"\\\\.\\C:\\Quillon", L"\\\\.\\C:\\Quillon", L"not a usable folder"},
        {L"Quillon/Remote Server", L"Quillon\\Remote Server", L"not an absolute path"},
    };
    for (const Case& c : cases) {
        ClearLogAndTrace();
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, entry, L"InstallLocation", c.registered));
        CForceUninstall context;
        // The return value is left unchecked: the case is judged by the kept location and the log
        // alone.
        context.SetProductInfo(code, SERVER_TYPE_SERVICE_INSTALL, FALSE);
        // A refused location is still stored in its normalized form, so a filled
        // m_strInstallLocation does not mean that it was accepted.
        EXPECT_EQ(std::wstring(c.location), context.m_strInstallLocation) << ToUtf8(c.registered);
        const auto messages = ForceMessages();
        const bool refusedAtAll =
            std::any_of(messages.begin(), messages.end(), [](const std::wstring& m) {
                // The first 37 characters end with the "n" of "not", which both refusals share, so
                // an accepted location is checked against either wording at once.
                return m.compare(0, 37, L"SetProductInfo - InstallLocation is n") == 0;
            });
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refusedAtAll) << ToUtf8(c.registered);
        } else {
            // The line quotes the normalized location, not the registered text: "C:/Program
            // Files/Quillon/../../Outside" is logged with backslashes.
            const std::wstring line = L"SetProductInfo - InstallLocation is " + std::wstring(c.refusal) + L" (" + c.location + L")";
            EXPECT_NE(-1, FindMessage(messages, line)) << ToUtf8(line);
        }
    }
    RegRemoveTree(HKEY_LOCAL_MACHINE, entry);
}
