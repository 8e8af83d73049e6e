// The Windows Installer registration store on registry fixtures: the packed
// code search, the views, shared keys, and paths that must not be built from
// empty codes. Real packages are installed in ForceUninstallTest.
#include <gtest/gtest.h>

#include "ForceTestHelpers.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "product/RegistryNames.h"
#include "uninstall/InstallerRegistration.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// Plants keys and values in the machine registry, calls one removal or search function on them,
// and checks both what went and what stayed. PACKED belongs to the product in the fixture's
// context, and OTHER_PACKED to a neighbour whose data has to survive. SetUp empties the installer
// keys in both registry views before each test. It leaves the uninstall entries alone, so a test
// that writes one for another product has to delete it itself.
const wchar_t PACKED[] = L"A2C3D1B5F4E791A4C8D6F2E0B9A8C716";
const wchar_t OTHER_PACKED[] = L"C6A4F2E8D3B1E5C4F907A1B2C3D4E5F6";

std::wstring Key(const std::wstring& base, const std::wstring& name)
{
    return std::wstring(base) + L"\\" + name;
}

class ForceRegistryTest : public ::testing::Test {
protected:
    // Leftovers in either view would alter what a search finds or what a check sees, so both are
    // emptied. The context is then filled by hand, which lets the removal functions be tested
    // without SetProductInfo or a search running first.
    void SetUp() override
    {
        for (const std::wstring& key : {INSTALLER_PRODUCTS_KEY, INSTALLER_FEATURES_KEY, CLASSES_UPGRADE_CODES_KEY,
                                        MACHINE_UPGRADE_CODES_KEY, USERDATA_PRODUCTS_KEY, USERDATA_COMPONENTS_KEY}) {
            RegRemoveTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);
            RegRemoveTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY);
        }
        RegRemoveTree(HKEY_LOCAL_MACHINE, INSTALLER_FOLDERS_KEY, KEY_WOW64_32KEY);
        RegRemoveTree(HKEY_LOCAL_MACHINE, INSTALLER_FOLDERS_KEY, KEY_WOW64_64KEY);
        m_context.m_nServerType = 0;
        m_context.m_strProductCode = FORCE_SERVER_CODE;
        m_context.m_strProductSID = PACKED;
        m_context.m_strInstallLocation = L"C:\\Program Files\\Quillon\\Remote Server";
    }

    // Registers a product as far as the name search needs it: a key named by the packed code, with
    // a ProductName in the 64-bit view. A failed assertion in here leaves only this method, and
    // the calling test goes on.
    static void AddProduct(const std::wstring& packed, const std::wstring& productName)
    {
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, Key(INSTALLER_PRODUCTS_KEY, packed), L"ProductName", productName,
                                 KEY_WOW64_64KEY));
    }

    CForceUninstall m_context;
};

}  // namespace

TEST_F(ForceRegistryTest, TheProgramRunsUnderWow64SoTheInstallerViewIs64Bit)
{
    // The other tests plant their installer data in the 64-bit view, so if this fails, their
    // failures follow from it.
    EXPECT_TRUE(UseInstallerView64());
}

TEST_F(ForceRegistryTest, FindProductSidMatchesTheProductNameIgnoringCase)
{
    AddProduct(OTHER_PACKED, L"Quillon Remote Viewer");
    AddProduct(PACKED, L"Quillon Remote Server");
    // "Quillon Remote" begins both registered names and must still find nothing: the whole name is
    // compared, not a prefix.
    struct Case {
        const wchar_t* displayName;
        BOOL found;
        const wchar_t* packed;
    } cases[] = {
        {L"Quillon Remote Server", TRUE, PACKED},
        {L"QUILLON REMOTE SERVER", TRUE, PACKED},
        {L"Quillon Remote Viewer", TRUE, OTHER_PACKED},
        {L"Quillon Remote", FALSE, L""},
        {L"", FALSE, L""},
    };
    for (const Case& c : cases) {
        CForceUninstall context;
        // A search that finds nothing must also clear an older result. Otherwise the removal
        // functions would go on to work with a packed code that belongs to some earlier product.
        context.m_strProductSID = L"stale";
        EXPECT_EQ(c.found, FindProductSID(context, c.displayName)) << ToUtf8(c.displayName);
        EXPECT_EQ(c.packed, context.m_strProductSID) << ToUtf8(c.displayName);
    }
}

