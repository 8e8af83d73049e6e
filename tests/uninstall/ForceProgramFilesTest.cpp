// Program files and shortcuts of a product removed by force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <shlobj.h>

#include <vector>

#include "ForceTestHelpers.h"
#include "TestSupport.h"
#include "system/ShellOperations.h"
#include "uninstall/ProgramFiles.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// Serves both as the registered display name and as the stem of the shortcut files, so a test
// finds the product's own shortcut at this name plus ".lnk".
const wchar_t DISPLAY_NAME[] = L"Quillon Remote Server";

// The last argument FALSE asks for the path without creating the folder. The call's result is not
// checked. The buffer starts as zeros, so a call that writes nothing gives an empty string, which
// callers can test for.
std::wstring SpecialFolder(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE);
    return folder;
}

// Makes the parent folders first, because a file cannot be written into a missing folder. A folder
// that could not be made shows up as a failed write. The path must hold a backslash: without one,
// substr would take the whole path as the folder.
bool Touch(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    MakeFolder(path.substr(0, slash));
    return WriteFileBytes(path, "shortcut");
}

// Holds a removal context filled in by hand, so each test calls a single removal step without a
// registered product. Tests change the server type or display name on m_context before the call.
class ForceProgramFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearLogAndTrace();
        // The install folder is only named here, not created. Each test plants the files it needs,
        // which lets one test leave the server folder out.
        m_location = MakeScratchFolder(L"force-files") + L"\\Quillon Remote Server";
        // Type 0 makes RemoveProgramFiles take the "Server" subfolder. Type 1 takes "Server for
        // Business" instead.
        m_context.m_nServerType = 0;
        m_context.m_strInstallLocation = m_location;
        m_context.m_strDisplayName = DISPLAY_NAME;
        m_startMenuFolder = SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Quillon Remote";
        // This folder belongs to the whole machine and not to the scratch folder, so entries left
        // by another test would change whether it becomes empty.
        RemoveTree(m_startMenuFolder);
    }

    std::wstring m_location;
    std::wstring m_startMenuFolder;
    CForceUninstall m_context;
};

}  // namespace

// Files are planted inside the server folder, at its top and two levels down, and beside it. Only
// the ones inside may go.
TEST_F(ForceProgramFilesTest, AServerFolderGoesWholeWithOneShellCall)
{
    const std::wstring server = m_location + L"\\Server";
    ASSERT_TRUE(Touch(server + L"\\VXService.exe"));
    ASSERT_TRUE(Touch(server + L"\\plugin\\deep\\plugin.dll"));
    ASSERT_TRUE(Touch(m_location + L"\\Viewer\\viewer.exe"));
    ASSERT_TRUE(Touch(m_location + L"\\readme.txt"));

    EXPECT_TRUE(m_context.RemoveProgramFiles());

    EXPECT_FALSE(FileExists(server));
    EXPECT_TRUE(FileExists(m_location + L"\\Viewer\\viewer.exe"));
    EXPECT_TRUE(FileExists(m_location + L"\\readme.txt"));
    // The comparison covers the full list, so it also proves that no "DeleteAllFile" message was
    // logged: the folder went as a whole and not entry by entry.
    const std::vector<std::wstring> expected = {L"RemoveProgramFiles - [" + server + L"]",
                                                L"RemoveProgramFiles - DeleteFileEx bRC:1"};
    EXPECT_EQ(expected, ForceMessages());
}

// Both editions' folders exist side by side here, so the test would notice if the server type were
// ignored or if both folders were removed.
TEST_F(ForceProgramFilesTest, TheBusinessRowRemovesItsOwnFolder)
{
    m_context.m_nServerType = 1;
    ASSERT_TRUE(Touch(m_location + L"\\Server for Business\\VXServiceB.exe"));
    ASSERT_TRUE(Touch(m_location + L"\\Server\\VXService.exe"));
    EXPECT_TRUE(m_context.RemoveProgramFiles());
    EXPECT_FALSE(FileExists(m_location + L"\\Server for Business"));
    EXPECT_TRUE(FileExists(m_location + L"\\Server\\VXService.exe"));
}

