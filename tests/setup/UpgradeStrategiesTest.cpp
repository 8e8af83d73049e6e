// The four strategies on real installs of the wixl packages: what is removed,
// which settings come back, what the package receives, and the messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "SetupFixtures.h"
#include "TestSupport.h"
#include "UninstallFixture.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoReg.h"
#include "setup/UpgradeStrategies.h"

namespace oldscan {
namespace test {
namespace {

using Strategy = SStrategyResult (*)(CProductInfoReg*, const std::wstring&, int, ConsoleUserToken,
                                    const std::wstring&, const std::wstring&);

// Each test installs packages and writes settings, lists the installed products in m_products, and
// hands that list to one strategy through Run. The result is then judged from the registry, from
// what the package recorded about its install, and from the log. Run has to come last, because it
// empties the log first and the checks should see the strategy's lines only.
class Strategies : public CPackageFolderTest {
protected:
    Strategies() : CPackageFolderTest(L"strategy", L"msiexec.txt") {}

    // A record as the product model builds it for an installed package.
    CInstalledProduct* AddRecord(const TestPackage& package, int status)
    {
        // The uninstall code is set to the product code here. A test that needs a removal to fail
        // replaces it on the returned record.
        auto record = std::make_unique<CInstalledProduct>();
        record->m_strRegPath = package.regPath;
        record->m_strProductCode = package.productCode;
        record->m_strUninstallCode = package.productCode;
        record->m_strUpgradeCode = package.upgradeCode;
        record->m_strZupName = package.zupName;
        record->m_strZupProduct = package.zupProduct;
        record->m_strVersion = package.version;
        record->m_strLogPath = m_folder + L"\\uninstall.txt";
        record->m_nUpdateStat = status;
        // Called once the codes and paths above are filled in, so the lookup works on a complete
        // record. Fields that a test changes afterwards are not looked up again here.
        record->FindUninstallString();
        m_products.m_installedProducts.push_back(std::move(record));
        // Read back from the list because record is null after the move. The list owns the object,
        // so the pointer is good until the list is cleared, and adding further records does not
        // invalidate it.
        return m_products.m_installedProducts.back().get();
    }