TEST_F(ForceRegistryTest, FindProductSidSkipsProductsWithoutAName)
{
    // An empty display name must not match a product whose name is empty or missing.
    AddProduct(PACKED, L"");
    // This key has no ProductName value at all, whereas the one above has an empty one. Both would
    // equal an empty display name if a failed read were taken for an empty text.
    ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, Key(INSTALLER_PRODUCTS_KEY, OTHER_PACKED), KEY_WOW64_64KEY));
    CForceUninstall context;
    EXPECT_FALSE(FindProductSID(context, L""));
    EXPECT_TRUE(context.m_strProductSID.empty());
}

TEST_F(ForceRegistryTest, OfTwoProductsWithTheSameNameTheFirstEnumeratedWins)
{
    AddProduct(OTHER_PACKED, L"Quillon Remote Server");
    AddProduct(PACKED, L"Quillon Remote Server");
    // The registry's own enumeration order decides.
    HKEY products = nullptr;
    // The expected winner is read from the registry, not assumed from the order of the two
    // AddProduct calls. It has to be the same view that the search uses.
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, INSTALLER_PRODUCTS_KEY.c_str(), 0,
                                             KEY_READ | KEY_WOW64_64KEY, &products));
    wchar_t first[MAX_PATH] = {};
    ASSERT_EQ(ERROR_SUCCESS, ::RegEnumKeyW(products, 0, first, MAX_PATH));
    ::RegCloseKey(products);

    CForceUninstall context;
    EXPECT_TRUE(FindProductSID(context, L"Quillon Remote Server"));
    EXPECT_EQ(std::wstring(first), context.m_strProductSID);
}

TEST_F(ForceRegistryTest, FeaturesAndProductsGoInTheInstallerView)
{
    AddProduct(PACKED, L"Quillon Remote Server");
    // Gives the product key nested subkeys. A plain RegDeleteKey fails on a key that has subkeys,
    // so the removal has to take the whole tree.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, Key(INSTALLER_PRODUCTS_KEY, PACKED) + L"\\SourceList\\Media",
                             L"DiskPrompt", L"", KEY_WOW64_64KEY));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, Key(INSTALLER_FEATURES_KEY, PACKED), L"Main", L"", KEY_WOW64_64KEY));
    AddProduct(OTHER_PACKED, L"Quillon Remote Viewer");

    EXPECT_TRUE(RemoveFeaturesAndProducts(m_context, INSTALLER_CLASSES_ROOT));

    EXPECT_FALSE(RegKeyExists64(Key(INSTALLER_PRODUCTS_KEY, PACKED)));
    EXPECT_FALSE(RegKeyExists64(Key(INSTALLER_FEATURES_KEY, PACKED)));
    EXPECT_TRUE(RegKeyExists64(Key(INSTALLER_PRODUCTS_KEY, OTHER_PACKED)));
}

TEST_F(ForceRegistryTest, AnUpgradeCodeThatListsNoProductIsLeftAndCountsAsDone)
{
    const std::wstring other = Key(MACHINE_UPGRADE_CODES_KEY, L"3E2B1A0C5F4D7064A9188A3B4C5D6E7F");
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, other, OTHER_PACKED, L"", KEY_WOW64_64KEY));
    // TRUE means that nothing of this product is left, not that something was deleted. A caller
    // cannot tell from it whether an upgrade code was found.
    EXPECT_TRUE(RemoveUpgradeCode(m_context, INSTALLER_MACHINE_ROOT));
    EXPECT_TRUE(RegValueExists64(other, OTHER_PACKED));
    // No "UpgradeCodes" key at all: nothing to find, nothing to do.
    EXPECT_TRUE(RemoveUpgradeCode(m_context, INSTALLER_CLASSES_ROOT));
}

