// The carry-over of settings on the real registry of the prefix, in both
// hives: what is copied aside, what comes back after an uninstall that took
// the settings with it, and the updater flags.
#include <gtest/gtest.h>

#include "SetupFixtures.h"
#include "TestSupport.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoReg.h"
#include "setup/RecoveryRecord.h"
#include "setup/SettingsCarryOver.h"
#include "system/Registry.h"
#include "system/Text.h"

namespace oldscan {
namespace test {
namespace {


// Some checks guard against a copy into itself, whose breach ends the process
// by stack overflow rather than failing an expectation. Such a check is a
// disabled test that this executable runs in a process of its own; it leaves
// a marker when it ran to its end without a failure.
std::wstring OwnProcessMarker(const std::string& test)
{
    // The child writes this file and the parent looks for it, so both must build the same path
    // from the same "Suite.Name" text.
    return TempFolder() + L"\\" + ToWide(test) + L".passed";
}

void MarkPassedInOwnProcess()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Covers failures recorded up to this call, so it has to be the last statement of the test. A
    // failed ASSERT returns from the test before reaching it and leaves no marker either.
    if (!::testing::Test::HasFailure()) {
        WriteTextFile(OwnProcessMarker(std::string(info->test_suite_name()) + "." + info->name()), "passed");
    }
}

::testing::AssertionResult PassesInOwnProcess(const std::string& test)
{
    ::DeleteFileW(OwnProcessMarker(test).c_str());
    // The old marker is deleted first, so one from an earlier run cannot count. The filter names a
    // single test, and the extra flag is needed because gtest skips names starting with DISABLED_.
    const DWORD exitCode = RunAndWait(L"\"" + BinPath(L"setup_tests.exe") +
                                      L"\" --gtest_also_run_disabled_tests --gtest_filter=" + ToWide(test));
    // The exit code alone proves too little: gtest also ends with 0 when the filter matches no
    // test. The marker shows that the body ran to its end.
    if (exitCode == 0 && FileExists(OwnProcessMarker(test))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << test << " failed or ended its process (exit code " << exitCode << ")";
}

// Works on the product's keys in both hives, cleared before and after each test. One record goes
// through a whole test: saving notes in it what was copied and where, and restoring reads those
// notes, so the two calls must be given the same object.
class CarryOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearQuillonKeys();
        ResetLog();
        m_record.m_strRegPath = STREAMER_KEY;
        m_record.m_strZupName = L"QNST00";
        m_record.m_nUpdateStat = 4;
    }
    void TearDown() override { ClearQuillonKeys(); }

    // The settings a user made, and a subkey, in the given hive.
    static void PutSettings(HKEY hive, const std::wstring& path, const std::wstring& nick)
    {
        // A string, a number and a value one level down: a copy must keep the types and follow
        // subkeys to bring all three back.
        RegSetString(hive, path, L"Nick", nick);
        RegSetDword(hive, path, L"ServerPort", 5900);
        RegSetString(hive, path + L"\\Peers", L"office", L"10.0.0.7");
    }
    // What the product's uninstaller does: its key goes, settings and all.
    static void Uninstall(const std::wstring& path)
    {
        // The copies lie beside this key, not below it, so removing the tree leaves them standing.
        RegRemoveTree(HKEY_LOCAL_MACHINE, path);
        RegRemoveTree(HKEY_CURRENT_USER, path);
    }

