// Updater unregistration: finding the updater names, loading the updater's
// library, and what the library and the updater's uninstaller are given.
#include <gtest/gtest.h>

#include "ForceTestHelpers.h"
#include "TestSupport.h"
#include "system/Text.h"
#include "uninstall/UpdaterUnregistration.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// The registry is machine-wide and outlives a test, so the product's branch is removed on both
// sides of each test. Clearing it beforehand matters when an earlier run stopped before its
// TearDown.
class ForceUpdaterTest : public ::testing::Test {
protected:
    // Also called by hand for each row of the first table test, so it has to bring back a full
    // starting state whenever it runs, not just the first time.
    void SetUp() override
    {
        ClearLogAndTrace();
        RegRemoveTree(HKEY_LOCAL_MACHINE, L"Software\\Quillon Inc.");
    }
    void TearDown() override { RegRemoveTree(HKEY_LOCAL_MACHINE, L"Software\\Quillon Inc."); }
};

// One row is a registry content and the outcome expected of it. Absent and present values are kept
// apart on purpose: CloudEnable missing (-1) and CloudEnable written as 0 are separate rows,
// though both shut QNAA00 out.
struct NamesCase {
    const char* what;
    int serverType;
    const wchar_t* zupName;     // null: value absent
    const wchar_t* zupProduct;  // null: value absent
    int cloudEnable;            // -1: value absent
    std::vector<const wchar_t*> platforms;
    bool businessKey;  // names in the business key instead
    // A row may be found and still have an empty product name, as QNAB00 shows, so success has to
    // be read from the return value and not from the names.
    BOOL found;
    const wchar_t* platformName;
    const wchar_t* productName;
};

}  // namespace

