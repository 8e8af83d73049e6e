// Installed-product records built from real registry fixtures in the prefix.
#include <gtest/gtest.h>

#include "ProductFixtures.h"
#include "Scenario.h"
#include "TestSupport.h"
#include "product/ProductInfoReg.h"

namespace oldscan {
namespace test {
namespace {

// Checks how CProductInfoReg turns the paths listed in a setup.ini into installed-product records,
// and how one record finds its uninstall entry. Tests of the list write registry keys through
// m_registry, call LoadPaths, and then read the records and the log. The keys must exist before
// LoadPaths, because the records are built inside that call. UninstallEntryInEitherForm goes
// around the list and calls FindUninstallString on a record of its own. The registry and the log
// file are shared by the tests, so two of them must not run at the same time.
const wchar_t CODE_A[] = L"{AAAA0001-0000-4000-8000-00000000000A}";
const wchar_t CODE_B[] = L"{BBBB0002-0000-4000-8000-00000000000B}";
const wchar_t UPGRADE_A[] = L"{AAAA0001-1111-4111-8111-11111111111A}";

// gtest builds a new object of this class for each test, so each one begins with a cleared Quillon
// tree and an unread product list. The log is a file that outlives the object; without the reset
// in SetUp, a line left by an earlier test could satisfy LogHas.
class InstalledProducts : public ::testing::Test {
protected:
    void SetUp() override { ResetLog(); }

    // Loads the records for the given "REGKEYPATH_%d" values.
    void LoadPaths(const std::vector<std::string>& values)
    {
        // The count goes first and the names are numbered from 0: two values give
        // REGKEYPATH_NUM=2, REGKEYPATH_0 and REGKEYPATH_1. Values are written unchanged, so a test
        // can append a flag to a path, as in "Quillon Streamer,1".
        std::string section = "[OLDSCANREG]\r\nREGKEYPATH_NUM=" + std::to_string(values.size()) + "\r\n";
        for (size_t i = 0; i < values.size(); ++i) {
            section += "REGKEYPATH_" + std::to_string(i) + "=" + values[i] + "\r\n";
        }
        const std::wstring folder = MakeScratchFolder(L"installed");
        // The ini has to be read before InitRegPaths, which works on the paths found there. The
        // result is kept instead of asserted, because one test expects the load to fail.
        m_products.ReadSetupIniFrom(WriteSetupIni(folder, PackageIni(section)));
        m_loaded = m_products.InitRegPaths();
    }

