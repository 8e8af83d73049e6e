// The update status of a run, from installed products built out of real
// registry fixtures and a real setup.ini.
#include <gtest/gtest.h>

#include "../product/ProductFixtures.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "app/UpdateClassification.h"
#include "product/ProductInfoReg.h"

namespace oldscan {
namespace test {
namespace {

// A product code for a second foreign product, so that two installed records can differ in whether
// the compatible list names them.
const wchar_t SECOND_PRODUCT[] = L"{88888888-0000-4000-8000-000000000001}";

// The codes and updater names handed to GetUpdateStatus as the package's own. Rows that leave it
// out get the usual test package.
struct Package {
    std::wstring productCode = PKG_PRODUCT;
    std::wstring upgradeCode = PKG_UPGRADE;
    std::wstring zupName = PKG_ZUPNAME;
    std::wstring zupProduct = PKG_ZUPPRODUCT;
};

// One product to plant in the registry: its settings key, the kind of uninstall entry it gets, and
// whether its key holds a VXServerMode value.
struct Installed {
    ProductKey key;
    UninstallForm form;
    bool serverModeValue;
};

// One [COMPATIBLE_n] section of setup.ini; n is the entry's place in the row's list, and
// compatibleOf refers to it by that number.
struct Compatible {
    std::wstring productCode;
    std::wstring upgradeCode;
    std::wstring zupName;
    int forceQneMode;
};

enum Legacy { NO_LEGACY, CLOUD_CONSUMER };

// One row: what is installed, what the package lists as compatible, and the expected results.
// recordStats and compatibleOf need one entry per record found, in the order of the registry paths
// in setup.ini. The last two members have defaults, so most rows stop before them.
struct ClassCase {
    const char* name;
    std::vector<Installed> installed;
    std::vector<Compatible> compatible;
    unsigned int status;
    std::vector<int> recordStats;
    BOOL forceServerMode;
    std::vector<int> compatibleOf;  // per record: index of m_pCompatible, -1 for none
    Legacy legacy = NO_LEGACY;
    Package package = Package();
};

// The default updater names differ from the package's, so a row has to pass names of its own to
// get a match by updater name.
ProductKey Key(const wchar_t* path, const std::wstring& product, const std::wstring& upgrade,
               const std::wstring& zupName = L"QNAX00", const std::wstring& zupProduct = L"Other")
{
    return ProductKey{path, product, upgrade, zupName, zupProduct, L"1.0.0.0"};
}

// Writes the setup.ini of a row. The counts must agree with the numbered entries: two compatible
// products give COMPATIBLE_NUM=2 with sections COMPATIBLE_0 and COMPATIBLE_1. The PRODUCTID at the
// top is a mere filler, since the test passes the package's codes to GetUpdateStatus as arguments.
std::string IniFor(const ClassCase& c)
{
    std::string ini = "[OLDSCAN]\r\nPRODUCTID=x\r\nCOMPATIBLE_NUM=" + std::to_string(c.compatible.size()) + "\r\n";
    for (size_t i = 0; i < c.compatible.size(); ++i) {
        const Compatible& entry = c.compatible[i];
        ini += "[COMPATIBLE_" + std::to_string(i) + "]\r\nPRODUCTID=" + ToUtf8(entry.productCode) +
               "\r\nUPGRADEID=" + ToUtf8(entry.upgradeCode) + "\r\nZUPNAME=" + ToUtf8(entry.zupName) +
               "\r\nFORCEQNEMODE=" + std::to_string(entry.forceQneMode) + "\r\n";
    }
    // The legacy server takes the number after the last installed product. With nothing installed
    // the count is 1 and its entry is REGKEYPATH_0.
    const size_t paths = c.installed.size() + (c.legacy == NO_LEGACY ? 0 : 1);
    ini += "[OLDSCANREG]\r\nREGKEYPATH_NUM=" + std::to_string(paths) + "\r\n";
    for (size_t i = 0; i < c.installed.size(); ++i) {
        ini += "REGKEYPATH_" + std::to_string(i) + "=" + ToUtf8(c.installed[i].key.path) + "\r\n";
    }
    if (c.legacy != NO_LEGACY) {
        ini += "REGKEYPATH_" + std::to_string(c.installed.size()) + "=Quillon Remote Server,1\r\n";
    }
    return ini;
}

// Puts the row's products into the registry. The uninstall entry goes under the same product code
// as the settings key, and its form decides between status 2 and 4 when both codes are equal.
void Plant(CRegistryFixture& registry, const ClassCase& c)
{
    for (const Installed& product : c.installed) {
        registry.AddProduct(product.key);
        registry.AddUninstallEntry(product.form, product.key.productId, L"uninstall");
        if (product.serverModeValue) {
            // Planted as 0 on purpose: the rows with this value expect it to count by being there,
            // whatever number it holds.
            registry.SetProductDword(product.key.path, L"VXServerMode", 0);
        }
    }
    // The legacy server gets no product record from AddProduct, only an InstallShield uninstall
    // entry and the CloudEnable flag in its settings key.
    if (c.legacy == CLOUD_CONSUMER) {
        registry.AddUninstallEntry(UNINSTALL_INSTALLSHIELD, LEGACY_CONSUMER_CODE, L"C:\\old\\uninst.exe");
        registry.SetProductDword(L"Quillon Remote Server", L"CloudEnable", 1);
    }
}

// Runs each row from planted registry to final status, and also checks what was left in the
// records: their own status, the compatible entry they were tied to, and the forced server mode.
TEST(UpdateClassification, StatusOfEveryKindOfInstall)
{
    // Has the legacy product's own code, so that this row compares the package with the planted
    // uninstall entry.
    const Package consumer{LEGACY_CONSUMER_CODE, LEGACY_SERVER_UPGRADE_CODE, L"QNAF00", L"SVR"};
    const Compatible listedOther{OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE, L"QNAX00", 0};
    // Shares the package's product code but not its upgrade code. Listed after listedOther, it
    // shows that the search goes past an entry that does not fit: the expected index is 1.
    const Compatible listedSame{PKG_PRODUCT, OTHER_UPGRADE_CODE, L"QNAX00", 0};
    // For one record the rows expect 2 for equal codes under Windows Installer, 4 for an equal
    // upgrade code or equal updater names, 8 for a listed product and 1 for the rest. Codes and
    // names match whatever their case. With two records the first one decides: if it lacks
    // VXServerMode, 0x80 is added, so 2 becomes 0x82, while 1 becomes 0x84 and not 0x81. With
    // VXServerMode the first record's status stands as it is.
    const std::vector<ClassCase> cases = {
        {"no product", {}, {}, 0, {}, 0, {}},
        {"equal codes, Windows Installer", {{Key(L"S", PKG_PRODUCT, PKG_UPGRADE), UNINSTALL_MSI, false}}, {}, 2, {2}, 0, {-1}},
        {"equal codes, InstallShield", {{Key(L"S", PKG_PRODUCT, PKG_UPGRADE), UNINSTALL_INSTALLSHIELD, false}}, {}, 4, {4}, 0,
         {-1}},
        {"codes equal but for case", {{Key(L"S", L"{11111111-aaaa-4aaa-8aaa-111111111111}",
                                           L"{22222222-bbbb-4bbb-8bbb-222222222222}"), UNINSTALL_MSI, false}},
         {}, 2, {2}, 0, {-1}},
        {"cloud-enabled consumer server", {}, {}, 1, {1}, 0, {-1}, CLOUD_CONSUMER, consumer},
        {"upgrade code equal", {{Key(L"S", OTHER_PRODUCT_CODE, PKG_UPGRADE), UNINSTALL_MSI, false}}, {}, 4, {4}, 0, {-1}},
        {"product code equal", {{Key(L"S", PKG_PRODUCT, OTHER_UPGRADE_CODE), UNINSTALL_MSI, false}}, {}, 1, {1}, 0, {-1}},
        {"product code equal, listed", {{Key(L"S", PKG_PRODUCT, OTHER_UPGRADE_CODE), UNINSTALL_MSI, false}},
         {listedOther, listedSame}, 8, {8}, 0, {1}},
        {"both differ, updater names equal",
         {{Key(L"S", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE, PKG_ZUPNAME, L"STREAMER"), UNINSTALL_MSI, false}}, {}, 4, {4}, 0, {-1}},
        {"both differ, updater product differs",
         {{Key(L"S", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE, PKG_ZUPNAME, L"Other"), UNINSTALL_MSI, false}}, {}, 1, {1}, 0, {-1}},
        {"both differ, updater name differs", {{Key(L"S", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE), UNINSTALL_MSI, false}}, {}, 1, {1},
         0, {-1}},
        {"both differ, listed", {{Key(L"S", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE), UNINSTALL_MSI, false}}, {listedOther}, 8, {8}, 0,
         {0}},
        {"listed but updater name differs", {{Key(L"S", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE), UNINSTALL_MSI, false}},
         {{OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE, L"QNAY00", 1}}, 1, {1}, 0, {-1}},
        {"listed with FORCEQNEMODE", {{Key(L"S", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE), UNINSTALL_MSI, false}},
         {{OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE, L"qnax00", 1}}, 8, {8}, 1, {0}},
        {"two, first another product without VXServerMode",
         {{Key(L"A", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE), UNINSTALL_MSI, false},
          {Key(L"B", PKG_PRODUCT, PKG_UPGRADE), UNINSTALL_MSI, false}},
         {}, 0x84, {1, 2}, 0, {-1, -1}},
        {"two, first another product with VXServerMode",
         {{Key(L"A", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE), UNINSTALL_MSI, true},
          {Key(L"B", PKG_PRODUCT, PKG_UPGRADE), UNINSTALL_MSI, false}},
         {}, 1, {1, 2}, 0, {-1, -1}},
        {"two, first minor without VXServerMode",
         {{Key(L"A", PKG_PRODUCT, PKG_UPGRADE), UNINSTALL_MSI, false},
          {Key(L"B", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE), UNINSTALL_MSI, false}},
         {}, 0x82, {2, 1}, 0, {-1, -1}},
        {"two, first major with VXServerMode",
         {{Key(L"A", OTHER_PRODUCT_CODE, PKG_UPGRADE), UNINSTALL_MSI, true},
          {Key(L"B", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE), UNINSTALL_MSI, false}},
         {}, 4, {4, 1}, 0, {-1, -1}},
        {"two, compatible entries only for later records",
         {{Key(L"A", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE), UNINSTALL_MSI, false},
          {Key(L"B", SECOND_PRODUCT, OTHER_UPGRADE_CODE), UNINSTALL_MSI, false}},
         {listedOther, {SECOND_PRODUCT, OTHER_UPGRADE_CODE, L"QNAX00", 1}}, 0x84, {1, 8}, 0, {-1, 1}},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRegistryFixture registry;
        Plant(registry, c);
        const std::wstring folder = MakeScratchFolder(L"classification");
        CProductInfoReg products;
        // The file names the registry paths, so it is read before InitRegPaths, and both come
        // after planting.
        products.ReadSetupIniFrom(WriteSetupIni(folder, IniFor(c)));
        products.InitRegPaths();
        // Lines logged while reading must not satisfy the log checks at the end.
        ResetLog();

        const unsigned int status = GetUpdateStatus(&products, c.package.productCode, c.package.upgradeCode,
                                                    c.package.zupName, c.package.zupProduct);
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.forceServerMode, products.m_bForceServerMode);
        // Stops the row on a wrong count, since the loop below indexes the expected lists by
        // record number.
        ASSERT_EQ(c.recordStats.size(), static_cast<size_t>(products.GetInstalledCount()));
        for (int i = 0; i < products.GetInstalledCount(); ++i) {
            const CInstalledProduct* record = products.GetInstalledProduct(i);
            EXPECT_EQ(c.recordStats[i], record->m_nUpdateStat) << "record " << i;
            const int index = c.compatibleOf[i];
            // Compares addresses: the record must point at the entry inside the product list, not
            // at an equal copy.
            EXPECT_EQ(index < 0 ? nullptr : products.GetCompatibleProduct(index), record->m_pCompatible) << "record " << i;
        }
        EXPECT_TRUE(LogHas(L"strProductCode:" + c.package.productCode + L", strUpgradeCode:" + c.package.upgradeCode));
        EXPECT_TRUE(LogHas(L"CurrentInstallProduct size:" + std::to_wstring(c.recordStats.size())));
    }
}

// On 64-bit Windows the Software key has a 32-bit and a 64-bit view. A value planted in the 64-bit
// view alone must not be found; the one the fixture then writes for the product must be.
TEST(UpdateClassification, ServerModeValueIsLookedForInTheProgramsView)
{
    CRegistryFixture registry;
    CInstalledProduct record;
    record.m_strRegPath = L"Quillon Streamer";
    EXPECT_FALSE(HasServerModeValue(&record));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, L"Software\\Quillon Inc.\\Quillon Streamer", L"VXServerMode", L"",
                             KEY_WOW64_64KEY));
    // If the value showed up in the 32-bit view too, the next check would prove nothing about
    // views.
    ASSERT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, L"Software\\Quillon Inc.\\Quillon Streamer", L"VXServerMode",
                                KEY_WOW64_32KEY)) << "the two views must really differ";
    EXPECT_FALSE(HasServerModeValue(&record));
    registry.SetProductString(L"Quillon Streamer", L"VXServerMode", L"");
    EXPECT_TRUE(HasServerModeValue(&record));
}