// Either name missing from the settings key sends the search on to the platform keys. The order
// there is fixed by the function, not by the registry: with QNAE80, QNAA00 and QNAF00 all present,
// QNAF00 is taken although it is created last.
TEST_F(ForceUpdaterTest, FindProductZupTakesTheSettingsKeyThenThePlatformsInOrder)
{
    // In the second row ZUP_NAME is QNAX01 but ZUP_PRODUCT is absent, so the half-filled result is
    // dropped and platform QNAF00 supplies both names, QNAF00 and SVR. In the last row the type is
    // 0, so QNAG00 in the business key is not seen and platform QNAD00 decides.
    const NamesCase cases[] = {
        {"both names set: platforms not looked at", 0, L"QNAX01", L"Custom", -1, {L"QNAF00"}, false, TRUE, L"QNAX01", L"Custom"},
        {"one name set: first platform row overwrites", 0, L"QNAX01", nullptr, -1, {L"QNAF00"}, false, TRUE, L"QNAF00", L"SVR"},
        {"QNAA00 without CloudEnable", 0, nullptr, nullptr, -1, {L"QNAA00"}, false, FALSE, L"", L""},
        {"QNAA00 with CloudEnable 0", 0, nullptr, nullptr, 0, {L"QNAA00"}, false, FALSE, L"", L""},
        {"QNAA00 with CloudEnable 1", 0, nullptr, nullptr, 1, {L"QNAA00"}, false, TRUE, L"QNAA00", L"QuillonPro"},
        {"QNAB00 with CloudEnable 1", 0, nullptr, nullptr, 1, {L"QNAB00"}, false, TRUE, L"QNAB00", L""},
        {"QNAC00 without CloudEnable", 0, nullptr, nullptr, -1, {L"QNAC00"}, false, FALSE, L"", L""},
        {"QNAC00 with CloudEnable 1", 0, nullptr, nullptr, 1, {L"QNAC00"}, false, TRUE, L"QNAC00", L"QuillonPro"},
        {"QNAD00 needs no CloudEnable", 0, nullptr, nullptr, -1, {L"QNAD00"}, false, TRUE, L"QNAD00", L"SVR"},
        {"QNAE80 gives QNAF00", 0, nullptr, nullptr, -1, {L"QNAE80"}, false, TRUE, L"QNAF00", L"SVR"},
        {"gated QNAA00 is passed over for QNAD00", 0, nullptr, nullptr, 0, {L"QNAA00", L"QNAD00"}, false, TRUE, L"QNAD00", L"SVR"},
        {"QNAA00 comes before QNAD00 with the cloud", 0, nullptr, nullptr, 1, {L"QNAA00", L"QNAD00"}, false, TRUE, L"QNAA00", L"QuillonPro"},
        {"QNAF00 comes first", 0, nullptr, nullptr, 1, {L"QNAE80", L"QNAA00", L"QNAF00"}, false, TRUE, L"QNAF00", L"SVR"},
        {"no platform", 0, nullptr, nullptr, 1, {}, false, FALSE, L"", L""},
        {"business key read for type 1", 1, L"QNAG00", L"SVRB", -1, {}, true, TRUE, L"QNAG00", L"SVRB"},
        {"business key ignored for type 0", 0, L"QNAG00", L"SVRB", -1, {L"QNAD00"}, true, TRUE, L"QNAD00", L"SVR"},
    };
    for (const NamesCase& c : cases) {
        // Platform keys of the previous row would otherwise still be there and be found: the row
        // "no platform" follows one that creates QNAF00.
        SetUp();
        // Both settings keys exist; the names go into one of them.
        ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, REMOTE_SERVER_KEY));
        // The remote server key exists in each row, even when the names go elsewhere, because
        // without a settings key the function gives up before it looks at the platforms.
        const wchar_t* namesKey = REMOTE_SERVER_KEY;
        if (c.businessKey) {
            ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, BUSINESS_SERVER_KEY));
            namesKey = BUSINESS_SERVER_KEY;
        }
        if (c.zupName != nullptr) {
            RegSetString(HKEY_LOCAL_MACHINE, namesKey, L"ZUP_NAME", c.zupName);
        }
        if (c.zupProduct != nullptr) {
            RegSetString(HKEY_LOCAL_MACHINE, namesKey, L"ZUP_PRODUCT", c.zupProduct);
        }
        // CloudEnable goes into the same key as the names. A negative number leaves the value out,
        // while 0 is written as a real value.
        if (c.cloudEnable >= 0) {
            RegSetDword(HKEY_LOCAL_MACHINE, namesKey, L"CloudEnable", static_cast<DWORD>(c.cloudEnable));
        }
        for (const wchar_t* platform : c.platforms) {
            // The bare key is enough to make a platform count as present; no values are put into
            // it.
            ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, std::wstring(PLATFORMS_KEY) + L"\\" + platform));
        }
        // The rows that find nothing expect empty strings, so this starting text proves that the
        // function cleared the names itself.
        std::wstring platformName = L"untouched";
        std::wstring productName = L"untouched";
        EXPECT_EQ(c.found, FindProductZUP(c.serverType, platformName, productName)) << c.what;
        EXPECT_EQ(c.platformName, platformName) << c.what;
        EXPECT_EQ(c.productName, productName) << c.what;
    }
}

// Here the names keep what the caller had in them, whereas a search that fails with a settings key
// present empties them. A caller must therefore go by the return value and not test the names for
// emptiness.
TEST_F(ForceUpdaterTest, FindProductZupLeavesTheNamesAloneWithoutASettingsKey)
{
    // This platform would be a match if a settings key existed, so the failure can come only from
    // the missing key.
    ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, std::wstring(PLATFORMS_KEY) + L"\\QNAF00"));
    std::wstring platformName = L"untouched";
    std::wstring productName = L"untouched";
    EXPECT_FALSE(FindProductZUP(0, platformName, productName));
    EXPECT_EQ(L"untouched", platformName);
    EXPECT_EQ(L"untouched", productName);
}

TEST_F(ForceUpdaterTest, LoadZupApiResolvesAllSixteenExports)
{
    const std::wstring folder = MakeScratchFolder(L"force-zup-full");
    ASSERT_TRUE(CopyBinFile(L"updater\\ZUPAPI.dll", folder + L"\\ZUPAPI.dll"));
    ZupApi api;
    ASSERT_TRUE(LoadZupApi(api, folder + L"\\ZUPAPI.dll"));
    // Stops the test when there is no module, as the lookups below need its handle.
    ASSERT_TRUE(api.module.IsValid());
    // The entries are stored by position, so entry i must be the address of name i. Comparing each
    // with its own lookup catches two entries that were swapped.
    for (int index = 0; index < ZUP_EXPORT_COUNT; ++index) {
        EXPECT_EQ(::GetProcAddress(api.module.Get(), ZUP_EXPORT_NAMES[index]), api.entries[index])
            << ZUP_EXPORT_NAMES[index];
        // Needed beside the comparison above: a name that is not exported gives null on both
        // sides, and those would compare equal.
        EXPECT_NE(nullptr, api.entries[index]) << ZUP_EXPORT_NAMES[index];
    }
}

