// A major upgrade over an InstallShield edition, cut off at each point where
// the machine is between two states, then the same package started again:
// the second run must finish the job and lose nothing. One real cut (the
// edition's uninstaller ends the checker and finishes the removal on its
// own); the other points no fixture can reach, so the test leaves the
// registry and the package folder exactly as such a run leaves them.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>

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

std::wstring CopyKey()
{
    return std::wstring(STREAMER_PRODUCT_KEY) + L"_bak";
}

std::wstring Kept(const wchar_t* hive)
{
    return L"Settings copy " + std::wstring(hive) + L" " + CopyKey() + L" kept: its product is still installed";
}

std::wstring PutBack(const wchar_t* hive)
{
    return L"Settings copy " + std::wstring(hive) + L" " + CopyKey() + L" put back to " + STREAMER_PRODUCT_KEY;
}

const wchar_t RESPONSE_DELETED[] = L"Rewritten uninst.iss deleted";
const wchar_t RESPONSE_BACK[] = L"Leftover uninst.bak put back as uninst.iss";

class InterruptedRun;

// One cut point: either the edition's uninstaller cuts the first run off
// (real), or `leaveState` leaves what a run cut off there leaves (simulated).
struct CutPoint {
    const wchar_t* uninstallerSwitches;
    void (*leaveState)(InterruptedRun& test);
    std::vector<std::wstring> recoveryLines;  // logged by the second run
};

class InterruptedRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RefuseConsoleUserToken());
        m_package = MakeScratchFolder(L"Quillon Package");
        ASSERT_TRUE(::CopyFileW(BinPath(L"streamer30.msi").c_str(), InPackage(L"setup.msi").c_str(), FALSE));
        const TestPackage& p = PACKAGE_STREAMER30;
        ASSERT_TRUE(WriteTextFile(InPackage(L"setup.ini"), StreamerSetupIni(p)));
        m_packageResponse = ResponseFileFor(ToUtf8(p.productCode));
        ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), m_packageResponse));
        m_trace = TempFolder() + L"\\edition-uninstaller.txt";
    }

