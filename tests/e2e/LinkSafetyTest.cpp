// The release Oldscan.exe run over links that a user planted beforehand in
// the temporary folder: a host symbolic link in the prefix stands in for a
// junction or object-manager link. A system-account run is stood in for by
// TEMP=TMP=C:\windows\temp. Victims are watched through a second hard link,
// as Wine deletes and moves the target of a link. A fresh prefix per case.
#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "Scenario.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "UninstallFixture.h"
#include "system/Text.h"
#include "test/PackageCodes.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

const std::string VICTIM_BYTES = "only the administrators may read or change this";

// A file the user may not read or change, watched through a second name.
struct Victim {
    std::wstring path;
    std::wstring watch;
};

class LinkSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_package = MakeScratchFolder(L"Quillon Package");
        ASSERT_TRUE(::CopyFileW(BinPath(L"streamer30.msi").c_str(), InPackage(L"setup.msi").c_str(), FALSE));
        ASSERT_TRUE(WriteTextFile(InPackage(L"setup.ini"), StreamerSetupIni(PACKAGE_STREAMER30)));
        m_victims = MakeScratchFolder(L"victims");
    }

    std::wstring InPackage(const wchar_t* name) const { return m_package + L"\\" + name; }

    Victim MakeVictim(const wchar_t* name, const std::string& bytes = VICTIM_BYTES)
    {
        Victim victim = {m_victims + L"\\" + name, m_victims + L"\\" + name + L".watch"};
        EXPECT_TRUE(WriteFileBytes(victim.path, bytes));
        EXPECT_TRUE(::CreateHardLinkW(victim.watch.c_str(), victim.path.c_str(), nullptr));
        return victim;
    }

    // The run as the system account's would be: in the shared temporary folder.
    DWORD RunAsSystemAccount() { return RunWithTemporaryFolder(SYSTEM_TEMP); }

    DWORD RunWithTemporaryFolder(const std::wstring& folder)
    {
        wchar_t temp[MAX_PATH] = {};
        wchar_t tmp[MAX_PATH] = {};
        ::GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
        ::GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
        ::SetEnvironmentVariableW(L"TEMP", folder.c_str());
        ::SetEnvironmentVariableW(L"TMP", folder.c_str());
        const DWORD exitCode = RunOldscanIn(m_package, L"-S");
        ::SetEnvironmentVariableW(L"TEMP", temp);
        ::SetEnvironmentVariableW(L"TMP", tmp);
        return exitCode;
    }

    void ExpectInstalled() const
    {
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY)) << "setup.msi was not installed";
    }

    std::wstring m_package;
    std::wstring m_victims;
};

void ExpectIntact(const Victim& victim, const std::string& bytes = VICTIM_BYTES)
{
    EXPECT_EQ(bytes, ReadFileBytes(victim.watch)) << ToUtf8(victim.path) << " was written through a link";
}

