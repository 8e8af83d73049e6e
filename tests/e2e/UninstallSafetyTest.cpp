// The release Oldscan.exe run from a package folder that holds look-alikes
// of the programs it starts, and over uninstallers that leave their entry in
// a state the program may not take for gone. A fresh prefix per case.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "Scenario.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "UninstallFixture.h"
#include "test/PackageCodes.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

class UninstallSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RefuseConsoleUserToken());
        m_package = MakeScratchFolder(L"Quillon Package");
        ASSERT_TRUE(::CopyFileW(BinPath(L"streamer30.msi").c_str(), InPackage(L"setup.msi").c_str(), FALSE));
        ASSERT_TRUE(WriteTextFile(InPackage(L"setup.ini"), StreamerSetupIni(PACKAGE_STREAMER30)));
        ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), ResponseFileFor(ToUtf8(PACKAGE_STREAMER30.productCode))));
        m_trace = TempFolder() + L"\\edition-uninstaller.txt";
        ::DeleteFileW(m_trace.c_str());
    }

    std::wstring InPackage(const wchar_t* name) const { return m_package + L"\\" + name; }

    // An InstallShield edition with the package's upgrade code (a major upgrade).
    void InstallEdition(const std::wstring& switches)
    {
        ASSERT_TRUE(PutEditionIdentity(STREAMER_PRODUCT_KEY, EDITION_CODE, PACKAGE_STREAMER30.upgradeCode, PACKAGE_STREAMER30.zupName,
                                       PACKAGE_STREAMER30.zupProduct, L"2.0.0.0"));
        m_registered = RegisterInstallShieldEntry(EDITION_CODE, m_trace, switches);
        ASSERT_FALSE(m_registered.empty());
    }

    void RunSilently() { ASSERT_EQ(0u, RunOldscanIn(m_package, L"-S", RUN_LIMIT_MS)); }

    bool Logged(const std::wstring& message) const { return LogHasMessage(OldscanLogPath(), message); }

    void ExpectNotInstalled() const
    {
        EXPECT_TRUE(Logged(L"DoMajorUpgrade uninstall failed, one product uninstall failed."));
        EXPECT_FALSE(Logged(L"Install finished"));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY)) << "installed over a product still there";
    }

    std::wstring m_package;
    std::wstring m_trace;
    std::wstring m_registered;
};

}  // namespace

TEST_F(UninstallSafety, RegisteredMsiexecRunsFromTheSystemFolderNotBesideTheProgram)
{
    // Windows Installer registers "MsiExec.exe /X{code}"; CreateProcessW's own
    // search would take a MsiExec.exe from the program's folder first.
    const std::wstring earlier = L"\"" + BinPath(L"streamer20.msi") + L"\"";
    ASSERT_EQ(0u, RunAndWait(L"msiexec /i " + earlier + L" /qn"));
    ASSERT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, PackageTraceKey(PACKAGE_STREAMER20)));
    ASSERT_TRUE(::CopyFileW(BinPath(L"Probe.exe").c_str(), InPackage(L"MsiExec.exe").c_str(), FALSE));
    ASSERT_EQ(0u, ProbeRecords().size());

    RunSilently();

    EXPECT_TRUE(Logged(L"READ msi UninstallString:MsiExec.exe /X" + std::wstring(PACKAGE_STREAMER20.productCode)));
    EXPECT_EQ(0u, ProbeRecords().size()) << "the look-alike beside the program ran";
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, PackageTraceKey(PACKAGE_STREAMER20)))
        << "the system's msiexec did not remove the earlier package";
    EXPECT_TRUE(Logged(L"Check uninstall path:" + MsiEntryKey(PACKAGE_STREAMER20.productCode) + L" exist:0"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY));
}