    CRegistryFixture m_registry;
    CProductInfoReg m_products;
    // Result of InitRegPaths; stays FALSE until LoadPaths has run.
    BOOL m_loaded = FALSE;
};

TEST_F(InstalledProducts, RecordTakesTheProductKeyAndItsMsiEntry)
{
    m_registry.AddProduct({L"Quillon Streamer", CODE_A, UPGRADE_A, L"QNAZ00", L"Streamer", L"2.5.3"});
    m_registry.AddUninstallEntry(UNINSTALL_MSI, CODE_A, L"MsiExec.exe /X{A}");
    // Set before LoadPaths, so that the record built there carries this path and not the default
    // one.
    m_products.m_strInstallLogPath = L"C:\\logs\\install.txt";
    LoadPaths({"Quillon Streamer"});

    ASSERT_TRUE(m_loaded);
    // An ASSERT, because GetInstalledProduct gives null for an index without a record and the
    // lines below dereference the pointer.
    ASSERT_EQ(1, m_products.GetInstalledCount());
    const CInstalledProduct* record = m_products.GetInstalledProduct(0);
    EXPECT_EQ(L"Quillon Streamer", record->m_strRegPath);
    EXPECT_EQ(CODE_A, record->m_strProductCode);
    // For a product found by its own key, both codes are the same. Legacy editions can have an
    // uninstall code that differs from the product code.
    EXPECT_EQ(CODE_A, record->m_strUninstallCode);
    EXPECT_EQ(UPGRADE_A, record->m_strUpgradeCode);
    EXPECT_EQ(L"QNAZ00", record->m_strZupName);
    EXPECT_EQ(L"Streamer", record->m_strZupProduct);
    EXPECT_EQ(L"2.5.3", record->m_strVersion);
    EXPECT_EQ(1, record->m_bUseMsiInstaller);
    EXPECT_EQ(UninstallEntryPath(UNINSTALL_MSI, CODE_A), record->m_strUninstallKey);
    EXPECT_EQ(L"MsiExec.exe /X{A}", record->m_strUninstallString);
    EXPECT_EQ(L"C:\\logs\\install.txt", record->m_strLogPath);
    EXPECT_EQ(1, record->m_nUpdateStat);
    EXPECT_EQ(nullptr, record->m_pCompatible);
    EXPECT_EQ(L"Software\\Quillon Inc.\\Quillon Streamer", record->GetProductKeyPath());
    EXPECT_TRUE(LogHas(std::wstring(L"Last installed ProductID:") + CODE_A + L" in path:Quillon Streamer"));
    EXPECT_TRUE(LogHas(std::wstring(L"Last installed UpgradeID:") + UPGRADE_A + L" in path:Quillon Streamer"));
    EXPECT_TRUE(LogHas(L"READ msi UninstallString:MsiExec.exe /X{A}"));
}

// One row: what is written for CODE_A and what FindUninstallString must leave in the record. The
// two bool flags decide whether an entry exists, and the string beside each decides whether it has
// a value, so a missing entry, a missing value and an empty value stay distinct. useMsi and
// keyForm are compared only when keyOpened is true; the "neither" row just fills them in.
struct UninstallCase {
    const char* name;
    const wchar_t* installShieldString;  // null: no InstallShield entry; L"" : entry without the value
    bool hasInstallShield;
    const wchar_t* msiString;
    bool hasMsi;
    BOOL found;
    BOOL useMsi;
    UninstallForm keyForm;  // of m_strUninstallKey when an entry opened
    bool keyOpened;
    std::wstring logLine;
};

// Opening an entry and finding a command are separate results. The InstallShield entry is tried
// first, and once it opens the msi one no longer counts: in "empty InstallShield hides msi" the
// msi entry has a command, yet the call returns FALSE and the key is the InstallShield one.
// Success needs a string that is not empty.
TEST_F(InstalledProducts, UninstallEntryInEitherForm)
{
    const std::wstring failed = std::wstring(L"Get ProductCode:") + CODE_A + L" uninstall path failed.";
    const std::vector<UninstallCase> cases = {
        {"InstallShield", L"C:\\old\\setup.exe -runfromtemp", true, nullptr, false, TRUE, 0, UNINSTALL_INSTALLSHIELD,
         true, L"READ InstallShield UninstallString:C:\\old\\setup.exe -runfromtemp"},
        {"InstallShield wins", L"C:\\old\\uninst.exe", true, L"MsiExec.exe /X", true, TRUE, 0, UNINSTALL_INSTALLSHIELD,
         true, L"READ InstallShield UninstallString:C:\\old\\uninst.exe"},
        {"empty InstallShield hides msi", nullptr, true, L"MsiExec.exe /X", true, FALSE, 0, UNINSTALL_INSTALLSHIELD,
         true, failed},
        {"InstallShield with an empty value", L"", true, nullptr, false, FALSE, 0, UNINSTALL_INSTALLSHIELD, true,
         failed},
        // A remnant, as the InstallShield form without a command is.
        {"msi without value", nullptr, false, nullptr, true, FALSE, 1, UNINSTALL_MSI, true, failed},
        {"msi with an empty value", nullptr, false, L"", true, FALSE, 1, UNINSTALL_MSI, true, failed},
        {"msi with a percent", nullptr, false, L"MsiExec.exe /X%s%d", true, TRUE, 1, UNINSTALL_MSI, true,
         L"READ msi UninstallString:MsiExec.exe /X%s%d"},
        {"neither", nullptr, false, nullptr, false, FALSE, 0, UNINSTALL_MSI, false, failed},
    };
    for (const UninstallCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one row. Its destructor removes the entries at the end of the pass, otherwise
        // the InstallShield entry of one row would decide the msi rows after it.
        CRegistryFixture registry;
        ResetLog();
        if (c.hasInstallShield) {
            registry.AddUninstallEntry(UNINSTALL_INSTALLSHIELD, CODE_A, c.installShieldString);
        }
        if (c.hasMsi) {
            registry.AddUninstallEntry(UNINSTALL_MSI, CODE_A, c.msiString);
        }
        CInstalledProduct record;
        record.m_strUninstallCode = CODE_A;
        record.m_strUninstallKey = L"earlier key";
        record.m_strUninstallString = L"earlier string";
        // 7 is neither of the values the lookup stores (0 or 1), so an overwritten flag can be
        // told from an untouched one. The two "earlier" strings serve the same purpose.
        record.m_bUseMsiInstaller = 7;
        EXPECT_EQ(c.found, record.FindUninstallString());
        if (c.keyOpened) {
            EXPECT_EQ(c.useMsi, record.m_bUseMsiInstaller);
            EXPECT_EQ(UninstallEntryPath(c.keyForm, CODE_A), record.m_strUninstallKey);
            // An entry that opens gives its string, also an empty one, in place of the earlier.
            const wchar_t* stored = c.hasInstallShield ? c.installShieldString : c.msiString;
            // Follows the same precedence as the lookup. For "empty InstallShield hides msi" the
            // chosen pointer is null, so an empty string is expected and not "MsiExec.exe /X".
            EXPECT_EQ(stored != nullptr ? stored : L"", record.m_strUninstallString);
        } else {
            // Nothing found: the earlier uninstall members stay.
            EXPECT_EQ(7, record.m_bUseMsiInstaller);
            EXPECT_EQ(L"earlier key", record.m_strUninstallKey);
            EXPECT_EQ(L"earlier string", record.m_strUninstallString);
        }
        // Rows that find no command share one failure line, whether no entry opened or one opened
        // without a usable string.
        EXPECT_TRUE(LogHas(c.logLine)) << ToUtf8(c.logLine);
    }
}

// Covers the view at both steps. The first product has its key only in the 64-bit view and must
// give no record; the second has its key in the 32-bit view but its uninstall entry in the 64-bit
// one, so it gives a record without an uninstall key.
TEST_F(InstalledProducts, OnlyTheProgramsOwnViewCounts)
{
    m_registry.AddProduct({L"Quillon Streamer", CODE_A, UPGRADE_A, L"", L"", L""}, KEY_WOW64_64KEY);
    m_registry.AddProduct({L"Other", CODE_B, L"", L"", L"", L""});
    m_registry.AddUninstallEntry(UNINSTALL_MSI, CODE_B, L"MsiExec.exe /X{B}", KEY_WOW64_64KEY);
    // Checked before loading: if both views showed the same keys, the first product would be found
    // and the count below would be wrong for a reason outside the tested code.
    ASSERT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, L"Software\\Quillon Inc.\\Quillon Streamer", KEY_WOW64_64KEY));
    ASSERT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, L"Software\\Quillon Inc.\\Quillon Streamer", KEY_WOW64_32KEY))
        << "the two views must really differ";
    LoadPaths({"Quillon Streamer", "Other"});

    // A path that fails leaves no gap in the list, so the second path's record is at index 0.
    ASSERT_EQ(1, m_products.GetInstalledCount());
    const CInstalledProduct* record = m_products.GetInstalledProduct(0);
    EXPECT_EQ(CODE_B, record->m_strProductCode);
    EXPECT_EQ(L"", record->m_strUninstallKey);
    EXPECT_TRUE(LogHas(L"SetKey keyPath:Software\\Quillon Inc.\\Quillon Streamer fail"));
}