TEST_F(ForceProgramFilesTest, AMissingServerFolderFails)
{
    // The install folder exists and only its server subfolder is missing, so the failure comes
    // from that subfolder alone.
    ASSERT_TRUE(MakeFolder(m_location));
    EXPECT_FALSE(m_context.RemoveProgramFiles());
    const std::wstring server = m_location + L"\\Server";
    const std::vector<std::wstring> expected = {L"RemoveProgramFiles - [" + server + L"]",
                                                L"..DeleteFileEx.. PathFile Not Exist (" + server + L")",
                                                L"RemoveProgramFiles - DeleteFileEx bRC:0"};
    EXPECT_EQ(expected, ForceMessages());
}

// Follows the fallback: the delete of the whole folder fails on one open file, then the entries
// are deleted singly. The call still reports success although the folder and the busy file remain.
TEST_F(ForceProgramFilesTest, AFileInUseKeepsTheFolderButTheRestGoesOneByOne)
{
    const std::wstring server = m_location + L"\\Server";
    ASSERT_TRUE(Touch(server + L"\\VXService.exe"));
    ASSERT_TRUE(Touch(server + L"\\plugin\\plugin.dll"));
    ASSERT_TRUE(Touch(server + L"\\busy.log"));
    // Share mode 0 denies others any access while the handle is open, including delete, so the
    // removal meets a sharing violation on this file.
    HANDLE busy = ::CreateFileW((server + L"\\busy.log").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, busy);

    // The result is kept and the handle closed before any check.
    const BOOL removed = m_context.RemoveProgramFiles();
    ::CloseHandle(busy);

    EXPECT_TRUE(removed);
    EXPECT_TRUE(FileExists(server + L"\\busy.log"));
    EXPECT_FALSE(FileExists(server + L"\\VXService.exe"));
    EXPECT_FALSE(FileExists(server + L"\\plugin"));
    // Order is left open for the single entries, so they are looked up one by one and only the
    // closing message is tied to its place.
    const auto messages = ForceMessages();
    EXPECT_NE(-1, FindMessage(messages, L"DeleteAllFile - DeleteFileEx (" + server + L"\\VXService.exe)"));
    // The message names the subfolder and not plugin.dll: DeleteAllFile hands a direct subfolder
    // over as one entry.
    EXPECT_NE(-1, FindMessage(messages, L"DeleteAllFile - DeleteFileEx (" + server + L"\\plugin)"));
    // 0x20 is ERROR_SHARING_VIOLATION. The path is the server folder itself, so this is the failed
    // attempt on the whole folder.
    EXPECT_NE(-1, FindMessage(messages, L"..DeleteFileEx.. delete failed (0x20).." + server));
    EXPECT_EQ(L"RemoveProgramFiles - DeleteFileEx bRC:1", messages.back());
}

// A folder that holds a link at any depth must be refused as a whole, while its entries without
// links are still deleted.
TEST_F(ForceProgramFilesTest, ALinkInsideTheServerFolderIsNeverDeletedThrough)
{
    // A user who may write the server folder links a folder of his choice
    // into it, at the top or deeper down; the shell would delete its files.
    const std::wstring server = m_location + L"\\Server";
    const std::wstring victim = MakeScratchFolder(L"force-files-victim");
    ASSERT_TRUE(WriteFileBytes(victim + L"\\control.txt", "not the product's"));
    ASSERT_TRUE(Touch(server + L"\\VXService.exe"));
    ASSERT_TRUE(MakeFolder(server + L"\\plugin\\deep"));
    ASSERT_TRUE(LinkToPrefixPath(server + L"\\data", victim));
    // The second link sits two levels below the top, so a check of the server folder's direct
    // entries alone would miss it.
    ASSERT_TRUE(LinkToPrefixPath(server + L"\\plugin\\deep\\more", victim));

    // The return value is left unchecked, as this test is about what survives and what is logged.
    m_context.RemoveProgramFiles();
    // The links are taken out before the checks. The second is tried only if the first was
    // removed, and either failure shows in the expectation below.
    const bool unlinked = RemoveHostLink(server + L"\\data") && RemoveHostLink(server + L"\\plugin\\deep\\more");

    EXPECT_TRUE(unlinked);
    EXPECT_EQ("not the product's", ReadFileBytes(victim + L"\\control.txt"));
    EXPECT_FALSE(FileExists(server + L"\\VXService.exe")) << "the rest of the folder goes";
    const auto messages = ForceMessages();
    // The whole folder is refused first, and the message names the link at the top, "data".
    EXPECT_NE(-1, FindMessage(messages, L"..DeleteFileEx.. " + server + L" is or holds a link (" + server +
                                            L"\\data), not deleted"));
    // In the pass over single entries "plugin" is refused too, since the link lies deeper inside
    // it. The message gives both the refused folder and the link's full path.
    EXPECT_NE(-1, FindMessage(messages, L"..DeleteFileEx.. " + server + L"\\plugin is or holds a link (" + server +
                                            L"\\plugin\\deep\\more), not deleted"));
}