    CInstalledProduct m_record;
};

TEST_F(CarryOver, MajorUpgradeBringsBothHivesBackAndRemovesTheCopies)
{
    const std::wstring key = QuillonPath(STREAMER_KEY);
    // Different names per hive, so that a copy restored into the wrong hive shows.
    PutSettings(HKEY_LOCAL_MACHINE, key, L"machine");
    PutSettings(HKEY_CURRENT_USER, key, L"user");

    SaveSettings(&m_record);
    EXPECT_TRUE(m_record.m_machineBackup.m_bCopied);
    EXPECT_TRUE(m_record.m_userBackup.m_bCopied);
    // The flag stays FALSE although the copy does lie beside the key: on this path "_bak" is the
    // usual place, and the flag is set on the compatible path below.
    EXPECT_FALSE(m_record.m_machineBackup.m_bSiblingCopy);
    EXPECT_EQ(key, m_record.m_machineBackup.m_strSourceKey);
    EXPECT_EQ(key + L"_bak", m_record.m_machineBackup.m_strBackupKey);
    EXPECT_EQ(key + L"_bak", m_record.m_userBackup.m_strBackupKey);
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key + L"_bak", L"Nick"));
    EXPECT_EQ(L"10.0.0.7", RegGetString(HKEY_CURRENT_USER, key + L"_bak\\Peers", L"office"));

    Uninstall(key);
    RestoreSettings(&m_record, TRUE);

    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // The saved copy of each hive goes back to its own hive, and the copy is removed
        // afterwards.
        EXPECT_EQ(hive == HKEY_LOCAL_MACHINE ? L"machine" : L"user", RegGetString(hive, key, L"Nick"));
        EXPECT_EQ(5900u, RegGetDword(hive, key, L"ServerPort", 0));
        EXPECT_EQ(L"10.0.0.7", RegGetString(hive, key + L"\\Peers", L"office"));
        EXPECT_FALSE(RegKeyExists(hive, key + L"_bak"));
    }
    // The record does not have m_bConsumerUpgrade set, so the marker step must not run.
    EXPECT_FALSE(LogHas(L"SetKey C2L success"));
}

TEST_F(CarryOver, RestoreMergesIntoWhatTheUninstallerLeft)
{
    const std::wstring key = QuillonPath(STREAMER_KEY);
    RegSetString(HKEY_LOCAL_MACHINE, key, L"Nick", L"old");
    SaveSettings(&m_record);
    ASSERT_EQ(L"old", RegGetString(HKEY_LOCAL_MACHINE, key + L"_bak", L"Nick"));
    // The key still exists when the settings come back, with one value that clashes with the copy
    // and one the copy does not know.
    RegSetString(HKEY_LOCAL_MACHINE, key, L"Nick", L"left by the uninstaller");
    RegSetString(HKEY_LOCAL_MACHINE, key, L"Leftover", L"kept");

    RestoreSettings(&m_record, TRUE);

    // The saved value wins the clash, and the unknown one survives: the restore writes over the
    // key without emptying it first.
    EXPECT_EQ(L"old", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
    EXPECT_EQ(L"kept", RegGetString(HKEY_LOCAL_MACHINE, key, L"Leftover"));
}

TEST_F(CarryOver, ProductWithoutUserKeyIsSavedInTheMachineHiveOnly)
{
    const std::wstring key = QuillonPath(STREAMER_KEY);
    PutSettings(HKEY_LOCAL_MACHINE, key, L"machine");

    SaveSettings(&m_record);
    EXPECT_TRUE(m_record.m_machineBackup.m_bCopied);
    // A missing source key is no copy rather than an error, and it leaves no empty "_bak" behind.
    EXPECT_FALSE(m_record.m_userBackup.m_bCopied);
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key + L"_bak"));

    Uninstall(key);
    RestoreSettings(&m_record, TRUE);
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
    // Restoring goes by what was copied: without a user copy it must not create a user key the
    // product never had.
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, key));
}

TEST_F(CarryOver, FailedCopyBackKeepsTheBackup)
{
    const std::wstring key = QuillonPath(STREAMER_KEY);
    PutSettings(HKEY_LOCAL_MACHINE, key, L"machine");
    SaveSettings(&m_record);
    // Needed for the end of the test to mean anything: there must be a copy that could be lost.
    ASSERT_TRUE(m_record.m_machineBackup.m_bCopied);
    Uninstall(key);
    // A source key that can't be created (a name part longer than 255
    // characters) makes the copy back fail.
    m_record.m_machineBackup.m_strSourceKey = QuillonPath(std::wstring(300, L'x'));

    RestoreSettings(&m_record, TRUE);

    // After the uninstall this copy is the last place the settings exist, so it may be deleted
    // only once the copy back has succeeded.
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key + L"_bak", L"Nick"));
}

TEST_F(CarryOver, UninstallThatFailedStillGetsItsSettingsBackAndTheCopyRemoved)
{
    const std::wstring key = QuillonPath(STREAMER_KEY);
    PutSettings(HKEY_LOCAL_MACHINE, key, L"machine");
    SaveSettings(&m_record);
    // The product key is never removed in this test, so the checks after the restore would pass
    // even if no copy had been made. This one rules that out.
    ASSERT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key + L"_bak", L"Nick")) << "nothing was copied aside";
    // Nothing removed at all.
    RestoreSettings(&m_record, TRUE);
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"_bak"));
}