TEST_F(ForceRegistryTest, SharedKeysLoseOnlyThisProductsValue)
{
    // Four situations are staged: a component and an upgrade code that both products list, a
    // component of this product alone, and a component of the other product alone.
    const std::wstring shared = Key(USERDATA_COMPONENTS_KEY, L"D3C2B1A6F5E4B6A4C9D8E7F6A5B4C3D2");
    const std::wstring own = Key(USERDATA_COMPONENTS_KEY, L"C4D3E2F1A6B587948659A4B3C2D1E0F9");
    const std::wstring otherOwn = Key(USERDATA_COMPONENTS_KEY, L"D5C4B3A2F7E6180429A34B5C6D7E8F90");
    const std::wstring upgrade = Key(MACHINE_UPGRADE_CODES_KEY, L"3B2E1A0C5F4D7064A9188A3B4C5D6E7F");
    for (const auto& key : {shared, upgrade}) {
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, key, PACKED, L"02:\\Software\\x", KEY_WOW64_64KEY));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, key, OTHER_PACKED, L"02:\\Software\\x", KEY_WOW64_64KEY));
    }
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, own, PACKED, L"02:\\Software\\own", KEY_WOW64_64KEY));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, otherOwn, OTHER_PACKED, L"02:\\Software\\own", KEY_WOW64_64KEY));
    const std::wstring userProduct = Key(USERDATA_PRODUCTS_KEY, PACKED) + L"\\InstallProperties";
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, userProduct, L"DisplayName", L"Quillon Remote Server", KEY_WOW64_64KEY));

    // The work is split: RemoveUserData handles the components and the per-product key,
    // RemoveUpgradeCode the upgrade code. The checks below need both calls.
    EXPECT_TRUE(RemoveUserData(m_context));
    EXPECT_TRUE(RemoveUpgradeCode(m_context, INSTALLER_MACHINE_ROOT));

    for (const auto& key : {shared, upgrade}) {
        EXPECT_TRUE(RegKeyExists64(key)) << ToUtf8(key);
        EXPECT_FALSE(RegValueExists64(key, PACKED)) << ToUtf8(key);
        EXPECT_TRUE(RegValueExists64(key, OTHER_PACKED)) << ToUtf8(key);
    }
    // A component key goes as a whole once this product's value was the only one in it, while the
    // shared keys above stay for the other product.
    EXPECT_FALSE(RegKeyExists64(own));
    EXPECT_TRUE(RegKeyExists64(otherOwn));
    EXPECT_FALSE(RegKeyExists64(Key(USERDATA_PRODUCTS_KEY, PACKED)));
}

TEST_F(ForceRegistryTest, UserDataOfThe32BitViewIsNotTheInstallers)
{
    // The same key is planted in both views, so the two checks at the end differ only in the view
    // they look at.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, Key(USERDATA_PRODUCTS_KEY, PACKED) + L"\\InstallProperties",
                             L"DisplayName", L"x", KEY_WOW64_64KEY));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, Key(USERDATA_PRODUCTS_KEY, PACKED) + L"\\InstallProperties",
                             L"DisplayName", L"x", KEY_WOW64_32KEY));
    EXPECT_TRUE(RemoveUserData(m_context));
    EXPECT_FALSE(RegKeyExists64(Key(USERDATA_PRODUCTS_KEY, PACKED)));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, Key(USERDATA_PRODUCTS_KEY, PACKED), KEY_WOW64_32KEY));
}

TEST_F(ForceRegistryTest, TheFolderListLosesTheServerFoldersAndTheCachedPackageFolder)
{
    // SetUp deleted the list, so this first call meets none. It has to succeed and must not create
    // the key merely by opening it for writing.
    EXPECT_TRUE(RemoveInstallerFolders(m_context));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, INSTALLER_FOLDERS_KEY)) << "a missing list is not created";

    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring location = m_context.m_strInstallLocation;
    // These are names of values in one key, not keys or folders on disk, and each ends with a
    // backslash. The last is built from the Windows folder and the product code, the others from
    // the install location.
    const std::vector<std::wstring> removed = {
        location + L"\\Server\\plugin\\",
        location + L"\\Server\\VirtualDriver\\",
        location + L"\\Server\\VirtualDriver\\64bits\\",
        location + L"\\Server\\VirtualDriver\\utils\\",
        std::wstring(windows) + L"\\Installer\\" + FORCE_SERVER_CODE + L"\\",
    };
    // Close relatives of the removed names: two parent folders, and the plugin folder without its
    // final backslash. They show that names are matched exactly, neither by prefix nor after
    // trimming.
    const std::vector<std::wstring> kept = {location + L"\\", location + L"\\Server\\",
                                            location + L"\\Server\\plugin"};
    for (const auto& name : removed) {
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, INSTALLER_FOLDERS_KEY, name, L""));
    }
    for (const auto& name : kept) {
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, INSTALLER_FOLDERS_KEY, name, L""));
    }
    // The same names in the other view are not the list the program keeps.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, INSTALLER_FOLDERS_KEY, removed[0], L"", KEY_WOW64_64KEY));

    EXPECT_TRUE(RemoveInstallerFolders(m_context));

    for (const auto& name : removed) {
        EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, INSTALLER_FOLDERS_KEY, name)) << ToUtf8(name);
    }
    for (const auto& name : kept) {
        EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, INSTALLER_FOLDERS_KEY, name)) << ToUtf8(name);
    }
    // The first removed name was also planted in the 64-bit view and has to be there still.
    EXPECT_TRUE(RegValueExists64(INSTALLER_FOLDERS_KEY, removed[0]));
}

