// Program files and shortcuts of a product removed by force.
#include <gtest/gtest.h>

#include <shlobj.h>

#include "ForceTestHelpers.h"
#include "TestSupport.h"
#include "uninstall/ProgramFiles.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

const wchar_t DISPLAY_NAME[] = L"Quillon Remote Server";

std::wstring SpecialFolder(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE);
    return folder;
}

bool Touch(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    MakeFolder(path.substr(0, slash));
    return WriteFileBytes(path, "shortcut");
}

class ForceProgramFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearLogAndTrace();
        m_location = MakeScratchFolder(L"force-files") + L"\\Quillon Remote Server";
        m_context.m_nServerType = 0;
        m_context.m_strInstallLocation = m_location;
        m_context.m_strDisplayName = DISPLAY_NAME;
        m_startMenuFolder = SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Quillon Remote";
        RemoveTree(m_startMenuFolder);
    }

    std::wstring m_location;
    std::wstring m_startMenuFolder;
    CForceUninstall m_context;
};

}  // namespace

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
    const std::vector<std::wstring> expected = {L"RemoveProgramFiles - [" + server + L"]",
                                                L"RemoveProgramFiles - DeleteFileEx bRC:1"};
    EXPECT_EQ(expected, ForceMessages());
}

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
    ASSERT_TRUE(MakeFolder(m_location));
    EXPECT_FALSE(m_context.RemoveProgramFiles());
    const std::wstring server = m_location + L"\\Server";
    const std::vector<std::wstring> expected = {L"RemoveProgramFiles - [" + server + L"]",
                                                L"..DeleteFileEx.. PathFile Not Exist (" + server + L")",
                                                L"RemoveProgramFiles - DeleteFileEx bRC:0"};
    EXPECT_EQ(expected, ForceMessages());
}

TEST_F(ForceProgramFilesTest, AFileInUseKeepsTheFolderButTheRestGoesOneByOne)
{
    const std::wstring server = m_location + L"\\Server";
    ASSERT_TRUE(Touch(server + L"\\VXService.exe"));
    ASSERT_TRUE(Touch(server + L"\\plugin\\plugin.dll"));
    ASSERT_TRUE(Touch(server + L"\\busy.log"));
    HANDLE busy = ::CreateFileW((server + L"\\busy.log").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, busy);

    const BOOL removed = m_context.RemoveProgramFiles();
    ::CloseHandle(busy);

    EXPECT_TRUE(removed);
    EXPECT_TRUE(FileExists(server + L"\\busy.log"));
    EXPECT_FALSE(FileExists(server + L"\\VXService.exe"));
    EXPECT_FALSE(FileExists(server + L"\\plugin"));
    const auto messages = ForceMessages();
    EXPECT_NE(-1, FindMessage(messages, L"DeleteAllFile - DeleteFileEx (" + server + L"\\VXService.exe)"));
    EXPECT_NE(-1, FindMessage(messages, L"DeleteAllFile - DeleteFileEx (" + server + L"\\plugin)"));
    EXPECT_EQ(L"RemoveProgramFiles - DeleteFileEx bRC:1", messages.back());
}

TEST_F(ForceProgramFilesTest, DeleteFileExRefusesAFolderThatIsNotEmptyUnlessAllowed)
{
    const std::wstring folder = m_location + L"\\Full";
    ASSERT_TRUE(Touch(folder + L"\\file.txt"));
    EXPECT_FALSE(DeleteFileEx(folder, FALSE));
    EXPECT_TRUE(FileExists(folder + L"\\file.txt"));
    EXPECT_EQ(std::vector<std::wstring>{L"..DeleteFileEx.. Directory is not empty (" + folder + L")"},
              ForceMessages());
    EXPECT_TRUE(DeleteFileEx(folder, TRUE));
    EXPECT_FALSE(FileExists(folder));
}

TEST_F(ForceProgramFilesTest, TheStartMenuFolderGoesOnlyWhenItBecomesEmpty)
{
    struct Case {
        bool otherEntry;
        bool folderRemains;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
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
        const bool refusedAsNotEmpty =
            FindMessage(ForceMessages(), L"..DeleteFileEx.. Directory is not empty (" + m_startMenuFolder + L")") != -1;
        EXPECT_EQ(c.otherEntry, refusedAsNotEmpty);
    }
    RemoveTree(m_startMenuFolder);
}

TEST_F(ForceProgramFilesTest, DesktopsLoseTheRightShortcuts)
{
    const std::wstring commonDesktop = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    const std::wstring userDesktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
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
    for (const auto& path : {userOwn, commonCanvas}) {
        ::DeleteFileW(path.c_str());
    }
}