TEST_F(CarryOver, LegacyConsumerServerGetsTheMarkerOnRestore)
{
    m_record.m_strRegPath = L"Quillon Remote Server";
    m_record.m_bConsumerUpgrade = TRUE;
    SaveSettings(&m_record);  // no key at all: nothing to copy
    EXPECT_FALSE(m_record.m_machineBackup.m_bCopied);

    // The marker does not depend on a copy: the key did not exist, and writing the value creates
    // it.
    RestoreSettings(&m_record, TRUE);

    // The fallback is 0, so a 1 can only have been read from the registry.
    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, QuillonPath(L"Quillon Remote Server"), L"ConsumerUpgrade", 0));
    EXPECT_TRUE(LogHas(L"SetKey C2L success"));
}

TEST_F(CarryOver, MarkerThatCannotBeWrittenIsLogged)
{
    // Called directly with a key name too long to be created, since the failure is reported
    // through the log.
    SetConsumerUpgrade(QuillonPath(std::wstring(300, L'x')));
    EXPECT_TRUE(LogHas(L"SetKey C2L failed"));
    EXPECT_FALSE(LogHas(L"SetKey C2L success"));
}

TEST_F(CarryOver, WithoutUpdaterNameNothingIsSavedOrWrittenBack)
{
    // The Platforms key itself, which a path without a name would open.
    RegSetDword(HKEY_LOCAL_MACHINE, PLATFORMS_KEY, L"EnableUpgradeEx", 0);
    // Both spellings leave no name: appended to the Platforms path, either would lead to the
    // Platforms key itself instead of an updater's subkey.
    for (const wchar_t* name : {L"", L"\\"}) {
        m_record.m_strZupName = name;
        // Set beforehand so that saving has to clear it; a flag left TRUE would let a later
        // restore write back flags that were never read.
        m_record.m_bUpdaterFlagsSaved = TRUE;
        SaveSettings(&m_record);
        EXPECT_FALSE(m_record.m_bUpdaterFlagsSaved) << "ZUP_NAME \"" << ToUtf8(name) << "\"";
        // Marker values 7 and 8 differ from the stored 0 and from the defaults 1 and 0, so any
        // write to the outputs on a failed read would show.
        DWORD enableUpgradeEx = 7;
        DWORD neverRemindMe = 8;
        EXPECT_FALSE(ReadUpdaterFlags(name, &enableUpgradeEx, &neverRemindMe))
            << "ZUP_NAME \"" << ToUtf8(name) << "\"";
        EXPECT_EQ(7u, enableUpgradeEx);
        EXPECT_EQ(8u, neverRemindMe);
        WriteUpdaterFlags(name, 5, 6);
        // Writing 5 and 6 without a name must change neither the value that is there nor add the
        // one that is not.
        EXPECT_EQ(0u, RegGetDword(HKEY_LOCAL_MACHINE, PLATFORMS_KEY, L"EnableUpgradeEx", 9));
        EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, PLATFORMS_KEY, L"NeverRemindMe"));
    }
    EXPECT_TRUE(LogHas(L"No updater name in path:Quillon Streamer, updater flags not saved"));
}

// REGKEYPATH and REGBACKTO as setup.ini may spell the same key: each names
// that key, its copy lies beside it, and settings come back into it.
TEST_F(CarryOver, KeyPathsNameTheKeyHoweverTheyAreWritten)
{
    // The name must match the disabled test exactly. A misspelt one would run nothing, and the
    // missing marker would then fail this check.
    EXPECT_TRUE(PassesInOwnProcess("CarryOver.DISABLED_KeyPathsInOwnProcess"));
}