// The second argument says whether a folder with content may go. The same folder is tried both
// ways, so the flag is the only difference.
TEST_F(ForceProgramFilesTest, DeleteFileExRefusesAFolderThatIsNotEmptyUnlessAllowed)
{
    const std::wstring folder = m_location + L"\\Full";
    ASSERT_TRUE(Touch(folder + L"\\file.txt"));
    EXPECT_FALSE(DeleteFileEx(folder, FALSE));
    EXPECT_TRUE(FileExists(folder + L"\\file.txt"));
    // Compared before the second call, so the list holds just the refusal.
    EXPECT_EQ(std::vector<std::wstring>{L"..DeleteFileEx.. Directory is not empty (" + folder + L")"},
              ForceMessages());
    EXPECT_TRUE(DeleteFileEx(folder, TRUE));
    EXPECT_FALSE(FileExists(folder));
}

// The product's shortcut goes in both cases. The folder around it goes only if nothing else is in
// it.
TEST_F(ForceProgramFilesTest, TheStartMenuFolderGoesOnlyWhenItBecomesEmpty)
{
    struct Case {
        bool otherEntry;
        bool folderRemains;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        // Without clearing the log here, a refusal logged by one case could be found by the next.
        ClearLogAndTrace();
        RemoveTree(m_startMenuFolder);
        const std::wstring own = m_startMenuFolder + L"\\" + DISPLAY_NAME + L".lnk";
        ASSERT_TRUE(Touch(own));
        if (c.otherEntry) {
            ASSERT_TRUE(Touch(m_startMenuFolder + L"\\Quillon Remote Viewer.lnk"));
        }
        EXPECT_TRUE(m_context.RemoveShortcut());
        EXPECT_FALSE(FileExists(own)) << c.otherEntry;
        EXPECT_EQ(c.folderRemains, FileExists(m_startMenuFolder)) << c.otherEntry;
        // The folder is expected to stay because DeleteFileEx refuses it as not empty, so the
        // refusal must be logged exactly when the other entry exists.
        const bool refusedAsNotEmpty =
            FindMessage(ForceMessages(), L"..DeleteFileEx.. Directory is not empty (" + m_startMenuFolder + L")") != -1;
        EXPECT_EQ(c.otherEntry, refusedAsNotEmpty);
    }
    RemoveTree(m_startMenuFolder);
}

// Which shortcut goes depends on the desktop: the product's own is taken from the common desktop,
// the Canvas and Podium ones from the user's. The same names on the opposite desktop must stay.
TEST_F(ForceProgramFilesTest, DesktopsLoseTheRightShortcuts)
{
    const std::wstring commonDesktop = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    const std::wstring userDesktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    // An empty folder would turn the paths below into paths from the drive's root, so the test
    // stops here instead.
    ASSERT_FALSE(commonDesktop.empty());
    ASSERT_FALSE(userDesktop.empty());
    const std::wstring commonOwn = commonDesktop + L"\\" + DISPLAY_NAME + L".lnk";
    const std::wstring userOwn = userDesktop + L"\\" + DISPLAY_NAME + L".lnk";
    const std::wstring canvas = userDesktop + L"\\Quillon Canvas.lnk";
    const std::wstring podium = userDesktop + L"\\Quillon Podium.lnk";
    const std::wstring commonCanvas = commonDesktop + L"\\Quillon Canvas.lnk";
    for (const auto& path : {commonOwn, userOwn, canvas, podium, commonCanvas}) {
        ASSERT_TRUE(Touch(path));
    }

    EXPECT_TRUE(m_context.RemoveShortcut());

    EXPECT_FALSE(FileExists(commonOwn));
    EXPECT_TRUE(FileExists(userOwn));
    EXPECT_FALSE(FileExists(canvas));
    EXPECT_FALSE(FileExists(podium));
    EXPECT_TRUE(FileExists(commonCanvas));
    const auto messages = ForceMessages();
    for (const auto& path : {commonOwn, canvas, podium}) {
        EXPECT_NE(-1, FindMessage(messages, L"..RemoveShortcut.. shortcut removed!! (" + path + L")")) << ToUtf8(path);
    }
    // The two survivors lie on real desktops outside any scratch folder, so the test deletes them
    // itself.
    for (const auto& path : {userOwn, commonCanvas}) {
        ::DeleteFileW(path.c_str());
    }
}