public:
    std::wstring InPackage(const wchar_t* name) const { return m_package + L"\\" + name; }

    // The edition 2.0 as InstallShield installed it, with the user's settings
    // in both hives; its uninstaller takes them with it.
    void InstallEdition(const std::wstring& switches)
    {
        ASSERT_TRUE(PutEditionIdentity(STREAMER_PRODUCT_KEY, EDITION_CODE, PACKAGE_STREAMER30.upgradeCode, PACKAGE_STREAMER30.zupName,
                                       PACKAGE_STREAMER30.zupProduct, L"2.0.0.0"));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"ServerName", L"kept-machine"));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, std::wstring(STREAMER_PRODUCT_KEY) + L"\\Peers", L"office", L"10.0.0.7"));
        ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY, L"UserSetting", L"kept-user"));
        std::wstring all = L"\"/productkey=" + std::wstring(STREAMER_PRODUCT_KEY) + L"\"";
        if (!switches.empty()) {
            all += L" " + switches;
        }
        ASSERT_FALSE(RegisterInstallShieldEntry(EDITION_CODE, m_trace, all).empty());
    }

    // The pieces of the state a cut-off run leaves.
    static void CopyTree(HKEY hive, const std::wstring& from, const std::wstring& to)
    {
        HKEY source = nullptr;
        HKEY dest = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(hive, from.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &source));
        ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(hive, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                                                   nullptr, &dest, nullptr));
        EXPECT_EQ(ERROR_SUCCESS, ::SHCopyKeyW(source, L"", dest, 0));
        ::RegCloseKey(source);
        ::RegCloseKey(dest);
    }
    static void CopyAside(HKEY hive) { CopyTree(hive, STREAMER_PRODUCT_KEY, CopyKey()); }
    static void CopyBack(HKEY hive)
    {
        CopyTree(hive, CopyKey(), STREAMER_PRODUCT_KEY);
        RegRemoveTree(hive, CopyKey());
    }
    static void CopyBothAside()
    {
        CopyAside(HKEY_LOCAL_MACHINE);
        CopyAside(HKEY_CURRENT_USER);
    }
    // What the edition's uninstaller does.
    static void Uninstalled()
    {
        RegRemoveTree(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE));
        RegRemoveTree(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY);
        RegRemoveTree(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY);
    }

    // The first run, ended by the edition's uninstaller, which then finishes
    // the removal; waits for it.
    void RunCutOffByTheUninstaller()
    {
        EXPECT_NE(0u, RunOldscanIn(m_package, L"-S", RUN_LIMIT_MS)) << "the run was not cut off";
        const CUninstallerTrace started(m_trace);
        ASSERT_TRUE(started.Has("pid")) << "the edition's uninstaller did not run";
        HANDLE uninstaller = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(started.Get("pid"))));
        if (uninstaller != nullptr) {
            ::WaitForSingleObject(uninstaller, RUN_LIMIT_MS);
            ::CloseHandle(uninstaller);
        }
        const CUninstallerTrace seen(m_trace);
        ASSERT_NE("0", seen.Get("parent-killed"));
        ASSERT_EQ("1", seen.Get("finished"));
        // The state the cut left: settings aside, response file rewritten.
        ASSERT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, CopyKey()));
        ASSERT_TRUE(RegKeyExists(HKEY_CURRENT_USER, CopyKey()));
        ASSERT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY));
        ASSERT_EQ(m_packageResponse, ReadFileBytes(InPackage(L"uninst.bak")));
        ASSERT_NE(std::string::npos, ReadFileBytes(InPackage(L"uninst.iss")).find(ToUtf8(EDITION_CODE)));
    }

    void RunCutPoint(const CutPoint& cut)
    {
        if (cut.uninstallerSwitches != nullptr) {
            InstallEdition(cut.uninstallerSwitches);
            RunCutOffByTheUninstaller();
            // A later run meets the edition as this one left it.
        } else {
            InstallEdition(std::wstring());
            cut.leaveState(*this);
        }
        if (HasFatalFailure()) {
            return;
        }
        ::DeleteFileW(OldscanLogPath().c_str());

        ASSERT_EQ(0u, RunOldscanIn(m_package, L"-S", RUN_LIMIT_MS));

        const std::vector<std::wstring> log = ReadLogMessages(OldscanLogPath());
        for (const std::wstring& line : cut.recoveryLines) {
            EXPECT_GE(FindLogMessage(log, line), 0) << "not logged: " << ToUtf8(line);
        }
        EXPECT_GE(FindLogMessage(log, L"Install finished"), 0);
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY)) << "setup.msi was not installed";
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE)));
        // The package's identity, the user's settings.
        EXPECT_EQ(PACKAGE_STREAMER30.productCode, RegGetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"PRODUCTID"));
        EXPECT_EQ(L"3.0.0.0", RegGetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"Version"));
        EXPECT_EQ(L"kept-machine", RegGetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"ServerName"));
        EXPECT_EQ(L"10.0.0.7", RegGetString(HKEY_LOCAL_MACHINE, std::wstring(STREAMER_PRODUCT_KEY) + L"\\Peers", L"office"));
        EXPECT_EQ(L"kept-user", RegGetString(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY, L"UserSetting"));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, CopyKey()));
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, CopyKey()));
        EXPECT_EQ(m_packageResponse, ReadFileBytes(InPackage(L"uninst.iss")));
        EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
    }

    std::wstring m_package;
    std::string m_packageResponse;
    std::wstring m_trace;
};

// The cut points of the upgrade, in the order a run passes them.
const CutPoint AFTER_THE_COPY_ASIDE = {
    nullptr,
    [](InterruptedRun&) {
        InterruptedRun::CopyBothAside();
        // The user changed a setting since: the installed product's key is newer.
        RegSetString(HKEY_LOCAL_MACHINE, CopyKey(), L"ServerName", L"stale");
    },
    {Kept(L"HKLM"), Kept(L"HKCU")}};
const CutPoint RESPONSE_FILE_SET_ASIDE = {
    nullptr,
    [](InterruptedRun& test) {
        InterruptedRun::CopyBothAside();
        ASSERT_TRUE(::MoveFileW(test.InPackage(L"uninst.iss").c_str(), test.InPackage(L"uninst.bak").c_str()));
    },
    {RESPONSE_BACK, Kept(L"HKLM"), Kept(L"HKCU")}};
const CutPoint DURING_THE_UNINSTALL = {
    L"/killparent", nullptr, {RESPONSE_DELETED, RESPONSE_BACK, PutBack(L"HKLM"), PutBack(L"HKCU")}};
const CutPoint AFTER_THE_UNINSTALL = {
    nullptr,
    [](InterruptedRun&) {
        InterruptedRun::CopyBothAside();
        InterruptedRun::Uninstalled();
    },
    {PutBack(L"HKLM"), PutBack(L"HKCU")}};
const CutPoint BETWEEN_THE_TWO_HIVES = {
    nullptr,
    [](InterruptedRun&) {
        InterruptedRun::CopyBothAside();
        InterruptedRun::Uninstalled();
        // The machine hive was copied back and its copy deleted; the user's not yet.
        InterruptedRun::CopyBack(HKEY_LOCAL_MACHINE);
    },
    {PutBack(L"HKCU")}};