// Reads each spelling through a real setup.ini, then takes the resulting path through both ways of
// carrying settings: save, uninstall and restore for a major upgrade, and the same for a
// compatible product.
TEST_F(CarryOver, DISABLED_KeyPathsInOwnProcess)
{
    struct {
        const char* name;
        const wchar_t* regKeyPath;
        const wchar_t* regBackTo;
    } const cases[] = {
        {"trailing backslash", L"Quillon Streamer\\", L"Quillon Streamer\\"},
        {"leading and doubled backslashes", L"\\Quillon Streamer\\\\", L"\\\\Quillon Streamer"},
        {"another letter case", L"quillon STREAMER", L"QUILLON streamer\\"},
    };
    const std::wstring key = QuillonPath(STREAMER_KEY);
    const std::wstring ini = MakeScratchFolder(L"keypaths") + L"\\setup.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp clears the keys once per test, not per case, and a copy left by one case would
        // hide a failure in the next.
        ClearQuillonKeys();
        ASSERT_TRUE(WriteTextFile(ini, "[OLDSCAN]\r\nCOMPATIBLE_NUM=1\r\n[COMPATIBLE_0]\r\nREGBACKTO=" +
                                           ToUtf8(c.regBackTo) + "\r\n[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\n"
                                           "REGKEYPATH_0=" + ToUtf8(c.regKeyPath) + "\r\n"));
        CProductInfoReg products;
        products.ReadSetupIniFrom(ini);
        ASSERT_EQ(1u, products.m_regKeyPaths.size());
        ASSERT_EQ(1, products.GetCompatibleCount());
        // Compared without case because the third spelling may keep its own letters; the registry
        // treats such names as the same key.
        EXPECT_TRUE(EqualsNoCase(STREAMER_KEY, products.m_regKeyPaths[0].m_strPath))
            << ToUtf8(products.m_regKeyPaths[0].m_strPath);
        EXPECT_TRUE(EqualsNoCase(STREAMER_KEY, products.GetCompatibleProduct(0)->m_strRegBackTo));

        // Major path: the copy is the sibling, never a subkey of its source.
        PutSettings(HKEY_LOCAL_MACHINE, key, L"machine");
        m_record.m_strRegPath = products.m_regKeyPaths[0].m_strPath;
        SaveSettings(&m_record);
        EXPECT_TRUE(m_record.m_machineBackup.m_bCopied);
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"_bak"));
        // Shows what an untrimmed path would do: "Quillon Streamer\" with "_bak" appended names a
        // subkey "_bak" of the source, and the copy would then run into itself.
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"\\_bak"));
        Uninstall(key);
        RestoreSettings(&m_record, TRUE);
        EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"_bak"));

        // Compatible path: a REGBACKTO naming the product key is the sibling
        // path, so the key is copied back, not onto itself and then deleted.
        CInstalledProduct compatible;
        compatible.m_strRegPath = products.m_regKeyPaths[0].m_strPath;
        compatible.m_nUpdateStat = 8;
        // Points into `products`, which is declared earlier in the loop body and so outlives this
        // record.
        compatible.m_pCompatible = products.GetCompatibleProduct(0);
        SaveSettingsForCompatible(&compatible);
        // REGBACKTO names the product's own key here, so the copy has to wait beside it until the
        // uninstall is over.
        EXPECT_TRUE(compatible.m_machineBackup.m_bSiblingCopy);
        Uninstall(key);
        RestoreSettingsForCompatible(&compatible, TRUE);
        // Had the key been taken as a separate target, the settings would have been copied onto
        // themselves and then removed with the old key.
        EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick"));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"_bak"));
    }
    // The log is not reset between the cases; this line comes from the first spelling.
    EXPECT_TRUE(LogHas(L"Registry path Quillon Streamer\\ read as Quillon Streamer"));
    // Stays last, so that a process that dies in a copy, or a check that fails above, leaves no
    // marker.
    MarkPassedInOwnProcess();
}

TEST_F(CarryOver, DISABLED_CopyKeyRefusalInOwnProcess)
{
    const std::wstring key = QuillonPath(STREAMER_KEY);
    PutSettings(HKEY_LOCAL_MACHINE, key, L"machine");
    // A direct subkey, the source with a trailing backslash, the source itself, and a deeper path
    // in capitals: the comparison has to see through both the backslash and the letter case.
    for (const std::wstring& inside : {key + L"\\_bak", key + L"\\", key, ToUpper(key) + L"\\Peers\\x"}) {
        EXPECT_FALSE(CRegistry::CopyKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, key, inside)) << ToUtf8(inside);
    }
    // A refusal must come before anything is created, so no part of the destination may exist.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"\\_bak"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key + L"\\Peers\\x"));
    MarkPassedInOwnProcess();
}