namespace {

// What the shell was asked, recorded by the replacements below, which then
// pass the call on so that the files really go.
struct ShellCall {
    UINT function;
    std::vector<std::wstring> from;  // the source list, up to its double null
    // Only whether pTo was set is kept, which is enough to tell that a delete was given no
    // destination.
    bool hasTarget;
    HWND owner;
    FILEOP_FLAGS flags;
};
// Global because the replacement is a plain function with no object to store into. SetUp empties
// it before each test.
std::vector<ShellCall> g_fileOperations;

// The item pointers are stored as passed and compared with null only. They must not be read later,
// since the caller's data may be gone by then.
struct NotifyCall {
    LONG eventId;
    UINT flags;
    LPCVOID item1;
    LPCVOID item2;
};
std::vector<NotifyCall> g_notifications;

// Copies the request before passing it on, so the record shows what the caller asked for, whatever
// happens during the operation.
int RecordFileOperation(SHFILEOPSTRUCTW& operation)
{
    ShellCall call = {operation.wFunc, {}, operation.pTo != nullptr, operation.hwnd, operation.fFlags};
    // pFrom is a row of null-terminated strings closed by an extra null. For "C:\a", null, "C:\b",
    // null, null the step of length plus one lands on "C:\b" and then on the closing null, giving
    // two entries. A null pFrom gives none.
    for (const wchar_t* entry = operation.pFrom; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
        call.from.push_back(entry);
    }
    g_fileOperations.push_back(call);
    return SystemShellFileOperation(operation);
}

// Only records: the notification is not handed on to the shell.
void RecordChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2)
{
    g_notifications.push_back({eventId, flags, item1, item2});
}

// Adds the two recorders to the base fixture, so its tests can check the arguments given to the
// shell as well as the files left behind.
class ForceShellCallTest : public ForceProgramFilesTest {
protected:
    void SetUp() override
    {
        ForceProgramFilesTest::SetUp();
        g_fileOperations.clear();
        g_notifications.clear();
        ReplaceShellFileOperation(RecordFileOperation);
        ReplaceShellChangeNotify(RecordChangeNotify);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion, so the recorders do not stay in place for
        // later tests of the same process.
        ReplaceShellFileOperation(nullptr);
        ReplaceShellChangeNotify(nullptr);
    }
};

}  // namespace

// Wine never shows the shell's dialogs, whatever the flags: only the flags
// passed tell whether Windows would stop at an error dialog nobody can see.
TEST_F(ForceShellCallTest, TheShellDeletesForGoodWithoutAnyDialog)
{
    const std::wstring server = m_location + L"\\Server";
    ASSERT_TRUE(Touch(server + L"\\VXService.exe"));

    EXPECT_TRUE(m_context.RemoveProgramFiles());

    // An assertion that stops the test, because the next line reads element 0.
    ASSERT_EQ(1u, g_fileOperations.size());
    const ShellCall& call = g_fileOperations[0];
    EXPECT_EQ(static_cast<UINT>(FO_DELETE), call.function);
    // Exactly one entry: the folder is passed as a whole, and the list ends right after it.
    EXPECT_EQ(std::vector<std::wstring>{server}, call.from);
    EXPECT_FALSE(call.hasTarget);
    EXPECT_EQ(nullptr, call.owner);
    // Compared for equality, so an extra flag fails as well. FOF_ALLOWUNDO, for example, would
    // send the files to the recycle bin instead of deleting them for good.
    EXPECT_EQ(FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI, call.flags) << std::hex << call.flags;
    EXPECT_FALSE(FileExists(server));
}

