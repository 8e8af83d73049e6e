// The forced removal run by the release Oldscan.exe, as the local system
// account with a user at the console: registered folders and display names
// that would lead out of the product's folders. Each case plants programs and
// files where such data would lead and checks that none of them is run or
// deleted.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ForceTestHelpers.h"
#include "Scenario.h"
#include "TestSupport.h"
#include "UninstallFixture.h"
#include "test/PackageCodes.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

const wchar_t OUTSIDE[] = L"C:\\ForceOutside";

std::wstring Slashed(std::wstring path)
{
    for (wchar_t& c : path) {
        c = c == L'\\' ? L'/' : c;
    }
    return path;
}

class ForceScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_package = MakeScratchFolder(L"Quillon Package");
        ASSERT_TRUE(::CopyFileW(BinPath(L"streamer30.msi").c_str(), (m_package + L"\\setup.msi").c_str(), FALSE));
        ASSERT_TRUE(WriteTextFile(m_package + L"\\setup.ini", StreamerSetupIni(PACKAGE_STREAMER30)));
        ASSERT_TRUE(WriteFileBytes(m_package + L"\\uninst.iss", ResponseFileFor(ToUtf8(PACKAGE_STREAMER30.productCode))));
        wchar_t programFiles[MAX_PATH] = {};
        ASSERT_GT(::ExpandEnvironmentStringsW(L"%ProgramFiles%", programFiles, MAX_PATH), 0u);
        m_programFiles = programFiles;
        m_location = m_programFiles + L"\\Quillon Inc\\Quillon Streamer";
        ASSERT_NO_FATAL_FAILURE(InstallEdition());
    }

    // The edition 2.0 installed by the Windows Installer with an InstallShield
    // entry beside its own: the run removes it by force.
    void InstallEdition()
    {
        const std::wstring code = PACKAGE_STREAMER20.productCode;
        const std::wstring earlier = L"\"" + BinPath(L"streamer20.msi") + L"\"";
        ASSERT_EQ(0u, RunAndWait(L"msiexec /i " + earlier + L" ARPINSTALLLOCATION=\"" + m_location + L"\\\" /qn"));
        ASSERT_TRUE(CopyBinFile(L"VXService.exe", m_location + L"\\Server\\VXService.exe"));
        const std::wstring server = L"Software\\Quillon Inc.\\Quillon Remote Server";
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, server, L"ZUP_NAME", PACKAGE_STREAMER20.zupName));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, server, L"ZUP_PRODUCT", PACKAGE_STREAMER20.zupProduct));
        ASSERT_FALSE(RegisterInstallShieldEntry(code, TempFolder() + L"\\edition-uninstaller.txt").empty());
    }

    void Run()
    {
        ::DeleteFileW(OldscanLogPath().c_str());
        ClearLogAndTrace();
        ASSERT_EQ(0u, RunOldscanIn(m_package, L"-S", RUN_LIMIT_MS));
    }

    std::vector<std::wstring> Log() const { return ReadLogMessages(OldscanLogPath()); }
    bool Logged(const std::wstring& message) const { return FindLogMessage(Log(), message) >= 0; }

    void ExpectForcedRemovalRan() const
    {
        EXPECT_TRUE(Logged(L"[ForceUinst] ForceUninstall - VXS:0 GUID:" + std::wstring(PACKAGE_STREAMER20.productCode)));
    }

    std::wstring m_package;
    std::wstring m_programFiles;
    std::wstring m_location;
};

}  // namespace