// One export short is treated as no library at all, so callers never see a partly filled table
// with a loaded module.
TEST_F(ForceUpdaterTest, LoadZupApiRefusesALibraryThatLacksOneExportAndUnloadsIt)
{
    const std::wstring folder = MakeScratchFolder(L"force-zup-lacking");
    const std::wstring path = folder + L"\\ZUPAPI.dll";
    ASSERT_TRUE(CopyBinFile(L"updater-lacking-export\\ZUPAPI.dll", path));
    ZupApi api;
    EXPECT_FALSE(LoadZupApi(api, path));
    // The api object is still alive at this point, so the unloading seen here and below was done
    // by LoadZupApi and not by a destructor at the end of the test.
    EXPECT_FALSE(api.module.IsValid());
    EXPECT_EQ(nullptr, ::GetModuleHandleW(path.c_str()));
    // Windows refuses to delete a library file while it is mapped into a process, which makes this
    // a second proof that does not depend on the module list.
    EXPECT_TRUE(::DeleteFileW(path.c_str())) << "the library is still loaded";
}

TEST_F(ForceUpdaterTest, LoadZupApiLoadsByFullPathOnly)
{
    // A usable library under the current directory and in the program's own
    // folder: neither a relative path nor the bare name may reach it.
    const std::wstring folder = MakeScratchFolder(L"force-zup-relative");
    ASSERT_TRUE(CopyBinFile(L"updater\\ZUPAPI.dll", folder + L"\\Updater\\ZUPAPI.dll"));
    ASSERT_TRUE(CopyBinFile(L"updater\\ZUPAPI.dll", folder + L"\\ZUPAPI.dll"));
    // The current directory belongs to the whole process, so it is saved here and put back before
    // anything is checked.
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
    ZupApi relative;
    ZupApi bare;
    // Only the results are kept here; an assertion that returned early at this point would leave
    // the later tests in this folder.
    const BOOL relativeLoaded = LoadZupApi(relative, L"Updater\\ZUPAPI.dll");
    const BOOL bareLoaded = LoadZupApi(bare, L"ZUPAPI.dll");
    ::SetCurrentDirectoryW(previous);
    EXPECT_FALSE(relativeLoaded);
    EXPECT_FALSE(bareLoaded);
    // A lookup by bare name finds a loaded module of that name from whatever folder it came, so it
    // covers both attempts.
    EXPECT_EQ(nullptr, ::GetModuleHandleW(L"ZUPAPI.dll"));
}

// An updater that is not installed is no failure: the method returns TRUE after one log line and
// stops before any call.
TEST_F(ForceUpdaterTest, UnInstallZupWithoutUpdaterCallsNothing)
{
    CForceUninstall context;
    context.m_nServerType = 0;
    context.m_strZupName = L"QNAF00";
    context.m_strZupProduct = L"SVR";
    EXPECT_TRUE(context.UnInstallZUP());
    EXPECT_EQ(std::vector<std::wstring>{L"..get ZUP install path failed"}, ForceMessages());
    EXPECT_TRUE(TraceLines().empty());
}

