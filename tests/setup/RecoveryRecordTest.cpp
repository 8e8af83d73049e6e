// The recovery record on the real registry of the prefix: a record proves
// itself before the recovery follows it, is set in place, and takes with it
// the keys that were made only to hold it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SetupFixtures.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "UninstallFixture.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoIni.h"
#include "product/ProductInfoReg.h"
#include "setup/InterruptedRun.h"
#include "setup/RecoveryRecord.h"
#include "setup/SettingsCarryOver.h"
#include "system/Text.h"

namespace oldscan {
namespace test {
namespace {

const wchar_t DESK[] = L"Quillon Remote Desk";
const wchar_t BESIDE_MAKER_KEY[] = L"Software\\Quillon Inc._run";

std::wstring RecordOf(const wchar_t* regPath)
{
    return QuillonPath(regPath) + L"_run";
}

// A record as a cut run of the checker writes it, for the edition of `regPath`.
void PutRecord(const std::wstring& record, const wchar_t* regPath, DWORD phase)
{
    RegSetString(HKEY_LOCAL_MACHINE, record, L"RegPath", regPath);
    RegSetString(HKEY_LOCAL_MACHINE, record, L"ProductCode", EDITION_CODE);
    RegSetString(HKEY_LOCAL_MACHINE, record, L"UninstallCode", EDITION_CODE);
    RegSetString(HKEY_LOCAL_MACHINE, record, L"ZupName", L"QNST00");
    RegSetDword(HKEY_LOCAL_MACHINE, record, L"MsiInstaller", 0);
    RegSetDword(HKEY_LOCAL_MACHINE, record, L"EntryForm", ENTRY_FORM_INSTALLSHIELD);
    RegSetDword(HKEY_LOCAL_MACHINE, record, L"EnableUpgradeEx", 0);
    RegSetDword(HKEY_LOCAL_MACHINE, record, L"NeverRemindMe", 1);
    RegSetDword(HKEY_LOCAL_MACHINE, record, L"Phase", phase);
}

// Every key and value of the maker's key in both hives but the record's own.
std::vector<std::string> MakerKeysWithout(const std::wstring& record)
{
    std::vector<std::string> lines;
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (const std::wstring& line : RegTreeLines(hive, QUILLON_KEY)) {
            if (line.find(record) == std::wstring::npos) {
                lines.push_back(ToUtf8(line));
            }
        }
    }
    return lines;
}

std::string LogText()
{
    std::string text;
    for (const std::wstring& line : LogLines()) {
        text += "    " + ToUtf8(line) + "\n";
    }
    return text;
}

struct LyingRecord {
    const char* name;
    std::wstring record;
    std::function<void(const std::wstring& record)> write;
    std::wstring why;
};

class RecoveryRecordCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clear();
        ResetLog();
        m_products.m_regKeyPaths.resize(1);
        m_products.m_regKeyPaths[0].m_strPath = STREAMER_KEY;
    }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        ClearQuillonKeys();
        RegRemoveTree(HKEY_LOCAL_MACHINE, BESIDE_MAKER_KEY);
        RegRemoveTree(HKEY_LOCAL_MACHINE, L"Software\\Quillon Inc._bak");
    }

    CProductInfoReg m_products;
};

// Each record lies in one way; the recovery must remove it, log why, and
// leave every key it names as it was: the other product's key, the maker's
// key itself, the streamer's copies.
TEST_F(RecoveryRecordCheck, ARecordThatLiesIsRemovedAndNothingItNamesIsTouched)
{
    const std::wstring streamerRecord = RecordOf(STREAMER_KEY);
    const LyingRecord rows[] = {
        {"another product's RegPath", streamerRecord,
         [](const std::wstring& r) { PutRecord(r, DESK, RECOVERY_REMOVING); },
         L"its RegPath names Software\\Quillon Inc.\\Quillon Remote Desk, not Software\\Quillon Inc.\\Quillon Streamer"},
        {"an empty RegPath", streamerRecord, [](const std::wstring& r) { PutRecord(r, L"", RECOVERY_REMOVING); },
         L"its RegPath names Software\\Quillon Inc., not Software\\Quillon Inc.\\Quillon Streamer"},
        {"beside the maker's key", BESIDE_MAKER_KEY,
         [](const std::wstring& r) { PutRecord(r, L"", RECOVERY_INSTALLING); },
         L"it lies outside Software\\Quillon Inc."},
        {"a phase of text", streamerRecord,
         [](const std::wstring& r) {
             PutRecord(r, STREAMER_KEY, RECOVERY_REMOVING);
             RegSetString(HKEY_LOCAL_MACHINE, r, L"Phase", L"4");
         },
         L"its value Phase is not a number"},
        {"an uninstall code of a number", streamerRecord,
         [](const std::wstring& r) {
             PutRecord(r, STREAMER_KEY, RECOVERY_REMOVING);
             RegSetDword(HKEY_LOCAL_MACHINE, r, L"UninstallCode", 7);
         },
         L"its value UninstallCode is not text"},
        {"no phase", streamerRecord,
         [](const std::wstring& r) {
             PutRecord(r, STREAMER_KEY, RECOVERY_REMOVING);
             RegRemoveValue(HKEY_LOCAL_MACHINE, r, L"Phase");
         },
         L"it has no phase"},
    };
    for (const LyingRecord& row : rows) {
        SCOPED_TRACE(row.name);
        Clear();
        ResetLog();
        // The streamer left aside by an earlier checker, and another product
        // whose key a lying record could move.
        RegSetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY) + L"_bak", L"Nick", L"aside");
        RegSetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"Nick", L"machine");
        RegSetString(HKEY_LOCAL_MACHINE, QuillonPath(DESK), L"Nick", L"desk");
        RegSetString(HKEY_CURRENT_USER, QuillonPath(DESK), L"Nick", L"desk-user");
        row.write(row.record);
        const std::vector<std::string> before = MakerKeysWithout(row.record);

        RecoverInterruptedRun(nullptr, &m_products);

        EXPECT_TRUE(LogHas(L"Recovery record " + row.record + L" is not the checker's own: " + row.why + L", removed"))
            << LogText();
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, row.record));
        EXPECT_EQ(before, MakerKeysWithout(row.record));
        EXPECT_TRUE(m_products.m_installedProducts.empty()) << "a product taken from a record that lies";
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, L"Software\\Quillon Inc._bak"));
    }
}