TEST_F(CarryOver, CopyKeyRefusesADestinationInsideItsSource)
{
    // Stop here otherwise: what a copy into itself left would end this process too.
    ASSERT_TRUE(PassesInOwnProcess("CarryOver.DISABLED_CopyKeyRefusalInOwnProcess"));
    const std::wstring key = QuillonPath(STREAMER_KEY);
    // Written after the other process has ended, because its fixture clears these same keys in the
    // same registry.
    PutSettings(HKEY_LOCAL_MACHINE, key, L"machine");
    // A sibling whose name only starts with the source's, and another hive.
    EXPECT_TRUE(CRegistry::CopyKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, key, key + L"_bak"));
    // The same path in the other hive is a different key, so the refusal must take the hive into
    // account.
    EXPECT_TRUE(CRegistry::CopyKey(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, key, key));
    EXPECT_EQ(L"machine", RegGetString(HKEY_CURRENT_USER, key, L"Nick"));
}

// One state of the updater's platform key and what saving must make of it. The values are pointers
// so that an absent value differs from a stored 0; without a platform key they are not used.
struct UpdaterFlagsCase {
    const char* name;
    bool platformKey;
    const DWORD* enableUpgradeEx;  // null: value absent
    const DWORD* neverRemindMe;
    BOOL saved;
    DWORD savedEnable;
    DWORD savedNever;
};

// Named constants because the rows need addresses to point to.
const DWORD ZERO = 0;
const DWORD ONE = 1;
const DWORD SEVEN = 7;

TEST_F(CarryOver, UpdaterFlagsAreSavedFromThePlatformKey)
{
    // An absent EnableUpgradeEx counts as 1 and an absent NeverRemindMe as 0, and the flags still
    // count as saved. A missing key is another matter: nothing is saved and both numbers are 0.
    // The 7 in the first row shows that the number is kept as it stands, not reduced to 0 or 1.
    const UpdaterFlagsCase cases[] = {
        {"both values", true, &ZERO, &SEVEN, TRUE, 0, 7},
        {"no EnableUpgradeEx: 1", true, nullptr, &ONE, TRUE, 1, 1},
        {"no values: the defaults", true, nullptr, nullptr, TRUE, 1, 0},
        {"no platform key", false, &ZERO, &ONE, FALSE, 0, 0},
    };
    const std::wstring platform = std::wstring(PLATFORMS_KEY) + L"\\QNST00";
    for (const auto& c : cases) {
        // Saving also writes a recovery record, whose flags take precedence in a later save.
        // Without clearing, a row would get the flags of the row before it.
        ClearQuillonKeys();
        if (c.platformKey) {
            // Created apart from the values, so that the row without values still has a key.
            RegCreate(HKEY_LOCAL_MACHINE, platform);
            if (c.enableUpgradeEx) RegSetDword(HKEY_LOCAL_MACHINE, platform, L"EnableUpgradeEx", *c.enableUpgradeEx);
            if (c.neverRemindMe) RegSetDword(HKEY_LOCAL_MACHINE, platform, L"NeverRemindMe", *c.neverRemindMe);
        }
        // The same record serves all rows, so the last one also shows that saving resets the flags
        // and numbers of the row before.
        SaveSettings(&m_record);
        EXPECT_EQ(c.saved, m_record.m_bUpdaterFlagsSaved) << c.name;
        EXPECT_EQ(c.savedEnable, m_record.m_dwEnableUpgradeEx) << c.name;
        EXPECT_EQ(c.savedNever, m_record.m_dwNeverRemindMe) << c.name;
    }
}

TEST_F(CarryOver, UpdaterFlagsAreWrittenOnlyIntoAnExistingPlatformKey)
{
    const std::wstring platform = std::wstring(PLATFORMS_KEY) + L"\\QNST00";
    // The key belongs to the updater: without it nothing is written, and no empty key is left to
    // suggest an updater is there.
    WriteUpdaterFlags(L"QNST00", 0, 1);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, platform));

    RegCreate(HKEY_LOCAL_MACHINE, platform);
    WriteUpdaterFlags(L"QNST00", 0, 1);
    // The fallback of 99 separates a stored 0 from a missing value.
    EXPECT_EQ(0u, RegGetDword(HKEY_LOCAL_MACHINE, platform, L"EnableUpgradeEx", 99));
    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, platform, L"NeverRemindMe", 99));
}

