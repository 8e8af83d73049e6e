// Legacy editions recognised by their fixed InstallShield codes and the
// updater's platform keys, from real registry fixtures.
#include <gtest/gtest.h>

#include "ProductFixtures.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "product/LegacyEdition.h"
#include "product/ProductInfoReg.h"

namespace oldscan {
namespace test {
namespace {


// Checks ReadLegacyEdition, which fills a record for an old InstallShield edition, and the point
// where InitRegPaths falls back on it. The lookup has two stages. First the uninstall entries
// select the edition, in the order consumer, 140, 120. Then CloudEnable and the platform keys can
// replace the product identity, the four members held by Identity, while the uninstall members
// keep the code from the first stage. The table tests give each row its own registry and record,
// and empty the log after writing the fixture and before the lookup.
struct Identity {
    std::wstring productCode;
    std::wstring upgradeCode;
    std::wstring zupName;
    std::wstring zupProduct;
};

// The identity when no platform key applies. The product code is left empty because it is the
// uninstall code of the row, which differs between the consumer, 140 and 120 editions.
const Identity SERVER_IDENTITY = {L"", LEGACY_SERVER_UPGRADE_CODE, L"QNAF00", L"SVR"};
// PRO, VARNELL and KRT are taken only when CloudEnable is not 0. They belong to the platform keys
// QNAA00, QNAB00 and QNAC00, tried in that order.
const Identity PRO = {L"{68E0B3F5-2A9C-4D17-8E46-B9C1D27F05A3}", L"{B61F9C48-D06A-4E3B-97C2-1A4E8F63D9B0}", L"QNAA00",
                      L"QuillonPro"};
const Identity VARNELL = {L"{0E7C4A92-5F1B-4D38-B6A0-C83D9E2F471B}", L"{C93A1D6E-87B2-4F05-A4E9-2D6C0B5A8F13}",
                          L"QNAB00", L""};
const Identity KRT = {L"{47B8E2C1-A905-4E6D-8F3B-6C1A9D0E52F7}", L"{E6D0F8A3-3C47-4B91-9A5E-D08B2F7C16E4}", L"QNAC00",
                      L"QuillonPro"};
// Chosen by the platform key QNAD00, whatever CloudEnable holds, but after the three identities
// above.
const Identity ORVALIS = {L"{2B6F7D85-E1C9-4A03-B8D2-7F4A0E9C36B1}", L"{9A3E5B0C-64D8-4F27-A1C6-8B2D5E0F93A8}",
                          L"QNAD00", L"SVR"};
// Chosen by QNAE80, after ORVALIS. Unlike SERVER_IDENTITY it has a fixed product code, so a
// machine with only the 120 entry gets the consumer code as product code and keeps 120 as
// uninstall code.
const Identity REMOTE_SERVER = {LEGACY_CONSUMER_CODE, LEGACY_SERVER_UPGRADE_CODE, L"QNAF00", L"SVR"};

// One row of registry content with its expected result. With a null uninstallCode the identity is
// not compared. The logLines must be present, but other lines may be there too.
// expectedCloudEnable is separate from cloudEnable because the value is not read for each edition:
// "140 with Pro key only" stores 1 and expects 0.
struct LegacyCase {
    const char* name;
    std::vector<const wchar_t*> installShieldCodes;  // entries present
    int cloudEnable;                                   // -1: no such value
    std::vector<const wchar_t*> platforms;
    const wchar_t* uninstallCode;  // expected, null: no edition found
    Identity identity;             // empty product code: the uninstall code
    std::vector<std::wstring> logLines;
    int expectedCloudEnable;
};

// Counts by prefix, since the number at the end varies and LogCount matches whole messages only.
// The 20 is the length of the prefix and must change with it; a shorter line simply compares
// unequal.
int CloudEnableLines()
{
    int count = 0;
    for (const std::wstring& line : LogLines()) {
        count += line.compare(0, 20, L"Get CloudEnable val:") == 0 ? 1 : 0;
    }
    return count;
}

// Rows also hold keys that must lose. "140 before 120" creates the 120 entry first, which shows
// that the order of creation does not matter. In "Varnell" QNAA00 is absent, so QNAB00 wins over
// QNAC00, and a CloudEnable of 2 works as 1 does. In "Pro rows need CloudEnable" the value is 0,
// so the first three platform keys are passed over and QNAD00 gives ORVALIS.
TEST(LegacyEditions, EachRowOfBothTables)
{
    const std::vector<LegacyCase> cases = {
        {"none", {}, -1, {L"QNAA00"}, nullptr, {}, {L"No old ver exist"}, 0},
        {"consumer, no CloudEnable", {LEGACY_CONSUMER_CODE}, -1, {}, LEGACY_CONSUMER_CODE, SERVER_IDENTITY, {L"Read old Consumer ver"}, 0},
        {"consumer, CloudEnable 0", {LEGACY_CONSUMER_CODE}, 0, {L"QNAA00"}, LEGACY_CONSUMER_CODE, SERVER_IDENTITY,
         {L"Read old Consumer ver", L"Get CloudEnable val:0"}, 0},
        {"140 before 120", {LEGACY_120_CODE, LEGACY_140_CODE}, -1, {}, LEGACY_140_CODE, SERVER_IDENTITY, {L"Read old ver 140"}, 0},
        {"120", {LEGACY_120_CODE}, -1, {}, LEGACY_120_CODE, SERVER_IDENTITY, {L"Read old ver 120"}, 0},
        {"consumer before 140", {LEGACY_140_CODE, LEGACY_CONSUMER_CODE}, -1, {}, LEGACY_CONSUMER_CODE, SERVER_IDENTITY, {L"Read old Consumer ver"}, 0},
        {"Pro", {LEGACY_CONSUMER_CODE}, 1, {L"QNAA00", L"QNAB00"}, LEGACY_CONSUMER_CODE, PRO,
         {L"Get CloudEnable val:1", L"read Pro old version"}, 1},
        {"Varnell", {LEGACY_CONSUMER_CODE}, 2, {L"QNAB00", L"QNAC00"}, LEGACY_CONSUMER_CODE, VARNELL, {L"read Pro old version( Varnell )"}, 2},
        {"KRT", {LEGACY_CONSUMER_CODE}, 1, {L"QNAC00", L"QNAD00"}, LEGACY_CONSUMER_CODE, KRT, {L"read Pro old version( KRT )"}, 1},
        {"Orvalis with CloudEnable", {LEGACY_CONSUMER_CODE}, 1, {L"QNAD00", L"QNAE80"}, LEGACY_CONSUMER_CODE, ORVALIS,
         {L"read Orvalis version"}, 1},
        {"Pro rows need CloudEnable", {LEGACY_CONSUMER_CODE}, 0, {L"QNAA00", L"QNAB00", L"QNAC00", L"QNAD00"}, LEGACY_CONSUMER_CODE, ORVALIS,
         {L"read Orvalis version"}, 0},
        // A CloudEnable of 1 belongs to the consumer server only: old versions never read it.
        {"140 with Pro key only", {LEGACY_140_CODE}, 1, {L"QNAA00"}, LEGACY_140_CODE, SERVER_IDENTITY, {L"Read old ver 140"}, 0},
        {"120 with QNAE80", {LEGACY_120_CODE}, -1, {L"QNAE80"}, LEGACY_120_CODE, REMOTE_SERVER,
         {L"Read old ver 120", L"read Orvalis version"}, 0},
    };
    for (const LegacyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRegistryFixture registry;
        for (const wchar_t* code : c.installShieldCodes) {
            registry.AddUninstallEntry(UNINSTALL_INSTALLSHIELD, code, L"C:\\old\\uninst.exe");
        }
        // -1 leaves the value out and 0 really stores a zero. Both end as 0 in the record, but
        // only the stored one leaves a log line.
        if (c.cloudEnable >= 0) {
            registry.SetProductDword(L"Quillon Remote Server", L"CloudEnable", static_cast<DWORD>(c.cloudEnable));
        }
        for (const wchar_t* platform : c.platforms) {
            registry.AddPlatformKey(platform);
        }
        ResetLog();
        CInstalledProduct record;
        const BOOL found = ReadLegacyEdition(&record);
        // Holds also when no edition is found, so it is checked ahead of the branch for that case.
        EXPECT_EQ(L"Quillon Remote Server", record.m_strRegPath);
        for (const std::wstring& line : c.logLines) {
            EXPECT_TRUE(LogHas(line)) << ToUtf8(line);
        }
        // The value is logged only where it was read: the consumer server with its key present.
        const bool cloudEnableRead = c.uninstallCode != nullptr && std::wstring(c.uninstallCode) == LEGACY_CONSUMER_CODE &&
                                     c.cloudEnable >= 0;
        // An exact count, so a second read of the value would fail as well as a missing one.
        EXPECT_EQ(cloudEnableRead ? 1 : 0, CloudEnableLines()) << "Get CloudEnable lines";
        // Has to leave the pass here: the code below builds strings from uninstallCode, which must
        // not be null.
        if (c.uninstallCode == nullptr) {
            EXPECT_FALSE(found);
            EXPECT_EQ(L"", record.m_strProductCode);
            continue;
        }
        ASSERT_TRUE(found);
        // "120" has no product code in its identity and expects the 120 code; "120 with QNAE80"
        // takes the consumer code from REMOTE_SERVER.
        const std::wstring productCode = c.identity.productCode.empty() ? c.uninstallCode : c.identity.productCode;
        EXPECT_EQ(productCode, record.m_strProductCode);
        EXPECT_EQ(c.identity.upgradeCode, record.m_strUpgradeCode);
        EXPECT_EQ(c.identity.zupName, record.m_strZupName);
        EXPECT_EQ(c.identity.zupProduct, record.m_strZupProduct);
        // The uninstall side always stays that of the InstallShield edition.
        EXPECT_EQ(c.uninstallCode, record.m_strUninstallCode);
        EXPECT_EQ(UninstallEntryPath(UNINSTALL_INSTALLSHIELD, c.uninstallCode), record.m_strUninstallKey);
        EXPECT_EQ(L"C:\\old\\uninst.exe", record.m_strUninstallString);
        EXPECT_EQ(0, record.m_bUseMsiInstaller);
        EXPECT_EQ(c.expectedCloudEnable, record.m_nCloudEnable);
        // Follows CloudEnable alone and not the edition: the 140 and 120 rows expect TRUE too,
        // because their value stays 0.
        EXPECT_EQ(c.expectedCloudEnable == 0 ? TRUE : FALSE, record.m_bConsumerUpgrade);
    }
}

// Places the uninstall entry, CloudEnable and the platform key in a view independently. The
// control row has all three where they are looked for; each later row moves exactly one, so a
// changed result can be traced to that piece.
struct ViewCase {
    const char* name;
    REGSAM installShieldView;
    REGSAM cloudEnableView;
    REGSAM platformView;
    const wchar_t* expectedProductCode;  // null: no edition found
};

// Without the uninstall entry there is no edition at all. Without CloudEnable the value counts as
// 0 and QNAA00 is ignored; without the platform key a CloudEnable of 1 has nothing to select. The
// last two therefore both end with the consumer code.
TEST(LegacyEditions, OnlyTheProgramsOwnViewIsProbed)
{
    const std::wstring serverKey = std::wstring(QUILLON_KEY) + L"\\Quillon Remote Server";
    // The pointer taken from PRO stays valid because PRO is a constant that lives as long as the
    // program.
    const ViewCase cases[] = {
        {"control: all in the 32-bit view", KEY_WOW64_32KEY, KEY_WOW64_32KEY, KEY_WOW64_32KEY, PRO.productCode.c_str()},
        {"uninstall entry in the 64-bit view", KEY_WOW64_64KEY, KEY_WOW64_32KEY, KEY_WOW64_32KEY, nullptr},
        {"CloudEnable in the 64-bit view", KEY_WOW64_32KEY, KEY_WOW64_64KEY, KEY_WOW64_32KEY, LEGACY_CONSUMER_CODE},
        {"platform key in the 64-bit view", KEY_WOW64_32KEY, KEY_WOW64_32KEY, KEY_WOW64_64KEY, LEGACY_CONSUMER_CODE},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be constructed before the direct writes below, since its constructor removes the
        // whole Quillon tree in both views.
        CRegistryFixture registry;
        registry.AddUninstallEntry(UNINSTALL_INSTALLSHIELD, LEGACY_CONSUMER_CODE, L"C:\\old\\uninst.exe", c.installShieldView);
        // Both below "Software\Quillon Inc.", which the fixture clears in both views.
        ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, serverKey, L"CloudEnable", 1, c.cloudEnableView));
        ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, std::wstring(PLATFORMS_KEY) + L"\\QNAA00", c.platformView));
        ResetLog();
        CInstalledProduct record;
        const BOOL found = ReadLegacyEdition(&record);
        EXPECT_EQ(c.expectedProductCode != nullptr, found != FALSE);
        EXPECT_EQ(c.expectedProductCode == nullptr, LogHas(L"No old ver exist"));
        EXPECT_EQ(c.expectedProductCode != nullptr ? c.expectedProductCode : L"", record.m_strProductCode);
    }
}