// A record beside a key that setup.ini does not name is the checker's own,
// of a package that named it: its copies go back and it goes, rather than
// staying for ever.
TEST_F(RecoveryRecordCheck, ARecordBesideAKeySetupIniDoesNotNameGivesItsCopiesBackAndGoes)
{
    const wchar_t other[] = L"Quillon Streamer Old";
    PutRecord(RecordOf(other), other, RECOVERY_RESTORING);
    RegSetString(HKEY_LOCAL_MACHINE, QuillonPath(other) + L"_bak", L"Nick", L"machine");
    RegSetString(HKEY_CURRENT_USER, QuillonPath(other) + L"_bak", L"Nick", L"user");

    RecoverInterruptedRun(nullptr, &m_products);

    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(other), L"Nick"));
    EXPECT_EQ(L"user", RegGetString(HKEY_CURRENT_USER, QuillonPath(other), L"Nick"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonPath(other) + L"_bak"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, QuillonPath(other) + L"_bak"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, RecordOf(other)));
    EXPECT_TRUE(LogHas(L"Recovery record " + RecordOf(other) +
                       L" is beside a key setup.ini does not name: its copies go back, it goes"));
    EXPECT_TRUE(m_products.m_installedProducts.empty());
}

// The package installed by the cut run has an entry of the edition's code
// in the Windows Installer's form; the edition was found by its InstallShield
// entry, which is gone: the cut run is finished, not taken for a product
// still installed.
TEST_F(RecoveryRecordCheck, TheCopiesOwnerIsJudgedByTheEntryFormItWasFoundBy)
{
    PutRecord(RecordOf(STREAMER_KEY), STREAMER_KEY, RECOVERY_INSTALLING);
    RegSetString(HKEY_LOCAL_MACHINE, RecordOf(STREAMER_KEY), L"RunKind", L"major upgrade");
    RegSetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"PRODUCTID", EDITION_CODE);
    RegSetString(HKEY_LOCAL_MACHINE, MsiEntryKey(EDITION_CODE), L"DisplayName", L"Quillon Streamer");
    CProductInfoIni package;
    package.m_strProductCode = EDITION_CODE;

    const CFinishedCutRun finished = RecoverInterruptedRun(&package, &m_products);

    RegRemoveTree(HKEY_LOCAL_MACHINE, MsiEntryKey(EDITION_CODE));
    EXPECT_TRUE(finished.cutRunInstalled) << LogText();
    EXPECT_EQ(L"major upgrade", finished.runKind);
}

// The run's part of a record: what the run decided, for the product at
// `order` of `count`.
void PutRunDecision(const std::wstring& record, DWORD order, DWORD count, DWORD removed, const wchar_t* package)
{
    RegSetDword(HKEY_LOCAL_MACHINE, record, L"RunStatus", 0x84);
    RegSetDword(HKEY_LOCAL_MACHINE, record, L"ServerMode", 1);
    RegSetDword(HKEY_LOCAL_MACHINE, record, L"Count", count);
    RegSetDword(HKEY_LOCAL_MACHINE, record, L"Order", order);
    RegSetDword(HKEY_LOCAL_MACHINE, record, L"UpdateStat", 4);
    RegSetDword(HKEY_LOCAL_MACHINE, record, L"Removed", removed);
    RegSetString(HKEY_LOCAL_MACHINE, record, L"Package", package);
}