// Expected answers for both upgrade rules. The second test compares with the program's own version
// and leaves package null; a null installed stands there for an empty product list.
struct VersionCase {
    const wchar_t* package;
    const wchar_t* installed;
    int minorAllowed;
    int majorAllowed;
};

TEST(VersionCheck, MinorAllowsTheSameVersionMajorOnlyAnOlderOne)
{
    const std::vector<VersionCase> cases = {
        {L"2.5.3.0", L"2.5.3", 1, 0},   {L"2.5.3.0", L"2.5.2.9", 1, 1}, {L"2.5.3.0", L"2.5.3.1", 0, 0},
        {L"2.5.3.0", L"", 1, 1},        {L"", L"", 1, 0},               {L"2.10.0.0", L"2.9.0.0", 1, 1},
        {L"3.0.0.0", L"2.99999.0.0", 1, 1},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(ToUtf8(std::wstring(c.package) + L" over " + c.installed));
        EXPECT_EQ(c.minorAllowed, CheckVersionRule(c.package, c.installed, VERSION_FOR_MINOR_UPGRADE));
        EXPECT_EQ(c.majorAllowed, CheckVersionRule(c.package, c.installed, VERSION_FOR_MAJOR_UPGRADE));
    }
}

TEST(VersionCheck, ComparesTheProgramsProductVersionWithTheFirstRecord)
{
    // This test program carries product version 2.5.3.0 and file version 9.1.1.1.
    const std::vector<VersionCase> cases = {
        {nullptr, L"2.5.3", 1, 0},
        {nullptr, L"2.5.2", 1, 1},
        {nullptr, L"9.1.1.1", 0, 0},
        {nullptr, nullptr, 1, 1},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.installed != nullptr ? ToUtf8(c.installed) : "no product");
        CProductInfoReg products;
        // Without a record both upgrades are allowed, as nothing installed can be newer.
        if (c.installed != nullptr) {
            std::unique_ptr<CInstalledProduct> first(new CInstalledProduct);
            first->m_strVersion = c.installed;
            std::unique_ptr<CInstalledProduct> second(new CInstalledProduct);
            // Newer than the program in every row. If this record were looked at, even the rows
            // that allow an upgrade would be refused.
            second->m_strVersion = L"99.0.0.0";
            products.m_installedProducts.push_back(std::move(first));
            products.m_installedProducts.push_back(std::move(second));
        }
        EXPECT_EQ(c.minorAllowed, CheckInstalledVersion(&products, VERSION_FOR_MINOR_UPGRADE));
        EXPECT_EQ(c.majorAllowed, CheckInstalledVersion(&products, VERSION_FOR_MAJOR_UPGRADE));
    }
}

}  // namespace
}  // namespace test
}  // namespace oldscan