TEST_F(ForceRegistryTest, BothUninstallEntriesGoAndAMissingOneCountsAsRemoved)
{
    const std::wstring msiEntry = Key(UNINSTALL_KEY, FORCE_SERVER_CODE);
    const std::wstring shieldEntry = Key(UNINSTALL_KEY, std::wstring(L"InstallShield_") + FORCE_SERVER_CODE);
    const std::wstring otherEntry = Key(UNINSTALL_KEY, FORCE_VIEWER_CODE);
    for (const auto& key : {msiEntry, shieldEntry, otherEntry}) {
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, key, L"DisplayName", L"Quillon"));
    }
    // A subkey makes sure that the entry is deleted with everything below it.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, shieldEntry + L"\\Sub", L"x", L"y"));
    EXPECT_TRUE(RemoveUninstallEntries(m_context));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, msiEntry));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, shieldEntry));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, otherEntry));

    // In the second round only the entry under the plain code exists. The absent InstallShield one
    // must neither turn the result into FALSE nor keep the other from being deleted.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, msiEntry, L"DisplayName", L"Quillon"));
    EXPECT_TRUE(RemoveUninstallEntries(m_context));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, msiEntry));
    // The viewer's entry was meant to survive the calls, and SetUp does not clear uninstall
    // entries, so it is deleted here.
    RegRemoveTree(HKEY_LOCAL_MACHINE, otherEntry);
}

TEST_F(ForceRegistryTest, EmptyCodesNeverNameTheParentKey)
{
    // A path built from an empty code ends at the parent key, and deleting that would take the
    // data of every product. The neighbour's entries planted here would go with it, which is how
    // the checks at the end would notice.
    AddProduct(OTHER_PACKED, L"Quillon Remote Viewer");
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, Key(INSTALLER_FEATURES_KEY, OTHER_PACKED), L"Main", L"",
                             KEY_WOW64_64KEY));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, Key(USERDATA_PRODUCTS_KEY, OTHER_PACKED), L"x", L"",
                             KEY_WOW64_64KEY));
    const std::wstring upgrade = Key(CLASSES_UPGRADE_CODES_KEY, L"3B2E1A0C5F4D7064A9188A3B4C5D6E7F");
    // In the registry an empty value name means the key's default value. A packed code that is
    // empty would therefore point at this value if it were used as a name.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, upgrade, L"", L"default value", KEY_WOW64_64KEY));
    const std::wstring otherEntry = Key(UNINSTALL_KEY, FORCE_VIEWER_CODE);
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, otherEntry, L"DisplayName", L"Quillon"));

    CForceUninstall empty;
    // An empty code gives FALSE, unlike a valid code with nothing to remove, which gives TRUE in
    // the tests above.
    EXPECT_FALSE(RemoveFeaturesAndProducts(empty, INSTALLER_CLASSES_ROOT));
    EXPECT_FALSE(RemoveUpgradeCode(empty, INSTALLER_CLASSES_ROOT));
    EXPECT_FALSE(RemoveUserData(empty));
    EXPECT_FALSE(RemoveUninstallEntries(empty));

    EXPECT_TRUE(RegKeyExists64(Key(INSTALLER_PRODUCTS_KEY, OTHER_PACKED)));
    EXPECT_TRUE(RegKeyExists64(Key(INSTALLER_FEATURES_KEY, OTHER_PACKED)));
    EXPECT_TRUE(RegKeyExists64(Key(USERDATA_PRODUCTS_KEY, OTHER_PACKED)));
    EXPECT_TRUE(RegKeyExists64(upgrade));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, otherEntry));
    RegRemoveTree(HKEY_LOCAL_MACHINE, otherEntry);
}