// The second name holds a backslash and so is no file name: no path is built, the shortcut stays
// and the shell is not notified. RemoveShortcut returns success in both cases.
TEST_F(ForceShellCallTest, ShortcutsTellTheShellOnlyWhenAShortcutPathWasBuilt)
{
    const std::wstring own = m_startMenuFolder + L"\\" + DISPLAY_NAME + L".lnk";
    struct Case {
        const wchar_t* displayName;
        bool notified;
    } cases[] = {{DISPLAY_NAME, true}, {L"Quillon\\Remote Server", false}};
    for (const Case& c : cases) {
        g_notifications.clear();
        ASSERT_TRUE(Touch(own));
        m_context.m_strDisplayName = c.displayName;
        EXPECT_TRUE(m_context.RemoveShortcut());
        // Stops the test on a wrong count, since element 0 is read below when a notification is
        // expected.
        ASSERT_EQ(c.notified ? 1u : 0u, g_notifications.size()) << ToUtf8(c.displayName);
        EXPECT_EQ(c.notified, !FileExists(own)) << ToUtf8(c.displayName);
        if (c.notified) {
            // SHCNE_ASSOCCHANGED names no particular item, so it goes with SHCNF_IDLIST and two
            // null items.
            EXPECT_EQ(static_cast<LONG>(SHCNE_ASSOCCHANGED), g_notifications[0].eventId);
            EXPECT_EQ(static_cast<UINT>(SHCNF_IDLIST), g_notifications[0].flags);
            EXPECT_EQ(nullptr, g_notifications[0].item1);
            EXPECT_EQ(nullptr, g_notifications[0].item2);
        }
    }
    RemoveTree(m_startMenuFolder);
}

// Each name would lead to another file, or to none, if it were simply joined to a shortcut folder.
// Each must be refused with a message, leaving the planted file and the product's shortcut in
// place.
TEST_F(ForceProgramFilesTest, ADisplayNameThatIsNoFileNameDeletesNoShortcut)
{
    // Shortcut folders lie six levels below the drive's root at most.
    const std::wstring outside = MakeScratchFolder(L"force-outside");
    // Climbing with ".." stays on the same drive, so the planted file must be on the drive the
    // shortcut folders are expected on.
    ASSERT_EQ(L'C', outside[0]);
    // Ten steps up are more than the depth of six needs. The surplus does no harm, as ".." at the
    // root stays at the root.
    const std::wstring up = L"..\\..\\..\\..\\..\\..\\..\\..\\..\\..";
    // Drops the three characters "C:\", leaving the part to append after the climb.
    const std::wstring outsideBelowRoot = outside.substr(3);
    // Ends in ".lnk" while the names below stop at "victim", because the extension is added to the
    // display name.
    const std::wstring victim = outside + L"\\victim.lnk";
    // The same climb with forward slashes, which Windows also accepts as separators. A check for
    // backslashes alone would let it through.
    std::wstring upSlashed = up + L"\\" + outsideBelowRoot + L"\\victim";
    for (wchar_t& c : upSlashed) {
        c = c == L'\\' ? L'/' : c;
    }
    const std::wstring names[] = {
        up + L"\\" + outsideBelowRoot + L"\\victim",
        upSlashed,
        outside + L"\\victim",
        L"..",
        L"Quillon \"Remote\"",
        L"Quillon*",
    };
    for (const std::wstring& name : names) {
        ClearLogAndTrace();
        ASSERT_TRUE(Touch(victim));
        ASSERT_TRUE(Touch(m_startMenuFolder + L"\\" + DISPLAY_NAME + L".lnk"));
        m_context.m_strDisplayName = name;

        // A refused name is not a failure of the step: it still returns success.
        EXPECT_TRUE(m_context.RemoveShortcut()) << ToUtf8(name);

        EXPECT_TRUE(FileExists(victim)) << ToUtf8(name);
        EXPECT_TRUE(FileExists(outside)) << ToUtf8(name);
        EXPECT_TRUE(FileExists(m_startMenuFolder + L"\\" + DISPLAY_NAME + L".lnk")) << ToUtf8(name);
        EXPECT_NE(-1, FindMessage(ForceMessages(), L"..GetShortcutPath.. display name is not a file name (" + name + L")"))
            << ToUtf8(name);
    }
    RemoveTree(m_startMenuFolder);
}