// Type and bytes are stored as given, so they can disagree, as in a REG_DWORD of only two bytes.
struct StoredCloudEnable {
    const char* name;
    DWORD type;
    std::vector<unsigned char> bytes;
    int expected;
};

// Both type and size count: four bytes of REG_DWORD or REG_BINARY are accepted, low byte first, so
// {2, 0, 0, 0} is 2. The text "0" shows why size is not enough: with its terminator it also fills
// four bytes, and read as a number it would be 48, which would switch the identity to Pro.
TEST(LegacyEditions, CloudEnableCountsOnlyAsA32BitNumber)
{
    // A value of any other kind reads as the default 0: the consumer server
    // keeps its own identity instead of taking the Pro edition's.
    const std::vector<StoredCloudEnable> cases = {
        {"REG_DWORD 1", REG_DWORD, {1, 0, 0, 0}, 1},
        {"four bytes of REG_BINARY", REG_BINARY, {2, 0, 0, 0}, 2},
        {"the text 0", REG_SZ, {'0', 0, 0, 0}, 0},
        {"the text 1", REG_SZ, {'1', 0, 0, 0}, 0},
        {"two bytes of REG_BINARY", REG_BINARY, {1, 0}, 0},
        {"a short REG_DWORD", REG_DWORD, {1, 0}, 0},
        {"big-endian DWORD", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, 0},
    };
    const std::wstring serverKey = std::wstring(QUILLON_KEY) + L"\\Quillon Remote Server";
    for (const StoredCloudEnable& c : cases) {
        SCOPED_TRACE(c.name);
        CRegistryFixture registry;
        registry.AddUninstallEntry(UNINSTALL_INSTALLSHIELD, LEGACY_CONSUMER_CODE, L"C:\\old\\uninst.exe");
        // Present in each row, so that a value wrongly taken as nonzero also shows in the product
        // code.
        registry.AddPlatformKey(L"QNAA00");
        ASSERT_TRUE(RegSetBinary(HKEY_LOCAL_MACHINE, serverKey, L"CloudEnable", c.type, c.bytes.data(),
                                 static_cast<DWORD>(c.bytes.size())));
        ResetLog();
        CInstalledProduct record;
        ASSERT_TRUE(ReadLegacyEdition(&record));
        EXPECT_EQ(c.expected, record.m_nCloudEnable);
        // A value of the wrong kind is still logged, as 0.
        EXPECT_TRUE(LogHas(L"Get CloudEnable val:" + std::to_wstring(c.expected)));
        EXPECT_EQ(c.expected != 0 ? PRO.productCode : std::wstring(LEGACY_CONSUMER_CODE), record.m_strProductCode);
        EXPECT_EQ(c.expected == 0 ? TRUE : FALSE, record.m_bConsumerUpgrade);
    }
}