TEST_F(ForceRegistryTest, TheProductsOwnRegistrationWinsAndAnInstalledProductOfTheSameNameIsNeverTaken)
{
    // Another product of the server's name, listed before the server's own
    // registration; "installed" when its own uninstall entry exists.
    const std::wstring otherCode = FORCE_TWIN_CODE;
    const std::wstring other = PackGuid(otherCode);
    const std::wstring otherEntry = std::wstring(UNINSTALL_KEY) + L"\\" + otherCode;
    // The staging depends on this order: with the other product's code sorting first, a search
    // that simply took the first matching name would be drawn to it.
    ASSERT_LT(other, std::wstring(PACKED));
    struct Case {
        bool ownRegistered;
        bool otherInstalled;
        const wchar_t* displayName;
        std::wstring found;
    } cases[] = {
        {true, true, L"Quillon Remote Server", PACKED},
        {true, false, L"Quillon Remote Server", PACKED},
        {true, false, L"Quillon Remote Server 2", PACKED},
        {false, true, L"Quillon Remote Server", L""},
        {false, false, L"Quillon Remote Server", other},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.ownRegistered) + std::to_string(c.otherInstalled) + ToUtf8(c.displayName);
        // Each pass starts without products and without the other's uninstall entry, as the
        // previous case may have planted either.
        RegRemoveTree(HKEY_LOCAL_MACHINE, INSTALLER_PRODUCTS_KEY, KEY_WOW64_64KEY);
        RegRemoveTree(HKEY_LOCAL_MACHINE, otherEntry);
        AddProduct(other, L"Quillon Remote Server");
        if (c.ownRegistered) {
            AddProduct(PACKED, L"Quillon Remote Server");
        }
        if (c.otherInstalled) {
            ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, otherEntry, L"DisplayName", L"Quillon Remote Server"));
        }
        CForceUninstall context;
        // The code is what lets the search recognize the product's own registration. The earlier
        // search tests leave it empty and so match by name only.
        context.m_strProductCode = FORCE_SERVER_CODE;
        EXPECT_EQ(!c.found.empty(), FindProductSID(context, c.displayName) != FALSE) << what;
        EXPECT_EQ(c.found, context.m_strProductSID) << what;
    }
    RegRemoveTree(HKEY_LOCAL_MACHINE, otherEntry);
}

TEST_F(ForceRegistryTest, AnotherProductWhoseUninstallEntryRefusesReadingIsStillInstalled)
{
    const std::wstring otherCode = FORCE_TWIN_CODE;
    const std::wstring other = PackGuid(otherCode);
    AddProduct(other, L"Quillon Remote Server");
    // Either form of entry: Windows Installer's, or InstallShield's.
    for (const wchar_t* form : {L"", L"InstallShield_"}) {
        // An empty form gives the plain product code as the key name, the second puts
        // "InstallShield_" before it. Each pass plants one of them alone, so each has to be enough
        // by itself.
        const std::wstring otherEntry = std::wstring(UNINSTALL_KEY) + L"\\" + form + otherCode;
        SCOPED_TRACE(ToUtf8(otherEntry));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, otherEntry, L"DisplayName", L"Quillon Remote Server"));
        // Opening the entry now fails with a refusal instead of "not found". Only the latter may
        // count as not installed.
        ASSERT_TRUE(SetMachineKeyDacl(otherEntry, L"D:P"));  // nobody may open it, though it is there

        CForceUninstall context;
        context.m_strProductCode = FORCE_SERVER_CODE;
        FindProductSID(context, L"Quillon Remote Server");
        // Only the packed code is checked: were it filled, the removal functions would delete the
        // registration of a product that is still installed.
        EXPECT_EQ(L"", context.m_strProductSID) << "the registration of an installed product was taken";
        // Has to come before the deletion, because a key that nobody may open cannot be opened for
        // deleting either. A leftover entry would also affect later tests that use this code.
        SetMachineKeyDacl(otherEntry, nullptr);
        RegRemoveTree(HKEY_LOCAL_MACHINE, otherEntry);
    }
}

TEST(ForcePackedCode, PackingReversesTheGroupsAndSwapsTheDigitsOfEachByte)
{
    // The first three groups are reversed whole: 5B1D3C2A becomes A2C3D1B5, 7E4F becomes F4E7 and
    // 4A19 becomes 91A4. In the last two each pair of digits is swapped in place: 8C6D becomes
    // C8D6, and 2F0E9B8A7C61 becomes F2E0B9A8C716.
    EXPECT_EQ(L"A2C3D1B5F4E791A4C8D6F2E0B9A8C716", PackedProductCode(L"{5B1D3C2A-7E4F-4A19-8C6D-2F0E9B8A7C61}"));
    // Lower-case input gives the same upper-case result, so packed codes can be compared as plain
    // text.
    EXPECT_EQ(L"A2C3D1B5F4E791A4C8D6F2E0B9A8C716", PackedProductCode(L"{5b1d3c2a-7e4f-4a19-8c6d-2f0e9b8a7c61}"));
    // Apart from the empty text and the code without braces, these have the braces and the 38
    // characters of a real code. They fail on one digit that is not hexadecimal, on a hyphen in
    // the wrong place, or on holding no digits at all, so checking length and braces would not be
    // enough.
    for (const wchar_t* code : {L"", L"5B1D3C2A-7E4F-4A19-8C6D-2F0E9B8A7C61", L"{5B1D3C2A-7E4F-4A19-8C6D-2F0E9B8A7C6G}",
                                L"{5B1D3C2A7E4F-4A19-8C6D-2F0E9B8A7C61-}", L"{..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\}"}) {
        EXPECT_EQ(L"", PackedProductCode(code)) << ToUtf8(code);
    }
}