// The log line with the path is written before the load is tried, so it appears even though the
// load fails. The empty trace shows that neither the library nor the uninstaller was called, and
// the result is still TRUE.
TEST_F(ForceUpdaterTest, UnInstallZupWithALibraryLackingAnExportRunsNoUninstaller)
{
    const std::wstring folder = MakeScratchFolder(L"force-zup-uninst-lacking");
    ASSERT_TRUE(InstallUpdater(folder, L"updater-lacking-export"));
    CForceUninstall context;
    context.m_nServerType = 0;
    context.m_strZupName = L"QNAF00";
    context.m_strZupProduct = L"SVR";
    EXPECT_TRUE(context.UnInstallZUP());
    const std::vector<std::wstring> expected = {L"..[UnInstallZUP] Load ZUP API...(" + folder + L"\\ZUPAPI.dll)",
                                                L"..Load ZUP API failed"};
    EXPECT_EQ(expected, ForceMessages());
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(ForceUpdaterTest, UnInstallZupReportsAMissingUninstaller)
{
    const std::wstring folder = MakeScratchFolder(L"force-zup-no-uninst");
    ASSERT_TRUE(InstallUpdater(folder));
    // Only the uninstaller goes; the library stays, so both unregister calls still succeed in
    // being made.
    ASSERT_TRUE(::DeleteFileW((folder + L"\\uninst.exe").c_str()));
    CForceUninstall context;
    // Type 1 normally runs the uninstaller twice, which is what lets this test show that a failed
    // first run ends the sequence.
    context.m_nServerType = 1;
    context.m_strZupName = L"QNAG00";
    context.m_strZupProduct = L"SVRB";
    EXPECT_TRUE(context.UnInstallZUP());
    const auto messages = ForceMessages();
    // Guards the call of back() below, which is undefined on an empty vector.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(L"..exec uninst ZUP failed", messages.back());
    // The library was still called; the second run for type 1 is not tried.
    EXPECT_EQ(1, static_cast<int>(std::count(messages.begin(), messages.end(), L"..[UnInstallZUP] exec uninst ZUP")));
    // The two lines are ProductUnregister and PlatformUnregister, both made before the uninstaller
    // is started.
    EXPECT_EQ(2u, TraceOf(L"ZUPAPI").size());
}

namespace {
// The callers are the expected values of /Caller=, one uninstaller run for each, in the order of
// the runs.
struct UnregisterCase {
    const wchar_t* platformName;
    const wchar_t* productName;
    int serverType;
    std::vector<const wchar_t*> callers;
};
}  // namespace

TEST_F(ForceUpdaterTest, UnInstallZupUnregistersThenRunsTheUninstallerForTheCaller)
{
    // Type 1 adds a second run under the platform's own name: QNAB00 gives QNAF00 first and then
    // QNAB00, and QNAG00 gives the same name twice. Types 0 and 2 run it once.
    const UnregisterCase cases[] = {
        {L"QNAF00", L"SVR", 0, {L"QNAF00"}},
        {L"QNAD00", L"SVR", 0, {L"QNAF00"}},
        {L"QNAA00", L"QuillonPro", 0, {L"QNAF00"}},
        {L"qnad00", L"SVR", 0, {L"qnad00"}},  // "exactly" one of the legacy names
        {L"QNAG00", L"SVRB", 1, {L"QNAG00", L"QNAG00"}},
        {L"QNAB00", L"", 1, {L"QNAF00", L"QNAB00"}},
        {L"QNAG00", L"SVR", 2, {L"QNAF00"}},
    };
    // One installed updater serves all rows, so only the log and the trace are cleared between
    // them.
    const std::wstring folder = MakeScratchFolder(L"force-zup-callers");
    ASSERT_TRUE(InstallUpdater(folder));
    for (const UnregisterCase& c : cases) {
        ClearLogAndTrace();
        const std::string what = ToUtf8(c.platformName) + " type " + std::to_string(c.serverType);
        CForceUninstall context;
        context.m_nServerType = c.serverType;
        context.m_strZupName = c.platformName;
        context.m_strZupProduct = c.productName;
        EXPECT_TRUE(context.UnInstallZUP()) << what;

        // The product is unregistered before its platform, and both get the names as they are set
        // in the context, in their own case and even when the product is empty.
        std::vector<std::vector<std::wstring>> expectedTrace = {
            {L"ZUPAPI", L"ProductUnregister", c.platformName, c.productName},
            {L"ZUPAPI", L"PlatformUnregister", c.platformName},
        };
        std::vector<std::wstring> expectedLog = {
            L"..[UnInstallZUP] Load ZUP API...(" + folder + L"\\ZUPAPI.dll)",
            Format(L"..[UnInstallZUP] ProductUnregister...Name:%s Product:%s", c.platformName, c.productName),
            Format(L"..[UnInstallZUP] PlatformUnregister...Name:%s", c.platformName),
        };
        for (const wchar_t* caller : c.callers) {
            // A trace row of the uninstaller holds its path and then the whole command line, in
            // which the path is quoted.
            expectedTrace.push_back(
                {folder + L"\\uninst.exe", L"\"" + folder + L"\\uninst.exe\" /S /Caller=" + caller});
            expectedLog.push_back(L"..[UnInstallZUP] exec uninst ZUP");
        }
        EXPECT_EQ(expectedTrace, TraceLines()) << what;
        EXPECT_EQ(expectedLog, ForceMessages()) << what;
    }
}

// Type 2 gives QNAF00 whatever the platform, even an empty one. For types 0 and 1 only the listed
// legacy names are changed; QNAG00 and an empty name come back as they are.
TEST(ForceUpdaterCaller, LegacyPlatformsAndTheRemoteServerCallAsTheCurrentStreamer)
{
    struct Case {
        const wchar_t* platform;
        int type;
        const wchar_t* caller;
    } cases[] = {
        {L"QNAB00", 0, L"QNAF00"}, {L"QNAD00", 1, L"QNAF00"}, {L"QNAC00", 0, L"QNAF00"}, {L"QNAA00", 0, L"QNAF00"},
        {L"QNAE80", 1, L"QNAF00"}, {L"QNAF00", 0, L"QNAF00"}, {L"QNAG00", 0, L"QNAG00"}, {L"QNAG00", 2, L"QNAF00"},
        {L"", 0, L""},             {L"", 2, L"QNAF00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.caller, UpdaterCallerName(c.platform, c.type)) << ToUtf8(c.platform) << " " << c.type;
    }
}

TEST_F(ForceUpdaterTest, UnInstallZupTakesOnlyAnInstallPathOfItsOwnFolder)
{
    // Each path leads to a working updater; only the usable ones may be used.
    const std::wstring folder = MakeScratchFolder(L"force-zup-paths");
    ASSERT_TRUE(InstallUpdater(folder));
    // With forward slashes and one at the end, the path must be brought back to the plain form of
    // the folder, as its expected log text shows.
    std::wstring slashed = folder + L"/";
    for (wchar_t& c : slashed) {
        c = c == L'\\' ? L'/' : c;
    }
    // The refused rows are a path with "..", although it leads back to the folder itself, a path
    // with a quote, which would end the quoted program name in the uninstaller's command line, and
    // a relative path.
    struct Case {
        std::wstring registered;
        bool used;
        std::wstring shown;  // as the log shows it
    } cases[] = {
        {slashed, true, folder},
        {folder + L"\\sub\\..", false, folder + L"\\sub\\.."},
        {folder + L"\\uninst.exe\" \"" + folder, false, folder + L"\\uninst.exe\" \"" + folder},
        {L"force-zup-paths", false, L"force-zup-paths"},
    };
    for (const Case& c : cases) {
        ClearLogAndTrace();
        // Replaces just the registered path; the files installed above stay in place for each row.
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, UPDATER_KEY, L"InstallPath", c.registered));
        CForceUninstall context;
        context.m_nServerType = 0;
        context.m_strZupName = L"QNAF00";
        context.m_strZupProduct = L"SVR";
        EXPECT_TRUE(context.UnInstallZUP()) << ToUtf8(c.registered);
        const auto messages = ForceMessages();
        if (c.used) {
            EXPECT_NE(-1, FindMessage(messages, L"..[UnInstallZUP] Load ZUP API...(" + c.shown + L"\\ZUPAPI.dll)"))
                << ToUtf8(c.registered);
            // Two calls into the library and one run of the uninstaller, as type 0 has a single
            // caller.
            EXPECT_EQ(3u, TraceLines().size()) << ToUtf8(c.registered);
        } else {
            // The refusal is the sole message, so the check comes before the library is even
            // announced in the log.
            EXPECT_EQ(std::vector<std::wstring>{L"..ZUP install path is not a usable folder (" + c.shown + L")"},
                      messages)
                << ToUtf8(c.registered);
            EXPECT_TRUE(TraceLines().empty()) << ToUtf8(c.registered);
        }
    }
}