    // Every strategy is asked to install the same package, PACKAGE_STREAMER30, so its trace tells
    // whether an install took place. The strategy's result is not looked at; tests check the
    // effects instead. Silent is the default, and a test passes 0 for an interactive run.
    void Run(Strategy strategy, int bSilent = 1)
    {
        ResetLog();  // the fixture's own lookups logged already
        // A named local, so that it lives until the strategy has returned; an unnamed temporary
        // would be gone before the call.
        CCurrentDirectory inPackage(m_folder);
        // Under Wine the console user's token is obtainable.
        strategy(&m_products, PACKAGE_STREAMER30.productCode, bSilent, CONSOLE_TOKEN_OBTAINABLE, L"", L"");
    }
};

// No record is added, so each strategy meets an empty list and must stop with its own size error
// before it installs.
TEST_F(Strategies, EmptyListIsReportedAndNothingIsInstalled)
{
    // A null start means that the strategy logs no opening line: DoDiffProductInstall is expected
    // to log its error alone, the other three their name and then the error.
    struct {
        Strategy strategy;
        const wchar_t* start;
        const wchar_t* empty;
    } const cases[] = {
        {DoDiffProductInstall, nullptr, L"DoDiffProductInstall product size error"},
        {DoMinorUpgrade, L"DoMinorUpgrade", L"DoMinorUpgrade product size error"},
        {DoMajorUpgrade, L"DoMajorUpgrade", L"DoMajorUpgrade product size error"},
        {DoCompatibleUpgrade, L"DoCompatibleUpgrade", L"Current Product size error"},
    };
    for (const auto& c : cases) {
        ResetLog();
        Run(c.strategy);
        std::vector<std::wstring> expected;
        if (c.start != nullptr) {
            expected.push_back(c.start);
        }
        expected.push_back(c.empty);
        // The whole log is compared, not searched, so one additional line, such as the start of an
        // uninstall or a setup, fails the case.
        EXPECT_EQ(expected, LogLines());
        EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER30));
    }
}

// A record of status 2 is upgraded over the installed version: the package gets REINSTALL=ALL with
// mode vomus, and no uninstall runs. The settings therefore survive where they are, and no "_bak"
// copy is expected.
TEST_F(Strategies, MinorUpgradeReinstallsInPlaceWithoutCopyingSettings)
{
    ASSERT_TRUE(InstallPackage(PACKAGE_STREAMER29));
    const std::wstring key = QuillonPath(PACKAGE_STREAMER29.regPath);
    RegSetString(HKEY_LOCAL_MACHINE, key, L"Nick", L"kept in place");
    // The user's updater flags, which the reinstall resets to the package's defaults.
    const std::wstring platform = std::wstring(PLATFORMS_KEY) + L"\\QNST00";
    RegSetDword(HKEY_LOCAL_MACHINE, platform, L"EnableUpgradeEx", 0);
    RegSetDword(HKEY_LOCAL_MACHINE, platform, L"NeverRemindMe", 1);
    AddRecord(PACKAGE_STREAMER29, 2);

    Run(DoMinorUpgrade);

    ASSERT_TRUE(PackageInstalled(PACKAGE_STREAMER30));
    EXPECT_EQ(L"-ALL", TraceOf(PACKAGE_STREAMER30, L"REINSTALL"));
    EXPECT_EQ(L"-vomus", TraceOf(PACKAGE_STREAMER30, L"REINSTALLMODE"));
    EXPECT_EQ(L"-1", TraceOf(PACKAGE_STREAMER30, L"CA_UPGRADE"));
    // "-0" is a property that was passed with the value 0. It differs from the bare "-" of a
    // property that was not passed, which the test of the different product expects.
    EXPECT_EQ(L"-0", TraceOf(PACKAGE_STREAMER30, L"CA_SERVERMODE"));
    EXPECT_EQ(L"3.0.0.0", RegGetString(HKEY_LOCAL_MACHINE, key, L"Version"));
    EXPECT_EQ(L"kept in place", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"_bak"));
    // The fallback 9 is neither of the values a flag takes here, so a missing value fails the
    // check instead of passing as 0 or 1. The values expected are those the user set before the
    // run.
    EXPECT_EQ(0u, RegGetDword(HKEY_LOCAL_MACHINE, platform, L"EnableUpgradeEx", 9));
    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, platform, L"NeverRemindMe", 9));
    // The recovery record must be written before setup starts, since a record made later could not
    // cover a run interrupted during the install.
    EXPECT_TRUE(LogHasInOrder({L"DoMinorUpgrade", L"Recovery record " + key + L"_run written", L"RunSetup start",
                               L"Install finished"}));
    EXPECT_FALSE(LogHas(L"RunUninstall start"));
}

// The record is pointed at another registry path after it was built, and the marker is expected
// under that path. It has to be logged before the setup starts.
TEST_F(Strategies, MinorUpgradeOfTheLegacyConsumerServerWritesItsMarker)
{
    ASSERT_TRUE(InstallPackage(PACKAGE_STREAMER29));
    CInstalledProduct* record = AddRecord(PACKAGE_STREAMER29, 2);
    record->m_strRegPath = L"Quillon Remote Server";
    record->m_bConsumerUpgrade = TRUE;

    Run(DoMinorUpgrade);

    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, QuillonPath(L"Quillon Remote Server"), L"ConsumerUpgrade", 0));
    EXPECT_TRUE(LogHasInOrder({L"DoMinorUpgrade", L"SetKey C2L success", L"RunSetup start"}));
}