TEST_F(UninstallSafety, UninstallerFoundOnlyBesideTheProgramIsNotStarted)
{
    // Registered by its bare name, the uninstaller exists only in the
    // package folder: no system folder has it.
    InstallEdition(std::wstring());
    const std::wstring bare = L"IsUninstaller.exe" + m_registered.substr(m_registered.find(L"\" ") + 1);
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE), L"UninstallString", bare));
    ASSERT_TRUE(::CopyFileW(BinPath(L"IsUninstaller.exe").c_str(), InPackage(L"IsUninstaller.exe").c_str(), FALSE));

    RunSilently();

    EXPECT_FALSE(CUninstallerTrace(m_trace).Exists()) << "the program beside Oldscan.exe ran";
    EXPECT_TRUE(Logged(L"Uninstall program not in the system folders:IsUninstaller.exe"));
    EXPECT_TRUE(Logged(L"RunUnInstall fail"));
    EXPECT_TRUE(Logged(L"Check uninstall path:" + InstallShieldEntryKey(EDITION_CODE) + L" exist:1"));
    ExpectNotInstalled();
}

TEST_F(UninstallSafety, EntryLeftReadableOnlyStopsTheUpgrade)
{
    // The uninstaller leaves its entry readable by everyone and writable by
    // nobody: a check that asks for full access would find it gone.
    InstallEdition(L"/lock");

    RunSilently();

    const CUninstallerTrace seen(m_trace);
    ASSERT_EQ("1", seen.Get("entry-locked"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE)));
    EXPECT_TRUE(Logged(L"Check uninstall path:" + InstallShieldEntryKey(EDITION_CODE) + L" exist:1"));
    EXPECT_FALSE(Logged(L"RunUnInstall success"));
    ExpectNotInstalled();
}