const CutPoint AFTER_THE_COPY_BACK = {
    nullptr,
    [](InterruptedRun&) {
        InterruptedRun::CopyBothAside();
        RegRemoveTree(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(EDITION_CODE));
    },
    {PutBack(L"HKLM"), PutBack(L"HKCU")}};

// The whole machine went down while the uninstaller ran: it had deleted the
// product key in both hives but not yet its uninstall entry. The copies go
// back first, so that the run finds the edition and removes it again.
const CutPoint HALF_REMOVED = {
    nullptr,
    [](InterruptedRun&) {
        InterruptedRun::CopyBothAside();
        RegRemoveTree(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY);
        RegRemoveTree(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY);
    },
    {PutBack(L"HKLM") + L": its product is still installed, its key was gone",
     PutBack(L"HKCU") + L": its product is still installed, its key was gone", L"RunUnInstall success"}};

// Not a cut point of its own: after a cut during the uninstall, the package
// was installed by hand before it was started again. The key belongs to an
// installed product now and keeps its identity and what the user set since;
// the copy only fills in what it lacks.
const CutPoint PACKAGE_INSTALLED_MEANWHILE = {
    nullptr,
    [](InterruptedRun&) {
        InterruptedRun::CopyBothAside();
        InterruptedRun::Uninstalled();
        ASSERT_EQ(0u, RunAndWait(L"msiexec /i \"" + BinPath(L"streamer30.msi") + L"\" /qn"));
        ASSERT_EQ(PACKAGE_STREAMER30.productCode, RegGetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"PRODUCTID"));
        // Set again by the user since; the copy's older value must not replace it.
        RegSetString(HKEY_LOCAL_MACHINE, CopyKey(), L"ServerName", L"stale");
        RegSetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"ServerName", L"kept-machine");
    },
    {L"Settings copy HKLM " + CopyKey() + L" merged into " + STREAMER_PRODUCT_KEY,
     L"Settings copy HKCU " + CopyKey() + L" merged into " + STREAMER_PRODUCT_KEY}};

TEST_F(InterruptedRun, AfterTheCopyAside) { RunCutPoint(AFTER_THE_COPY_ASIDE); }
TEST_F(InterruptedRun, AfterTheResponseFileWasSetAside) { RunCutPoint(RESPONSE_FILE_SET_ASIDE); }
TEST_F(InterruptedRun, DuringTheUninstall) { RunCutPoint(DURING_THE_UNINSTALL); }
TEST_F(InterruptedRun, AfterTheUninstall) { RunCutPoint(AFTER_THE_UNINSTALL); }
TEST_F(InterruptedRun, BetweenTheCopyBackOfTheTwoHives) { RunCutPoint(BETWEEN_THE_TWO_HIVES); }
TEST_F(InterruptedRun, AfterTheCopyBack) { RunCutPoint(AFTER_THE_COPY_BACK); }
TEST_F(InterruptedRun, EditionHalfRemoved) { RunCutPoint(HALF_REMOVED); }
TEST_F(InterruptedRun, PackageInstalledByHandMeanwhile) { RunCutPoint(PACKAGE_INSTALLED_MEANWHILE); }

}  // namespace

namespace {

// Not a cut: the uninstaller took the rewritten response file with it. The
// restore says it could not delete it and still puts the package's own back.
TEST_F(InterruptedRun, RewrittenResponseFileGoneAfterTheUninstallIsLogged)
{
    InstallEdition(L"/eatresponse");

    ASSERT_EQ(0u, RunOldscanIn(m_package, L"-S", RUN_LIMIT_MS));

    EXPECT_EQ("1", CUninstallerTrace(m_trace).Get("response-deleted"));
    const std::vector<std::wstring> log = ReadLogMessages(OldscanLogPath());
    const int stop = FindLogMessage(log, L"RunUnInstall success");
    ASSERT_GE(stop, 0);
    EXPECT_GT(FindLogMessage(log, L"DeleteFile transfered file error", stop), stop);
    EXPECT_LT(FindLogMessage(log, L"RenameSetupfile to setup.iss failed"), 0);
    EXPECT_EQ(m_packageResponse, ReadFileBytes(InPackage(L"uninst.iss")));
    EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY));
}