// Status 16 is none of the values 1, 2, 4 and 8 that the other tests give their records. Nothing
// is installed beforehand, so only the status decides the outcome.
TEST_F(Strategies, RecordOfAnUnknownStatusCountsAsAFailedRemoval)
{
    AddRecord(PACKAGE_STREAMER29, 16);
    Run(DoMinorUpgrade);
    // Recorded with the run before its first change, like every product of it.
    const std::wstring record = L"Recovery record " + QuillonPath(PACKAGE_STREAMER29.regPath) + L"_run";
    // The exact comparison shows that no uninstaller was started: there is no "RunUninstall start"
    // between the recovery steps. The record still passes through both steps before the strategy
    // reports the failure and leaves out the install.
    EXPECT_EQ((std::vector<std::wstring>{L"DoMinorUpgrade", record + L" written", record + L": removal begun",
                                         record + L": removal done, copy back begun",
                                         L"DoMinorUpgrade uninstall failed, one product uninstall failed."}),
              LogLines());
    EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER30));
}

// A record of status 4 is uninstalled first and the new package installed afterwards, so settings
// and updater flags survive only if the run carries them across the removal.
TEST_F(Strategies, MajorUpgradeRemovesCarriesOverInstallsAndGivesTheFlagsBack)
{
    ASSERT_TRUE(InstallPackage(PACKAGE_STREAMER20));
    const std::wstring key = QuillonPath(PACKAGE_STREAMER20.regPath);
    const std::wstring platform = std::wstring(PLATFORMS_KEY) + L"\\QNST00";
    // The two hives get different values under the same name, so a copy that mixed them up would
    // show as "user" in the machine hive or the reverse.
    RegSetString(HKEY_LOCAL_MACHINE, key, L"Nick", L"machine");
    RegSetString(HKEY_CURRENT_USER, key, L"Nick", L"user");
    RegSetDword(HKEY_LOCAL_MACHINE, platform, L"EnableUpgradeEx", 0);
    RegSetDword(HKEY_LOCAL_MACHINE, platform, L"NeverRemindMe", 1);
    AddRecord(PACKAGE_STREAMER20, 4);

    Run(DoMajorUpgrade, 0);

    EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER20));
    ASSERT_TRUE(PackageInstalled(PACKAGE_STREAMER30));
    EXPECT_EQ(L"-1", TraceOf(PACKAGE_STREAMER30, L"CA_UPGRADE"));
    EXPECT_EQ(L"3", TraceOf(PACKAGE_STREAMER30, L"UILevel"));  // the run's own flag for the install
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
    EXPECT_EQ(L"user", RegGetString(HKEY_CURRENT_USER, key, L"Nick"));
    // The old product's settings come back into the same key, but the version must be the new
    // package's and not the one carried over.
    EXPECT_EQ(L"3.0.0.0", RegGetString(HKEY_LOCAL_MACHINE, key, L"Version"));
    // The copies set aside during the removal must be gone from both hives once the settings are
    // back in place.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"_bak"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key + L"_bak"));
    EXPECT_EQ(0u, RegGetDword(HKEY_LOCAL_MACHINE, platform, L"EnableUpgradeEx", 9));
    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, platform, L"NeverRemindMe", 9));
    EXPECT_TRUE(LogHasInOrder({L"DoMajorUpgrade", L"RunUninstall start", L"RunUnInstall success",
                               L"RunSetup start", L"Install finished"}));
}