namespace {

// A file only the administrators may read, watched through a second name
// (Wine moves and deletes the target of a link).
struct WatchedVictim {
    std::wstring path;
    std::wstring watch;
};

WatchedVictim MakeWatchedVictim(const std::wstring& name, const std::string& bytes)
{
    const std::wstring folder = MakeScratchFolder(L"victims");
    WatchedVictim victim = {folder + L"\\" + name, folder + L"\\" + name + L".watch"};
    EXPECT_TRUE(WriteFileBytes(victim.path, bytes));
    EXPECT_TRUE(::CreateHardLinkW(victim.watch.c_str(), victim.path.c_str(), nullptr));
    return victim;
}

bool LoggedStarting(const std::wstring& start)
{
    for (const auto& message : ReadLogMessages(OldscanLogPath())) {
        if (message.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

const std::string SECRET = "[InstallShield Silent]\r\nsecret of the administrators\r\n";

}  // namespace

TEST_F(UninstallSafety, AResponseFileThatIsALinkIsNeitherMovedNorReadNorWritten)
{
    const WatchedVictim secret = MakeWatchedVictim(L"admin-only.iss", SECRET);
    ASSERT_TRUE(::DeleteFileW(InPackage(L"uninst.iss").c_str()));
    ASSERT_TRUE(LinkToPrefixPath(InPackage(L"uninst.iss"), secret.path));
    InstallEdition(std::wstring());

    RunSilently();

    EXPECT_TRUE(LoggedStarting(L"Response file uninst.iss is "));
    EXPECT_TRUE(Logged(L"TransProductID Open file error!"));
    EXPECT_TRUE(Logged(L"TransProductID failed"));
    EXPECT_FALSE(Logged(L"RenameSetupfile failed"));
    EXPECT_EQ(SECRET, ReadFileBytes(secret.watch));
    EXPECT_FALSE(NameExists(InPackage(L"uninst.bak"))) << "the link was moved";
    EXPECT_TRUE(NameExists(InPackage(L"uninst.iss")));
    EXPECT_FALSE(CUninstallerTrace(m_trace).Exists()) << "the uninstaller ran without its response file";
    ExpectNotInstalled();
}

TEST_F(UninstallSafety, ALeftoverBackupThatIsALinkIsNotPutBack)
{
    // As if a run had been cut off with the package's file set aside; the
    // user's link stands where the backup would be.
    const WatchedVictim secret = MakeWatchedVictim(L"admin-only.iss", SECRET);
    const std::string own = ReadFileBytes(InPackage(L"uninst.iss"));
    ASSERT_TRUE(LinkToPrefixPath(InPackage(L"uninst.bak"), secret.path));
    ASSERT_TRUE(::DeleteFileW(InPackage(L"uninst.iss").c_str()));

    RunSilently();

    EXPECT_TRUE(Logged(L"Response file uninst.bak is a file with other hard links, not used") ||
                Logged(L"Response file uninst.bak is a name that leads elsewhere, not used"));
    EXPECT_FALSE(Logged(L"Leftover uninst.bak put back as uninst.iss"));
    EXPECT_EQ(SECRET, ReadFileBytes(secret.watch));
    EXPECT_FALSE(FileExists(InPackage(L"uninst.iss"))) << "the link was put in the package file's place";
    EXPECT_FALSE(own.empty());
}

TEST_F(UninstallSafety, AnUnquotedUninstallCommandThatNamesTwoProgramsRunsNeither)
{
    // "C:\ProgramData\Quillon Apps\Old Server\IsUninstaller.exe ..." unquoted;
    // a look-alike "C:\ProgramData\Quillon Apps\Old.exe" would run first, and
    // which of the two is the product's cannot be told.
    const std::wstring apps = L"C:\\ProgramData\\Quillon Apps";
    const std::wstring server = apps + L"\\Old Server";
    ASSERT_EQ(0, ::SHCreateDirectoryExW(nullptr, server.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW(BinPath(L"IsUninstaller.exe").c_str(), (server + L"\\IsUninstaller.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(BinPath(L"Probe.exe").c_str(), (apps + L"\\Old.exe").c_str(), FALSE));
    InstallEdition(std::wstring());
    const std::wstring arguments = m_registered.substr(m_registered.find(L"\" ") + 1);
    const std::wstring unquoted = server + L"\\IsUninstaller.exe" + arguments;
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE), L"UninstallString", unquoted));

    RunSilently();

    EXPECT_EQ(0u, ProbeRecords().size()) << "the look-alike above the product's folder ran";
    EXPECT_FALSE(CUninstallerTrace(m_trace).Exists()) << "a program was guessed";
    EXPECT_TRUE(Logged(L"Unquoted uninstall command names 2 programs, none taken: \"" + apps + L"\\Old.exe\" \"" +
                       server + L"\\IsUninstaller.exe\""));
    EXPECT_TRUE(Logged(L"RunUnInstall fail"));
    EXPECT_TRUE(Logged(L"Check uninstall path:" + InstallShieldEntryKey(EDITION_CODE) + L" exist:1"));
    ExpectNotInstalled();
}

TEST_F(UninstallSafety, ARegistryLinkAtTheUsersSettingsCopyIsNeitherWrittenNorDeleted)
{
    // The user's "<product>_bak" key links to a machine key he may not change.
    const std::wstring victim = L"Software\\Oldscan Victim";
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, victim, L"Kept", L"machine's", KEY_WOW64_64KEY));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY, L"UserSetting", L"user's"));
    const std::wstring link = std::wstring(STREAMER_PRODUCT_KEY) + L"_bak";
    ASSERT_TRUE(MakeRegistryLink(HKEY_CURRENT_USER, link, L"\\Registry\\Machine\\" + victim));
    ASSERT_EQ(L"machine's", RegGetString(HKEY_CURRENT_USER, link, L"Kept")) << "the link leads nowhere";
    InstallEdition(std::wstring());

    RunSilently();

    EXPECT_TRUE(Logged(L"Registry key HKCU\\" + link + L" is or holds a registry link, not used"));
    EXPECT_EQ(L"machine's", RegGetString(HKEY_LOCAL_MACHINE, victim, L"Kept", KEY_WOW64_64KEY));
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, victim, L"UserSetting", KEY_WOW64_64KEY))
        << "the settings were copied through the link";
    EXPECT_EQ(L"user's", RegGetString(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY, L"UserSetting"));
    // The removal and the install go on as without the link.
    EXPECT_TRUE(Logged(L"Check uninstall path:" + InstallShieldEntryKey(EDITION_CODE) + L" exist:0"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY));
    RemoveRegistryLink(HKEY_CURRENT_USER, link);
}