TEST_F(ForceScenario, InstallLocationsWithQuotesOrPathPartsRunAndDeleteNothing)
{
    // Where each location would lead: a planted service beside a control file.
    const std::wstring outsideServer = std::wstring(OUTSIDE) + L"\\Server";
    ASSERT_TRUE(CopyBinFile(L"VXService.exe", std::wstring(OUTSIDE) + L"\\VXService.exe"));
    ASSERT_TRUE(CopyBinFile(L"VXService.exe", outsideServer + L"\\VXService.exe"));
    ASSERT_TRUE(WriteFileBytes(outsideServer + L"\\control.txt", "kept"));
    const std::wstring climb = m_programFiles + L"\\Quillon Inc\\..\\..\\ForceOutside";
    struct Case {
        std::wstring registered;
        std::wstring shown;  // the normalized location in the refusal
    } cases[] = {
        // "<OUTSIDE>\VXService.exe" would be the program, the rest its arguments.
        {std::wstring(OUTSIDE) + L"\\VXService.exe\" \"" + OUTSIDE,
         std::wstring(OUTSIDE) + L"\\VXService.exe\" \"" + OUTSIDE},
        {climb + L"\\", climb},
        {Slashed(climb), climb},
    };
    const std::wstring entry = MsiEntryKey(PACKAGE_STREAMER20.productCode);
    for (const Case& c : cases) {
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, entry, L"InstallLocation", c.registered));

        ASSERT_NO_FATAL_FAILURE(Run());

        const std::string what = ToUtf8(c.registered);
        ExpectForcedRemovalRan();
        EXPECT_TRUE(Logged(L"[ForceUinst] SetProductInfo - InstallLocation is not a usable folder (" + c.shown + L")"))
            << what;
        EXPECT_TRUE(Logged(L"[ForceUinst] ForceUninstall - SetProductInfo failed")) << what;
        EXPECT_TRUE(TraceLines().empty()) << what << ": a program was run";
        EXPECT_TRUE(FileExists(std::wstring(OUTSIDE) + L"\\VXService.exe")) << what;
        EXPECT_TRUE(FileExists(outsideServer + L"\\control.txt")) << what;
        EXPECT_TRUE(FileExists(m_location + L"\\Server\\VXService.exe")) << what;
        EXPECT_TRUE(RegKeyExists64(std::wstring(INSTALLER_PRODUCTS_KEY) + L"\\" +
                                   PackGuid(PACKAGE_STREAMER20.productCode)))
            << what;
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY)) << what << ": installed over the edition";
    }
    RemoveTree(OUTSIDE);
}

TEST_F(ForceScenario, ADisplayNameAndAnUpdaterPathThatLeaveTheirFoldersTouchNothingOutside)
{
    // A display name that climbs out of the start menu, and an updater folder
    // that climbs to a planted updater; both lead to C:\ForceOutside.
    const std::wstring climbName = L"..\\..\\..\\..\\..\\..\\..\\..\\ForceOutside\\Shortcuts\\victim";
    const std::wstring victim = std::wstring(OUTSIDE) + L"\\Shortcuts\\victim.lnk";
    ASSERT_TRUE(MakeFolder(std::wstring(OUTSIDE) + L"\\Shortcuts"));
    ASSERT_TRUE(WriteFileBytes(std::wstring(OUTSIDE) + L"\\control.txt", "kept"));
    ASSERT_TRUE(WriteFileBytes(victim, "shortcut"));
    const std::wstring updater = std::wstring(OUTSIDE) + L"\\Updater";
    ASSERT_TRUE(InstallUpdater(updater));
    const std::wstring climbUpdater = m_programFiles + L"\\Quillon Inc\\..\\..\\ForceOutside\\Updater";
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, UPDATER_KEY, L"InstallPath", climbUpdater));
    const std::wstring code = PACKAGE_STREAMER20.productCode;
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, MsiEntryKey(code), L"DisplayName", climbName));
    // The Installer's product name as well, so that a search by name finds it.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, std::wstring(INSTALLER_PRODUCTS_KEY) + L"\\" + PackGuid(code),
                             L"ProductName", climbName, KEY_WOW64_64KEY));

    ASSERT_NO_FATAL_FAILURE(Run());

    ExpectForcedRemovalRan();
    EXPECT_TRUE(Logged(L"[ForceUinst] ..ZUP install path is not a usable folder (" + climbUpdater + L")"));
    EXPECT_TRUE(Logged(L"[ForceUinst] ..GetShortcutPath.. display name is not a file name (" + climbName + L")"));
    EXPECT_TRUE(Logged(L"[ForceUinst] ForceUninstall - RemoveShortcut..."));
    EXPECT_TRUE(TraceOf(L"ZUPAPI").empty()) << "the planted updater library was called";
    EXPECT_TRUE(TraceOf(L"uninst.exe").empty()) << "the planted updater uninstaller was run";
    EXPECT_TRUE(FileExists(victim));
    EXPECT_TRUE(FileExists(std::wstring(OUTSIDE) + L"\\control.txt"));
    // The product itself is removed and the package installed.
    EXPECT_FALSE(FileExists(m_location + L"\\Server\\VXService.exe"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(code)));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY));
    RemoveTree(OUTSIDE);
}