TEST_F(ForceProgramFilesTest, SiblingShortcutsAreTakenFromTheDesktopEvenWhenTheDisplayNameNamesAFolderOfIt)
{
    // The desktop's own folder name as display name: only the file name may
    // become the sibling's.
    const std::wstring userDesktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    // Takes the last path part, for example "Desktop", as display name. The product's shortcut
    // path then holds that text twice, as in "Desktop\Desktop.lnk".
    const std::wstring desktopName = userDesktop.substr(userDesktop.rfind(L'\\') + 1);
    const std::wstring profile = userDesktop.substr(0, userDesktop.rfind(L'\\'));
    // Where the sibling's path would lead if the name were replaced throughout: both "Desktop"
    // parts would become "Quillon Canvas". A file is planted there to show it is not touched.
    const std::wstring elsewhere = profile + L"\\Quillon Canvas\\Quillon Canvas.lnk";
    const std::wstring canvas = userDesktop + L"\\Quillon Canvas.lnk";
    ASSERT_TRUE(Touch(elsewhere));
    ASSERT_TRUE(Touch(canvas));
    m_context.m_strDisplayName = desktopName;

    EXPECT_TRUE(m_context.RemoveShortcut());

    EXPECT_FALSE(FileExists(canvas));
    EXPECT_TRUE(FileExists(elsewhere));
    RemoveTree(profile + L"\\Quillon Canvas");
}

// A server folder on a share: Wine maps "\\<server>\<share>" to the folder
// "dosdevices/unc/<server>/<share>" of the prefix.
TEST_F(ForceProgramFilesTest, DeleteAllFileOnAUncPathKeepsItsLeadingDoubleBackslash)
{
    const char* hostPrefix = std::getenv("OLDSCAN_HOST_PREFIX");
    ASSERT_NE(nullptr, hostPrefix) << "the harness names the prefix";
    // Z: is Wine's usual drive for the host's root folder, so the share's folder can be reached
    // without the UNC path that is being tested.
    std::wstring share = L"Z:" + ToWide(hostPrefix) + L"/dosdevices/unc/fileserver/apps";
    std::replace(share.begin(), share.end(), L'/', L'\\');
    // Only ERROR_SUCCESS passes, so the share's folder must not exist before the test.
    ASSERT_EQ(ERROR_SUCCESS, ::SHCreateDirectoryExW(nullptr, share.c_str(), nullptr));
    const std::wstring folder = L"\\\\fileserver\\apps\\Quillon\\Server";
    ASSERT_TRUE(Touch(folder + L"\\VXService.exe"));
    ASSERT_TRUE(Touch(folder + L"\\plugin\\plugin.dll"));

    EXPECT_TRUE(DeleteAllFile(folder));

    const auto messages = ForceMessages();
    // The lookup compares whole messages, so a path that had lost one of its two leading
    // backslashes would not be found.
    EXPECT_NE(-1, FindMessage(messages, L"DeleteAllFile - DeleteFileEx (" + folder + L"\\VXService.exe)"));
    EXPECT_FALSE(FileExists(folder + L"\\VXService.exe"));
    EXPECT_FALSE(FileExists(folder + L"\\plugin"));
    // DeleteAllFile empties the folder but keeps the folder itself. Looking through Z: also
    // confirms that the UNC path led to this place.
    EXPECT_TRUE(FileExists(share + L"\\Quillon\\Server"));
}

TEST_F(ForceProgramFilesTest, DeleteAllFileCleansThePathButKeepsTheLeadingDoubleBackslash)
{
    const std::wstring folder = m_location + L"\\Server";
    ASSERT_TRUE(Touch(folder + L"\\VXService.exe"));
    ASSERT_TRUE(Touch(folder + L"\\plugin\\plugin.dll"));
    // The same folder as a device path, with doubled and trailing backslashes.
    std::wstring messy = L"\\\\?\\" + folder + L"\\\\";
    // Doubles the backslash before the last folder. The search cannot stop at the install folder
    // "Quillon Remote Server", where a space and not a backslash stands before "Server".
    messy.insert(messy.find(L"\\Server"), L"\\");

    EXPECT_TRUE(DeleteAllFile(messy));

    const auto messages = ForceMessages();
    // The messages are expected to carry the path as it was passed in, extra backslashes included,
    // followed by the entry's name.
    EXPECT_NE(-1, FindMessage(messages, L"DeleteAllFile - DeleteFileEx (" + messy + L"\\VXService.exe)"));
    EXPECT_NE(-1, FindMessage(messages, L"DeleteAllFile - DeleteFileEx (" + messy + L"\\plugin)"));
}