// Two ways to have no code: "Missing" has no key at all, while "Empty" has a key with only
// ZUP_NAME and Version, since AddProduct leaves out empty fields.
TEST_F(InstalledProducts, PathsThatYieldNoCodesGiveNoRecord)
{
    m_registry.AddProduct({L"Empty", L"", L"", L"QNAZ00", L"", L"1.0"});
    LoadPaths({"Missing", "Empty"});

    EXPECT_FALSE(m_loaded);
    EXPECT_EQ(0, m_products.GetInstalledCount());
    EXPECT_TRUE(LogHas(L"Init RegPath:Missing has error, because have no Productcode or Upgrade code"));
    EXPECT_TRUE(LogHas(L"No past ID in HKLM path:Empty"));
    EXPECT_TRUE(LogHas(L"Init RegPath:Empty has error, because have no Productcode or Upgrade code"));
    // The probe flag is off for both paths.
    EXPECT_FALSE(LogHas(L"No old ver exist"));
}

// Either code is enough for a record, but the uninstall entry is looked up by the product code,
// which is empty here.
TEST_F(InstalledProducts, UpgradeCodeAloneIsEnoughButNamesNoUninstallEntry)
{
    m_registry.AddProduct({L"Streamer", L"", UPGRADE_A, L"", L"", L""});
    // An entry that the bare uninstall root would be mistaken for.
    m_registry.AddUninstallEntry(UNINSTALL_MSI, CODE_B, L"MsiExec.exe /X{B}");
    LoadPaths({"Streamer"});

    ASSERT_EQ(1, m_products.GetInstalledCount());
    const CInstalledProduct* record = m_products.GetInstalledProduct(0);
    EXPECT_EQ(L"", record->m_strProductCode);
    EXPECT_EQ(UPGRADE_A, record->m_strUpgradeCode);
    EXPECT_EQ(L"", record->m_strUninstallKey);
    EXPECT_EQ(0, record->m_bUseMsiInstaller);
    // The code in this message is empty, so the text runs from the colon straight to " uninstall".
    EXPECT_TRUE(LogHas(L"Get ProductCode: uninstall path failed."));
}