// The first record can be removed and the second cannot. One failure is enough to cancel the
// install, yet the settings of both products must be in their keys at the end.
TEST_F(Strategies, FailedRemovalStopsBeforeTheInstallButEveryRecordIsDealtWith)
{
    // The second record's uninstall entry names nothing that can run, so it stays.
    ASSERT_TRUE(InstallPackage(PACKAGE_STREAMER20));
    const std::wstring key = QuillonPath(PACKAGE_STREAMER20.regPath);
    RegSetString(HKEY_LOCAL_MACHINE, key, L"Nick", L"machine");
    AddRecord(PACKAGE_STREAMER20, 4);
    const std::wstring ghost = L"{0D0D0D0D-0000-4000-8000-00000000DEAD}";
    const std::wstring ghostEntry = MsiEntryKey(ghost);
    // The program named here does not exist, so the entry is still present after the attempt. The
    // log line with "exist:1" below shows that the run found it there.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, ghostEntry, L"UninstallString", L"C:\\nowhere\\uninstall.exe"));
    CInstalledProduct* second = AddRecord(PACKAGE_LITE10, 4);
    // Replaced after AddRecord has done its lookup, so the removal of this record is checked
    // against the ghost entry and not against the package's own code.
    second->m_strUninstallCode = ghost;
    RegSetString(HKEY_LOCAL_MACHINE, QuillonPath(PACKAGE_LITE10.regPath), L"Nick", L"lite");

    Run(DoMajorUpgrade);

    EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER20));
    EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER30));
    // The first product is gone, but its setting is still there: the copy back is not skipped when
    // a later record fails.
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
    EXPECT_EQ(L"lite", RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(PACKAGE_LITE10.regPath), L"Nick"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonPath(PACKAGE_LITE10.regPath) + L"_bak"));
    EXPECT_TRUE(LogHas(L"DoMajorUpgrade uninstall failed, one product uninstall failed."));
    EXPECT_TRUE(LogHas(L"Check uninstall path:" + ghostEntry + L" exist:1")) << "the second record was dealt with";
    EXPECT_FALSE(LogHas(L"RunSetup start"));
    // No installed package owns this entry, so no uninstall would clear it away for the tests that
    // follow.
    RegRemoveTree(HKEY_LOCAL_MACHINE, ghostEntry);
}