// A run of two products cut after the first one's removal: the next start
// takes up its decisions (the status with its "several" bit, the server
// mode, the products in their order, which one is removed) rather than
// classifying what is left.
TEST_F(RecoveryRecordCheck, ACutRunIsTakenUpWithItsOwnDecisions)
{
    const wchar_t package[] = L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F300}";
    m_products.m_regKeyPaths.resize(2);
    m_products.m_regKeyPaths[1].m_strPath = DESK;
    // The order of the cut run, not that of setup.ini.
    PutRecord(RecordOf(DESK), DESK, RECOVERY_RESTORING);
    PutRunDecision(RecordOf(DESK), 0, 2, 1, package);
    PutRecord(RecordOf(STREAMER_KEY), STREAMER_KEY, RECOVERY_COPYING);
    PutRunDecision(RecordOf(STREAMER_KEY), 1, 2, 0, package);
    RegSetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"Nick", L"machine");
    CProductInfoIni ini;
    ini.m_strProductCode = package;

    RecoverInterruptedRun(&ini, &m_products);

    EXPECT_TRUE(LogHas(L"The interrupted run is finished with its own decisions: update status:132, 2 products"))
        << LogText();
    EXPECT_TRUE(m_products.m_bRecordedDecision);
    EXPECT_EQ(0x84u, m_products.m_nRunStatus);
    EXPECT_TRUE(m_products.m_bForceServerMode);
    ASSERT_EQ(2, m_products.GetInstalledCount());
    EXPECT_EQ(std::wstring(DESK), m_products.GetInstalledProduct(0)->m_strRegPath);
    EXPECT_TRUE(m_products.GetInstalledProduct(0)->m_bRemoved);
    EXPECT_EQ(std::wstring(STREAMER_KEY), m_products.GetInstalledProduct(1)->m_strRegPath);
    EXPECT_FALSE(m_products.GetInstalledProduct(1)->m_bRemoved);
    EXPECT_EQ(4, m_products.GetInstalledProduct(1)->m_nUpdateStat);
}

// The package in the folder is not the one the records were written for:
// the copies go back as for any cut run, and the run is classified anew.
TEST_F(RecoveryRecordCheck, RecordsOfAnotherPackageLetTheRunBeClassifiedAnew)
{
    PutRecord(RecordOf(STREAMER_KEY), STREAMER_KEY, RECOVERY_RESTORING);
    PutRunDecision(RecordOf(STREAMER_KEY), 0, 1, 1, L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F200}");
    RegSetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY) + L"_bak", L"Nick", L"aside");
    CProductInfoIni ini;
    ini.m_strProductCode = L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F310}";

    RecoverInterruptedRun(&ini, &m_products);

    EXPECT_TRUE(LogHas(L"Recovery record " + RecordOf(STREAMER_KEY) +
                       L" was written for the package {3A0E2C71-5B94-4D18-A6F3-20C0D1E2F200}, not for "
                       L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F310}: the run is classified anew"))
        << LogText();
    EXPECT_FALSE(m_products.m_bRecordedDecision);
    EXPECT_EQ(L"aside", RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY), L"Nick"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonPath(STREAMER_KEY) + L"_bak"));
}

// Set value by value: a record written again keeps the flags an earlier run
// saved, and the keys it made for itself go with it.
TEST_F(RecoveryRecordCheck, ARecordIsSetInPlaceAndTakesTheKeysMadeForItWithIt)
{
    CInstalledProduct record;
    record.m_strRegPath = STREAMER_KEY;
    record.m_bUpdaterFlagsSaved = TRUE;
    record.m_dwEnableUpgradeEx = 0;
    record.m_dwNeverRemindMe = 1;
    WriteRecoveryRecord(record);
    ASSERT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, QUILLON_KEY));
    SetRecoveryPhase(record, RECOVERY_REMOVING);

    CInstalledProduct again;
    again.m_strRegPath = STREAMER_KEY;
    again.m_strVersion = L"2.0.0.0";
    WriteRecoveryRecord(again);
    EXPECT_EQ(0u, RegGetDword(HKEY_LOCAL_MACHINE, RecordOf(STREAMER_KEY), L"EnableUpgradeEx", 9));
    EXPECT_EQ(1u, RegGetDword(HKEY_LOCAL_MACHINE, RecordOf(STREAMER_KEY), L"NeverRemindMe", 9));
    EXPECT_EQ(L"2.0.0.0", RegGetString(HKEY_LOCAL_MACHINE, RecordOf(STREAMER_KEY), L"Version"));

    RemoveRecoveryRecord(record.GetProductKeyPath());
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QUILLON_KEY)) << "the maker's key made only for the record stayed";

    // A maker's key that was there before stays.
    RegSetString(HKEY_LOCAL_MACHINE, QuillonPath(DESK), L"Nick", L"desk");
    WriteRecoveryRecord(record);
    RemoveRecoveryRecord(record.GetProductKeyPath());
    EXPECT_EQ(L"desk", RegGetString(HKEY_LOCAL_MACHINE, QuillonPath(DESK), L"Nick"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, RecordOf(STREAMER_KEY)));
}

}  // namespace
}  // namespace test
}  // namespace oldscan