// The part after the comma is a flag and not part of the key name, so both values read the same
// key. Duplicates are not merged: each path gets a record object of its own.
TEST_F(InstalledProducts, TwoPathsNamingTheSameKeyGiveTwoRecords)
{
    m_registry.AddProduct({L"Quillon Streamer", CODE_A, UPGRADE_A, L"", L"", L""});
    LoadPaths({"Quillon Streamer", "Quillon Streamer,1"});

    ASSERT_EQ(2, m_products.GetInstalledCount());
    EXPECT_EQ(CODE_A, m_products.GetInstalledProduct(0)->m_strProductCode);
    EXPECT_EQ(CODE_A, m_products.GetInstalledProduct(1)->m_strProductCode);
    EXPECT_NE(m_products.GetInstalledProduct(0), m_products.GetInstalledProduct(1));
    // Index 2 is one past the end of two records. Both this and a negative index give null, not
    // the nearest record.
    EXPECT_EQ(nullptr, m_products.GetInstalledProduct(2));
    EXPECT_EQ(nullptr, m_products.GetInstalledProduct(-1));
}

TEST_F(InstalledProducts, DefaultsOfANewRecordAndList)
{
    CInstalledProduct record;
    EXPECT_EQ(1, record.m_nUpdateStat);
    EXPECT_EQ(nullptr, record.m_pCompatible);
    EXPECT_EQ(0, record.m_nCloudEnable);
    EXPECT_EQ(0, record.m_machineBackup.m_bCopied);
    EXPECT_EQ(L"", record.m_userBackup.m_strBackupKey);
    // The suffix is added after the log's full name, so a log named Oldscan.log gives
    // Oldscan.log.txt.
    EXPECT_EQ(OldscanLogPath() + L".txt", record.m_strLogPath);
    EXPECT_EQ(OldscanLogPath() + L".txt", m_products.m_strInstallLogPath);
    EXPECT_EQ(0, m_products.m_bForceServerMode);
}

}  // namespace
}  // namespace test
}  // namespace oldscan