// A removal that fails in each strategy that removes: the strategy's lines,
// no install, and the product keys of both hives as they were before the run
// (a carry-over key that existed keeps what it held, one that did not is not
// created, no copy is left aside).
TEST_F(Strategies, FailedRemovalLeavesTheProductKeysAsTheyWere)
{
    // regBackTo has three states: null gives the record no compatible entry, an empty string gives
    // it one that names no key, and "Quillon Streamer" one that names a key other than the
    // product's own.
    struct {
        const char* name;
        Strategy strategy;
        int status;
        const wchar_t* regBackTo;  // null: no compatible entry
        std::vector<std::wstring> logInOrder;
        const wchar_t* failureMessage;  // null: the strategy logs none
    } const cases[] = {
        {"different product", DoDiffProductInstall, 1, nullptr, {L"RunUninstall start", L"RunUnInstall fail"}, nullptr},
        {"major upgrade", DoMajorUpgrade, 4, nullptr, {L"DoMajorUpgrade", L"RunUnInstall fail"},
         L"DoMajorUpgrade uninstall failed, one product uninstall failed."},
        {"compatible, distinct REGBACKTO", DoCompatibleUpgrade, 8, L"Quillon Streamer",
         {L"DoCompatibleUpgrade", L"RunUnInstall fail"}, L"DoMajorUpgrade uninstall failed"},
        {"compatible, no REGBACKTO", DoCompatibleUpgrade, 8, L"", {L"DoCompatibleUpgrade", L"RunUnInstall fail"},
         L"DoMajorUpgrade uninstall failed"},
    };
    // desk is the key of the product to be removed, and carryOver the key that the distinct
    // REGBACKTO case names as the target.
    const std::wstring desk = QuillonPath(L"Quillon Remote Desk");
    const std::wstring carryOver = QuillonPath(L"Quillon Streamer");
    const std::wstring ghost = L"{0D0D0D0D-0000-4000-8000-00000000DE5C}";
    const std::wstring ghostEntry = MsiEntryKey(ghost);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the registry and the product list, so both are cleared before each case;
        // otherwise the snapshots would include what the previous case left.
        ClearQuillonKeys();
        m_products.m_installedProducts.clear();
        // An installed product whose uninstaller cannot run, so its entry stays.
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, ghostEntry, L"UninstallString", L"C:\\nowhere\\uninstall.exe"));
        RegSetString(HKEY_LOCAL_MACHINE, desk, L"PRODUCTID", ghost);
        RegSetString(HKEY_LOCAL_MACHINE, desk, L"UPGRADEID", PACKAGE_DESK10.upgradeCode);
        RegSetString(HKEY_LOCAL_MACHINE, desk, L"Nick", L"desk");
        // A value in a subkey, so that the comparison also covers what lies below the product key
        // itself.
        RegSetString(HKEY_LOCAL_MACHINE, desk + L"\\Peers", L"office", L"10.0.0.7");
        RegSetString(HKEY_CURRENT_USER, desk, L"Nick", L"desk-user");
        // The carry-over key exists in the machine hive only.
        RegSetString(HKEY_LOCAL_MACHINE, carryOver, L"OnlyNew", L"stays");
        // Taken after all keys are written and just before the run. The last of the four reads a
        // key this test did not create, so values that the run put there would show as a
        // difference.
        const std::vector<std::vector<std::wstring>> before = {
            RegTreeLines(HKEY_LOCAL_MACHINE, desk), RegTreeLines(HKEY_CURRENT_USER, desk),
            RegTreeLines(HKEY_LOCAL_MACHINE, carryOver), RegTreeLines(HKEY_CURRENT_USER, carryOver)};
        // The record holds only the address of this object, so it is declared outside the record
        // and must live until Run has returned.
        CCompatibleProduct compatible;
        compatible.m_strRegBackTo = c.regBackTo != nullptr ? c.regBackTo : L"";
        // Filled in by hand instead of through AddRecord, because the codes belong to the ghost
        // entry and not to a test package.
        auto record = std::make_unique<CInstalledProduct>();
        record->m_strRegPath = L"Quillon Remote Desk";
        record->m_strProductCode = ghost;
        record->m_strUninstallCode = ghost;
        record->m_strUpgradeCode = PACKAGE_DESK10.upgradeCode;
        record->m_strZupName = PACKAGE_DESK10.zupName;
        record->m_strLogPath = m_folder + L"\\uninstall.txt";
        record->m_nUpdateStat = c.status;
        record->m_bConsumerUpgrade = TRUE;  // the marker belongs to a removal that went through
        record->m_pCompatible = c.regBackTo != nullptr ? &compatible : nullptr;
        m_products.m_installedProducts.push_back(std::move(record));

        Run(c.strategy);

        EXPECT_TRUE(LogHasInOrder(c.logInOrder));
        EXPECT_TRUE(LogHas(L"Check uninstall path:" + ghostEntry + L" exist:1"));
        // Each of the three messages is checked, so a strategy that logs another one's failure is
        // caught too. LogHas compares whole messages: the longer major upgrade line does not count
        // as the shorter one that it begins with.
        for (const wchar_t* message : {L"DoMajorUpgrade uninstall failed, one product uninstall failed.",
                                       L"DoMajorUpgrade uninstall failed", L"DoMinorUpgrade uninstall failed, "
                                                                           L"one product uninstall failed."}) {
            EXPECT_EQ(c.failureMessage != nullptr && std::wstring(message) == c.failureMessage, LogHas(message))
                << ToUtf8(message);
        }
        EXPECT_FALSE(LogHas(L"RunSetup start"));
        // The record asks for the consumer marker, but the removal failed, so the marker's log
        // line must be absent.
        EXPECT_FALSE(LogHas(L"SetKey C2L success"));
        EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER30));
        const std::vector<std::vector<std::wstring>> after = {
            RegTreeLines(HKEY_LOCAL_MACHINE, desk), RegTreeLines(HKEY_CURRENT_USER, desk),
            RegTreeLines(HKEY_LOCAL_MACHINE, carryOver), RegTreeLines(HKEY_CURRENT_USER, carryOver)};
        EXPECT_EQ(before, after);
        for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            EXPECT_FALSE(RegKeyExists(hive, desk + L"_bak"));
        }
    }
    RegRemoveTree(HKEY_LOCAL_MACHINE, ghostEntry);
}