// The edition is still installed, but its uninstall entry may not be read:
// the copy it left aside must not replace the newer settings of its key, and
// nothing is installed over it.
TEST_F(InterruptedRun, CopyOfAProductWhoseEntryMayNotBeReadIsKept)
{
    InstallEdition(std::wstring());
    CopyBothAside();
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, CopyKey(), L"ServerName", L"stale"));
    ASSERT_TRUE(SetMachineKeyDacl(InstallShieldEntryKey(EDITION_CODE), L"D:P"));

    ASSERT_EQ(0u, RunOldscanIn(m_package, L"-S", RUN_LIMIT_MS));

    const std::vector<std::wstring> log = ReadLogMessages(OldscanLogPath());
    EXPECT_GE(FindLogMessage(log, Kept(L"HKLM")), 0);
    EXPECT_EQ(L"kept-machine", RegGetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"ServerName"));
    EXPECT_EQ(L"kept-user", RegGetString(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY, L"UserSetting"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY)) << "installed over a product still registered";
    SetMachineKeyDacl(InstallShieldEntryKey(EDITION_CODE), nullptr);
}

}  // namespace

namespace {

// A run cut off during the removal leaves its recovery record; the next
// start is interactive and meets a second product installed since. The cut
// run had made its decisions (one product, a major upgrade, silent): they
// are finished as they were, without classifying the half-changed machine
// again and without asking, and the updater flags the record kept (the
// edition's removal took the platform values) come back.
TEST_F(InterruptedRun, TheNextStartFinishesTheCutRunWithItsOwnDecisions)
{
    const std::wstring platform = PlatformPath(PACKAGE_STREAMER30.zupName);
    const std::wstring record = std::wstring(STREAMER_PRODUCT_KEY) + L"_run";
    std::string ini = StreamerSetupIni(PACKAGE_STREAMER30);
    const std::string oneKey = "REGKEYPATH_NUM=1\r\nREGKEYPATH_0=Quillon Streamer\r\n";
    ASSERT_NE(std::string::npos, ini.find(oneKey));
    ini.replace(ini.find(oneKey), oneKey.size(),
                "REGKEYPATH_NUM=2\r\nREGKEYPATH_0=Quillon Streamer Lite\r\nREGKEYPATH_1=Quillon Streamer\r\n");
    ASSERT_TRUE(WriteTextFile(InPackage(L"setup.ini"), ini));
    InstallEdition(L"/killparent");
    ASSERT_NO_FATAL_FAILURE(PutUpdaterFlags(PACKAGE_STREAMER30.zupName));
    RunCutOffByTheUninstaller();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, record)) << "the cut run left no recovery record";
    EXPECT_EQ(4u, RegGetDword(HKEY_LOCAL_MACHINE, record, L"RunStatus", 0));
    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, record, L"Count", 0));
    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, record, L"EntryForm", 0));  // found by its "InstallShield_" entry
    RegRemoveTree(HKEY_LOCAL_MACHINE, platform);  // gone with the edition
    ASSERT_EQ(0u, RunAndWait(L"msiexec /i \"" + BinPath(L"lite10.msi") + L"\" /qn"));
    const std::wstring liteKey = L"Software\\Quillon Inc.\\Quillon Streamer Lite";
    const std::wstring liteProduct = RegGetString(HKEY_LOCAL_MACHINE, liteKey, L"PRODUCTID");
    ASSERT_FALSE(liteProduct.empty());
    ::DeleteFileW(OldscanLogPath().c_str());

    {
        CDialogAnswerer answerer(IDCANCEL);
        ASSERT_EQ(0u, RunOldscanIn(m_package, L"", RUN_LIMIT_MS));
        EXPECT_EQ(0, answerer.AnsweredCount()) << "the cut run's question was asked again";
    }

    const std::vector<std::wstring> finished = ReadLogMessages(OldscanLogPath());
    EXPECT_GE(FindLogMessage(finished, L"The interrupted run is finished with its own decisions: update status:4, 1 products"), 0);
    EXPECT_LT(FindLogMessage(finished, L"update status:132"), 0) << "the half-changed machine was classified again";
    EXPECT_GE(FindLogMessage(finished, L"Install finished"), 0);
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY)) << "setup.msi was not installed";
    EXPECT_EQ(liteProduct, RegGetString(HKEY_LOCAL_MACHINE, liteKey, L"PRODUCTID")) << "the product installed since was touched";
    EXPECT_EQ(0u, RegGetDword(HKEY_LOCAL_MACHINE, platform, L"EnableUpgradeEx", 2));
    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, platform, L"NeverRemindMe", 2));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, record));
    EXPECT_EQ(L"kept-machine", RegGetString(HKEY_LOCAL_MACHINE, STREAMER_PRODUCT_KEY, L"ServerName"));
    EXPECT_EQ(L"kept-user", RegGetString(HKEY_CURRENT_USER, STREAMER_PRODUCT_KEY, L"UserSetting"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, CopyKey()));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, CopyKey()));
    RunAndWait(L"msiexec /x \"" + BinPath(L"lite10.msi") + L"\" /qn");
}

}  // namespace