// The record beside the copies holds what the next run needs once the
// removal took the platform values: a run after a cut takes the flags from
// it, not the defaults a removal or install left.
TEST_F(CarryOver, UpdaterFlagsOfACutRunComeFromItsRecoveryRecord)
{
    const std::wstring platform = std::wstring(PLATFORMS_KEY) + L"\\QNST00";
    // 0 and 1 are the reverse of the defaults 1 and 0, so the checks below can tell the recorded
    // flags from defaults.
    RegSetDword(HKEY_LOCAL_MACHINE, platform, L"EnableUpgradeEx", 0);
    RegSetDword(HKEY_LOCAL_MACHINE, platform, L"NeverRemindMe", 1);
    m_record.m_strProductCode = L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F200}";
    m_record.m_strUninstallCode = m_record.m_strProductCode;
    // The product has no settings key here, yet the record is written: it must exist whether or
    // not there was anything to copy.
    SaveSettings(&m_record);

    CInstalledProduct recorded;
    // Saving leaves the record at the copying phase; moving it on to the removal is a separate
    // call, made below.
    EXPECT_EQ(static_cast<DWORD>(RECOVERY_COPYING), ReadRecordedPhase(m_record.GetProductKeyPath()));
    // Filled from the registry with nothing but the key path to go by, as a new process would have
    // to do it.
    EXPECT_TRUE(ReadRecordedProduct(m_record.GetProductKeyPath(), &recorded));
    EXPECT_EQ(m_record.m_strUninstallCode, recorded.m_strUninstallCode);
    EXPECT_EQ(std::wstring(STREAMER_KEY), recorded.m_strRegPath);
    EXPECT_TRUE(recorded.m_bUpdaterFlagsSaved);
    SetRecoveryPhase(m_record, RECOVERY_REMOVING);
    EXPECT_EQ(static_cast<DWORD>(RECOVERY_REMOVING), ReadRecordedPhase(m_record.GetProductKeyPath()));

    // The removal deleted the values; the run after the cut saves again.
    RegSetDword(HKEY_LOCAL_MACHINE, platform, L"EnableUpgradeEx", 1);
    // The platform key now holds 1 and 0, the defaults that a removal or install leaves.
    RegSetDword(HKEY_LOCAL_MACHINE, platform, L"NeverRemindMe", 0);
    // A fresh record without flags, standing for the next start of the program: whatever it knows
    // must come from the registry.
    CInstalledProduct again;
    again.m_strRegPath = STREAMER_KEY;
    again.m_strZupName = L"QNST00";
    SaveSettings(&again);
    EXPECT_TRUE(again.m_bUpdaterFlagsSaved);
    // The recorded 0 and 1 win over the 1 and 0 now in the platform key.
    EXPECT_EQ(0u, again.m_dwEnableUpgradeEx);
    EXPECT_EQ(1u, again.m_dwNeverRemindMe);
    // The second save writes the record again and must keep the first run's 0. Taking over the
    // current 1 would lose the user's choice at the next cut.
    EXPECT_EQ(0u, RegGetDword(HKEY_LOCAL_MACHINE, m_record.GetProductKeyPath() + L"_run", L"EnableUpgradeEx", 9));

    RemoveRecoveryRecord(m_record.GetProductKeyPath());
    // RECOVERY_NONE is what reading gives when there is no record, so it needs no separate check
    // for the key.
    EXPECT_EQ(static_cast<DWORD>(RECOVERY_NONE), ReadRecordedPhase(m_record.GetProductKeyPath()));
}

// The same fixture for a product that is replaced by a compatible one. The entry's REGBACKTO
// decides the way: a distinct key receives the settings, while an empty name or one at or below
// the product's own key sends them back to where they were.
class CompatibleCarryOver : public CarryOver {
protected:
    void SetUp() override
    {
        // Has to come first: it sets the path and status that the next lines replace.
        CarryOver::SetUp();
        m_record.m_strRegPath = L"Quillon Remote Desk";
        m_record.m_nUpdateStat = 8;
        // The record holds a plain pointer; the entry is a member of the fixture and lives as long
        // as the test.
        m_record.m_pCompatible = &m_compatible;
    }
    CCompatibleProduct m_compatible;
};