// The entry's existence identifies the edition. A missing command is only logged and does not turn
// the result into FALSE, although FindUninstallString itself reports failure for such an entry.
TEST(LegacyEditions, EntryWithoutUninstallStringStillGivesTheRecord)
{
    CRegistryFixture registry;
    registry.AddUninstallEntry(UNINSTALL_INSTALLSHIELD, LEGACY_140_CODE, nullptr);
    ResetLog();
    CInstalledProduct record;
    EXPECT_TRUE(ReadLegacyEdition(&record));
    EXPECT_EQ(LEGACY_140_CODE, record.m_strProductCode);
    EXPECT_EQ(L"", record.m_strUninstallString);
    EXPECT_TRUE(LogHas(std::wstring(L"Get ProductCode:") + LEGACY_140_CODE + L" uninstall path failed."));
}

// "First" has no key and no flag, so it gives nothing although the 120 entry exists. "Gone,1" has
// no key either, but its flag allows the probe, and the legacy record takes its place in the
// order. "Second,1" has a product code of its own, so its flag has no effect. The result is two
// records, legacy first.
TEST(LegacyEditions, ProbedOnlyForPathsWithTheFlagAndStandInTheirPlace)
{
    CRegistryFixture registry;
    registry.AddUninstallEntry(UNINSTALL_INSTALLSHIELD, LEGACY_120_CODE, L"C:\\old\\uninst.exe");
    registry.AddProduct({L"Second", L"{B0000000-0000-4000-8000-000000000002}", L"", L"", L"", L""});
    const std::wstring folder = MakeScratchFolder(L"legacy-paths");
    const std::wstring iniPath = WriteSetupIni(
        folder, PackageIni("[OLDSCANREG]\r\nREGKEYPATH_NUM=3\r\nREGKEYPATH_0=First\r\nREGKEYPATH_1=Gone,1\r\n"
                           "REGKEYPATH_2=Second,1\r\n"));
    ResetLog();
    CProductInfoReg products;
    products.m_strInstallLogPath = L"C:\\logs\\legacy.txt";
    products.ReadSetupIniFrom(iniPath);
    EXPECT_TRUE(products.InitRegPaths());

    ASSERT_EQ(2, products.GetInstalledCount());
    EXPECT_EQ(LEGACY_120_CODE, products.GetInstalledProduct(0)->m_strProductCode);
    EXPECT_EQ(L"C:\\logs\\legacy.txt", products.GetInstalledProduct(0)->m_strLogPath);
    EXPECT_EQ(L"Second", products.GetInstalledProduct(1)->m_strRegPath);
    // Exactly one probe: a second line would mean that "First" or "Second" was probed too.
    EXPECT_EQ(1, LogCount(L"Read old ver 120"));
}

}  // namespace
}  // namespace test
}  // namespace oldscan