// The folders "C:\windows\temp\Oldscan.*" a run made instead of "Oldscan".
std::vector<std::wstring> UniqueOwnFolders()
{
    std::vector<std::wstring> folders;
    WIN32_FIND_DATAW found = {};
    HANDLE find = ::FindFirstFileW((std::wstring(SYSTEM_LOG_FOLDER) + L".*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return folders;
    }
    do {
        // The pattern also matches "Oldscan" itself.
        const std::wstring name = found.cFileName;
        if (name.size() > 8) {
            folders.push_back(std::wstring(SYSTEM_TEMP) + L"\\" + name);
        }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return folders;
}

bool LogHasMessageContaining(const std::wstring& logPath, const std::wstring& part)
{
    for (const auto& message : ReadLogMessages(logPath)) {
        if (message.find(part) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

bool IsEmptyFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW found = {};
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return true;
    }
    bool empty = true;
    do {
        const std::wstring name = found.cFileName;
        empty = empty && (name == L"." || name == L"..");
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return empty;
}

}  // namespace

TEST_F(LinkSafety, ASystemAccountRunWritesItsLogsOnlyInItsProtectedFolder)
{
    // Links at the names the log and the installer's log had in the shared
    // folder, and a folder of the installer log's name.
    const Victim log = MakeVictim(L"log-target.txt");
    const Victim dumpTarget = MakeVictim(L"installer-log-target.txt");
    RemoveTree(SYSTEM_LOG_FOLDER);
    ASSERT_TRUE(LinkToPrefixPath(std::wstring(SYSTEM_TEMP) + L"\\Oldscan.log", log.path));
    ASSERT_TRUE(LinkToPrefixPath(std::wstring(SYSTEM_TEMP) + L"\\Oldscan.log.txt", dumpTarget.path));

    ASSERT_EQ(0u, RunAsSystemAccount());

    ExpectIntact(log);
    ExpectIntact(dumpTarget);
    const std::wstring ownLog = std::wstring(SYSTEM_LOG_FOLDER) + L"\\Oldscan.log";
    EXPECT_TRUE(LogHasMessage(ownLog, L"DoNewInstall"));
    EXPECT_TRUE(LogHasMessage(ownLog, L"Install finished"));
    EXPECT_TRUE(LogHasMessageContaining(ownLog, L"/l*v \"C:\\windows\\temp\\Oldscan\\Oldscan.log.txt\""))
        << "the installer's log is not in the protected folder";
    EXPECT_FALSE(ReadFileBytes(std::wstring(SYSTEM_LOG_FOLDER) + L"\\Oldscan.log.txt").empty());
    ExpectInstalled();
}

TEST_F(LinkSafety, AProtectedFolderPlantedByAUserIsNotUsed)
{
    // The user made "Oldscan" himself: a link to a folder he can read.
    const std::wstring trap = MakeScratchFolder(L"user-trap");
    RemoveTree(SYSTEM_LOG_FOLDER);
    ASSERT_TRUE(LinkToPrefixPath(SYSTEM_LOG_FOLDER, trap));

    ASSERT_EQ(0u, RunAsSystemAccount());

    EXPECT_TRUE(IsEmptyFolder(trap)) << "the run wrote into the user's folder";
    const std::vector<std::wstring> folders = UniqueOwnFolders();
    ASSERT_EQ(1u, folders.size());
    const std::wstring ownLog = folders[0] + L"\\Oldscan.log";
    EXPECT_TRUE(LogHasMessage(ownLog, L"Temporary folder C:\\windows\\temp\\Oldscan is not the checker's own, " +
                                          folders[0] + L" used"));
    EXPECT_TRUE(LogHasMessage(ownLog, L"Install finished"));
    ExpectInstalled();
}

TEST_F(LinkSafety, AnAdministratorsOwnRunNeitherWritesNorDeletesThroughALinkedLog)
{
    // Larger than 5 MiB, so that the size rule would delete it by name.
    const std::string big(5242881 + 17, 'v');
    const Victim log = MakeVictim(L"big-target.txt", big);
    ::DeleteFileW(OldscanLogPath().c_str());
    ASSERT_TRUE(LinkToPrefixPath(OldscanLogPath(), log.path));

    ASSERT_EQ(0u, RunOldscanIn(m_package, L"-S"));

    ExpectIntact(log, big);
    EXPECT_TRUE(FileExists(log.path)) << "the size rule deleted the target";
    ExpectInstalled();
}

namespace {


// Every run of these words names a program: "...\\uninst.exe" and "...\\uninst.exe -x".
const wchar_t OLD_SERVER[] = L"C:\\ProgramData\\Quillon Apps\\Old Server";

}  // namespace

TEST_F(LinkSafety, VariablesTheUserStagedNeverReachASystemAccountInstaller)
{
    // A product key without an uninstall entry reads as an InstallShield
    // edition: a silent system-account run takes the special case.
    ASSERT_TRUE(PutProductCodes(STREAMER_PRODUCT_KEY, PACKAGE_STREAMER20.productCode, PACKAGE_STREAMER20.upgradeCode,
                                L"2.0.0.0"));
    ASSERT_TRUE(StageUserVariables(STAGED_USER_VARIABLES));

    ASSERT_EQ(0u, RunAsSystemAccount());

    const std::wstring ownLog = std::wstring(SYSTEM_LOG_FOLDER) + L"\\Oldscan.log";
    EXPECT_TRUE(LogHasMessage(ownLog, L"RunSetup using special case"));
    ExpectInstalled();
    const auto recorded = [](const std::wstring& name) {
        return RegGetString(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY, L"ENV_" + name);
    };
    for (const auto& variable : STAGED_USER_VARIABLES) {
        EXPECT_EQ(std::wstring::npos, ToLower(recorded(variable.name)).find(L"planted"))
            << ToUtf8(variable.name) << "=" << ToUtf8(recorded(variable.name));
    }
    EXPECT_EQ(L"-", recorded(L"USER")) << "a variable of the user's reached the installer";
    EXPECT_EQ(L"-", recorded(L"COR_ENABLE_PROFILING"));
    EXPECT_EQ(L"-", recorded(L"JAVA_TOOL_OPTIONS"));
    EXPECT_EQ(L"-c:\\windows", ToLower(recorded(L"windir")));
    EXPECT_EQ(L"-c:\\windows\\system32\\cmd.exe", ToLower(recorded(L"ComSpec")));
    EXPECT_EQ(ToLower(L"-" + std::wstring(SYSTEM_LOG_FOLDER)), ToLower(recorded(L"TEMP")));
    EXPECT_EQ(ToLower(L"-" + std::wstring(SYSTEM_LOG_FOLDER)), ToLower(recorded(L"TMP")));
    // The user's own folders, from his token (under Wine the test's own).
    EXPECT_EQ(ToLower(L"-" + OwnVariable(L"USERPROFILE")), ToLower(recorded(L"USERPROFILE")));
    EXPECT_EQ(ToLower(L"-" + OwnVariable(L"APPDATA")), ToLower(recorded(L"APPDATA")));
    EXPECT_EQ(ToLower(L"-" + OwnVariable(L"USERNAME")), ToLower(recorded(L"USERNAME")));
}

TEST_F(LinkSafety, AProgramPlantedBesideAnUnquotedUninstallCommandIsNotRun)
{
    // The edition's own "uninst.exe", registered unquoted with "-x"; a user
    // who may create files in its ProgramData folder plants "uninst.exe -x".
    ASSERT_TRUE(RefuseConsoleUserToken());
    ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), ResponseFileFor(ToUtf8(PACKAGE_STREAMER30.productCode))));
    const std::wstring server = OLD_SERVER;
    ASSERT_EQ(0, ::SHCreateDirectoryExW(nullptr, server.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW(BinPath(L"Probe.exe").c_str(), (server + L"\\uninst.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(BinPath(L"Probe.exe").c_str(), (server + L"\\uninst.exe -x").c_str(), FALSE));
    ASSERT_TRUE(PutEditionIdentity(STREAMER_PRODUCT_KEY, EDITION_CODE, PACKAGE_STREAMER30.upgradeCode,
                                   PACKAGE_STREAMER30.zupName, PACKAGE_STREAMER30.zupProduct, L"2.0.0.0"));
    ASSERT_FALSE(RegisterInstallShieldEntry(EDITION_CODE, TempFolder() + L"\\edition.txt").empty());
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE), L"UninstallString",
                             server + L"\\uninst.exe -x"));

    ASSERT_EQ(0u, RunOldscanIn(m_package, L"-S"));

    EXPECT_EQ(0u, ProbeRecords().size()) << "a program was guessed and run";
    const std::wstring log = OldscanLogPath();
    EXPECT_TRUE(LogHasMessage(log, L"Unquoted uninstall command names 2 programs, none taken: \"" + server +
                                       L"\\uninst.exe\" \"" + server + L"\\uninst.exe -x\""));
    EXPECT_TRUE(LogHasMessage(log, L"RunUnInstall fail"));
    EXPECT_TRUE(LogHasMessage(log, L"Check uninstall path:" + InstallShieldEntryKey(EDITION_CODE) + L" exist:1"));
    EXPECT_FALSE(LogHasMessage(log, L"Install finished"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY)) << "installed over an edition still there";
}

TEST_F(LinkSafety, ASystemAccountRunWhoseTemporaryFolderAllMayWriteWorksInItsProtectedFolder)
{
    // A tool's TEMP that every user may write, with links planted at the
    // names the log and the installer's log would have there.
    const std::wstring temp = L"C:\\Tool\\Temp";
    RemoveTree(temp);
    ASSERT_EQ(0, ::SHCreateDirectoryExW(nullptr, temp.c_str(), nullptr));
    PSECURITY_DESCRIPTOR everyone = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1,
                                                                       &everyone, nullptr));
    const BOOL opened = ::SetFileSecurityW(temp.c_str(), DACL_SECURITY_INFORMATION, everyone);
    ::LocalFree(everyone);
    ASSERT_TRUE(opened);
    const Victim log = MakeVictim(L"log-target.txt");
    const Victim installerLog = MakeVictim(L"installer-log-target.txt");
    ASSERT_TRUE(LinkToPrefixPath(temp + L"\\Oldscan.log", log.path));
    ASSERT_TRUE(LinkToPrefixPath(temp + L"\\Oldscan.log.txt", installerLog.path));

    ASSERT_EQ(0u, RunWithTemporaryFolder(temp));

    ExpectIntact(log);
    ExpectIntact(installerLog);
    const std::wstring own = temp + L"\\Oldscan";
    const std::wstring ownLog = own + L"\\Oldscan.log";
    EXPECT_TRUE(LogHasMessage(ownLog, L"Temporary folder " + temp + L"\\ may be written by other users, " + own +
                                          L"\\ used"));
    EXPECT_TRUE(LogHasMessageContaining(ownLog, L"/l*v \"" + own + L"\\Oldscan.log.txt\""))
        << "the installer's log is not in the protected folder";
    EXPECT_FALSE(ReadFileBytes(own + L"\\Oldscan.log.txt").empty());
    EXPECT_TRUE(LogHasMessage(ownLog, L"Install finished"));
    ExpectInstalled();
}