// Interactive: the run's own flag for the first record, 1 for the others,
// whatever the user chose; the strategies that remove silently give 1 to all.
TEST_F(Strategies, SilentFlagOfEachRecordInAnInteractiveRun)
{
    // firstInteractive tells whether the first record gets the run's own flag 0. The second record
    // is expected to get 1 in both cases.
    struct {
        const char* name;
        Strategy strategy;
        int status;
        bool firstInteractive;
    } const cases[] = {
        {"different product", DoDiffProductInstall, 1, true},
        {"major upgrade", DoMajorUpgrade, 4, false},
    };
    const std::wstring codes[] = {L"{0D0D0D0D-0000-4000-8000-0000000F1A51}", L"{0D0D0D0D-0000-4000-8000-0000000F1A52}"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_products.m_installedProducts.clear();
        std::vector<std::wstring> traces;
        for (const std::wstring& code : codes) {
            // Each code has a trace file of its own, so the two command lines can be told apart.
            // An old file is deleted first, since it could pass for a trace of this run.
            traces.push_back(TempFolder() + L"\\strategy-" + code + L".txt");
            ::DeleteFileW(traces.back().c_str());
            // Windows Installer form entries that run the uninstaller fixture;
            // the second stays, so nothing is installed afterwards.
            std::wstring command = RegisterMsiEntryRunningFixture(code, traces.back());
            ASSERT_FALSE(command.empty());
            // The first code is recognised by its address, which works because the loop variable
            // is a reference into the array. The other entry is overwritten with the same command
            // plus "/keep".
            if (&code != &codes[0]) {
                ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, MsiEntryKey(code), L"UninstallString", command + L" /keep"));
            }
            auto record = std::make_unique<CInstalledProduct>();
            record->m_strRegPath = L"Quillon Streamer Lite";
            record->m_strProductCode = code;
            record->m_strUninstallCode = code;
            record->m_strLogPath = m_folder + L"\\uninstall.txt";
            record->m_nUpdateStat = c.status;
            m_products.m_installedProducts.push_back(std::move(record));
        }

        Run(c.strategy, 0);

        const std::string first = CUninstallerTrace(traces[0]).Get("cmdline");
        const std::string second = CUninstallerTrace(traces[1]).Get("cmdline");
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        // "/qn" is the msiexec switch for no user interface. For the different product
        // firstInteractive is true, so the first command line must not contain it; for the major
        // upgrade it must.
        EXPECT_EQ(!c.firstInteractive, first.find(" /qn /l*v ") != std::string::npos) << first;
        EXPECT_NE(std::string::npos, second.find(" /qn /l*v ")) << second;
        // For the different product the lines to find are "m_nUpdateStat:1, bSilent:0, ..." and
        // then the same with bSilent:1. For the major upgrade both have status 4 and bSilent:1.
        const std::wstring flags = L"m_nUpdateStat:" + std::to_wstring(c.status) + L", bSilent:";
        EXPECT_TRUE(LogHasInOrder({flags + (c.firstInteractive ? L"0" : L"1") + L", m_bUseMsiInstaller:1",
                                   flags + L"1, m_bUseMsiInstaller:1"}));
        EXPECT_FALSE(LogHas(L"RunSetup start"));
        // Both cases register the same two codes, so the entries are taken out before the next
        // case begins.
        for (const std::wstring& code : codes) {
            RegRemoveTree(HKEY_LOCAL_MACHINE, MsiEntryKey(code));
        }
    }
}

// A record of status 1 is removed like an older version, but the package is told nothing of an
// upgrade: both properties are recorded as the bare "-".
TEST_F(Strategies, DifferentProductIsRemovedAndThePackageInstalledAsNew)
{
    ASSERT_TRUE(InstallPackage(PACKAGE_LITE10));
    AddRecord(PACKAGE_LITE10, 1);

    Run(DoDiffProductInstall);

    EXPECT_FALSE(PackageInstalled(PACKAGE_LITE10));
    ASSERT_TRUE(PackageInstalled(PACKAGE_STREAMER30));
    EXPECT_EQ(L"-", TraceOf(PACKAGE_STREAMER30, L"CA_UPGRADE"));
    EXPECT_EQ(L"-", TraceOf(PACKAGE_STREAMER30, L"CA_SERVERMODE"));
}

}  // namespace
}  // namespace test
}  // namespace oldscan