TEST_F(CompatibleCarryOver, DistinctRegBackToReceivesTheSettingsAndTheOldKeyGoes)
{
    const std::wstring oldKey = QuillonPath(L"Quillon Remote Desk");
    const std::wstring newKey = QuillonPath(L"Quillon Streamer");
    m_compatible.m_strRegBackTo = L"Quillon Streamer";
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        PutSettings(hive, oldKey, L"desk");
        // The target already holds settings of its own, one that clashes and one that does not, so
        // the result shows whether the restore merges or replaces.
        RegSetString(hive, newKey, L"Nick", L"streamer");
        RegSetString(hive, newKey, L"OnlyNew", L"stays");
    }

    SaveSettingsForCompatible(&m_record);
    // The target is a key of its own, so the flag stays FALSE although the copy lies beside the
    // old key for now.
    EXPECT_FALSE(m_record.m_machineBackup.m_bSiblingCopy);
    // Held beside the old key until the removal went through.
    EXPECT_EQ(oldKey + L"_bak", m_record.m_machineBackup.m_strBackupKey);
    // The target must stay untouched until the restore: if the removal fell through, its own
    // settings would already be overwritten.
    EXPECT_EQ(L"streamer", RegGetString(HKEY_LOCAL_MACHINE, newKey, L"Nick"));
    EXPECT_TRUE(m_record.m_userBackup.m_bCopied);
    EXPECT_FALSE(m_record.m_bUpdaterFlagsSaved);
    Uninstall(oldKey);
    RestoreSettingsForCompatible(&m_record, TRUE);

    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // The old product's value wins the clash, the target's other value stays, and the subkeys
        // come along, in each hive.
        EXPECT_EQ(L"desk", RegGetString(hive, newKey, L"Nick"));
        EXPECT_EQ(L"stays", RegGetString(hive, newKey, L"OnlyNew"));
        EXPECT_EQ(L"10.0.0.7", RegGetString(hive, newKey + L"\\Peers", L"office"));
        // The settings have moved for good: neither the old key nor its copy may be left.
        EXPECT_FALSE(RegKeyExists(hive, oldKey));
        EXPECT_FALSE(RegKeyExists(hive, oldKey + L"_bak"));
    }
}

TEST_F(CompatibleCarryOver, EmptyOrSameRegBackToUsesTheSiblingAndRemovesIt)
{
    const std::wstring oldKey = QuillonPath(L"Quillon Remote Desk");
    // A key inside the product key would go with it: the same as naming the key.
    for (const wchar_t* regBackTo : {L"", L"quillon REMOTE desk", L"Quillon Remote Desk\\Carried"}) {
        // Each spelling starts from empty hives, so a copy from the one before cannot pass for its
        // own.
        ClearQuillonKeys();
        m_compatible.m_strRegBackTo = regBackTo;
        PutSettings(HKEY_LOCAL_MACHINE, oldKey, L"desk");

        SaveSettingsForCompatible(&m_record);
        EXPECT_TRUE(m_record.m_machineBackup.m_bSiblingCopy);
        EXPECT_EQ(oldKey + L"_bak", m_record.m_machineBackup.m_strBackupKey);
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, oldKey + L"_bak"));
        Uninstall(oldKey);
        RestoreSettingsForCompatible(&m_record, TRUE);

        // The settings come back to the product key itself, also for the name that points below
        // it.
        EXPECT_EQ(L"desk", RegGetString(HKEY_LOCAL_MACHINE, oldKey, L"Nick")) << "REGBACKTO " << ToUtf8(regBackTo);
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, oldKey + L"_bak"));
    }
}

TEST_F(CompatibleCarryOver, RecordWithoutCompatibleEntryIsLeftAlone)
{
    m_record.m_pCompatible = nullptr;
    // Set by hand: if it is still TRUE afterwards, the call returned before resetting anything in
    // the record.
    m_record.m_machineBackup.m_bCopied = TRUE;
    // There are settings to copy, so the missing "_bak" key is due to the absent entry and not to
    // an empty source.
    PutSettings(HKEY_LOCAL_MACHINE, QuillonPath(L"Quillon Remote Desk"), L"desk");
    SaveSettingsForCompatible(&m_record);
    EXPECT_TRUE(m_record.m_machineBackup.m_bCopied);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonPath(L"Quillon Remote Desk_bak")));
}

TEST(RegBackTo, PathIsBelowTheMakersKeyOrEmpty)
{
    CCompatibleProduct compatible;
    // An empty name gives an empty path, not the maker's key itself. Otherwise settings could be
    // written straight into the key that holds the other products.
    EXPECT_EQ(L"", GetRegBackToPath(&compatible));
    compatible.m_strRegBackTo = L"Quillon Streamer";
    EXPECT_EQ(L"Software\\Quillon Inc.\\Quillon Streamer", GetRegBackToPath(&compatible));
}

}  // namespace
}  // namespace test
}  // namespace oldscan
