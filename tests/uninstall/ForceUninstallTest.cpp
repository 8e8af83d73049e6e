// The forced removal end to end, each case in a fresh prefix: real Windows
// Installer registrations made by msiexec from wixl packages, the updater's
// library and uninstaller, the streamer's service executables, shortcuts.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "ForceTestHelpers.h"
#include "Scenario.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "system/Text.h"
#include "uninstall/ForceUninstall.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// Component codes carried by the test packages. Their registry keys are named by the packed form,
// so every check passes them through PackGuid first, and a code changed in a package has to be
// changed here too.
const wchar_t OWN_COMPONENT[] = L"{1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9}";
const wchar_t VIEWER_COMPONENT[] = L"{2A3B4C5D-6E7F-4081-92A3-B4C5D6E7F809}";
const wchar_t SHARED_COMPONENT[] = L"{6A1B2C3D-4E5F-4A6B-9C8D-7E6F5A4B3C2D}";
const wchar_t TWIN_COMPONENT[] = L"{4B5C6D7E-8F90-4A1B-8C2D-3E4F5A6B7C8D}";
const wchar_t DISPLAY_NAME[] = L"Quillon Remote Server";
// Written without a trailing backslash: Key adds the separator itself, and the removal is expected
// to report the location in exactly this form.
const wchar_t LOCATION[] = L"C:\\Program Files (x86)\\Quillon\\Remote Server";
const wchar_t UPDATER[] = L"C:\\Program Files (x86)\\Quillon\\Software Updater";

// Joins with one backslash and serves registry paths and file paths alike. The base must not end
// with a backslash, or the result holds two and no longer equals the paths in the log and the
// trace.
std::wstring Key(const std::wstring& base, const std::wstring& name)
{
    return base + L"\\" + name;
}

std::wstring SpecialFolder(int csidl)
{
    // The zeroed buffer makes a failed lookup return an empty string. The last argument FALSE asks
    // for the path without creating the folder.
    wchar_t folder[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE);
    return folder;
}

bool Touch(const std::wstring& path)
{
    // The path must hold a backslash: what stands before the last one becomes the folder to
    // create. One byte is enough content, since the tests look only at whether the file exists.
    MakeFolder(path.substr(0, path.rfind(L'\\')));
    return WriteFileBytes(path, "x");
}

// The log and the trace show the program in quotes, because its path holds spaces. Expected
// command lines have to be built the same way to compare equal.
std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// A product installed beside the server: its code, a component of its own,
// and whether it shares the server's upgrade code and shared component.
struct OtherProduct {
    const wchar_t* code;
    const wchar_t* component;
    // Selects the extra checks after the product's own removal: its values must then be gone from
    // the upgrade code key and the shared component key.
    bool sharesWithServer;
};
// The viewer meets the server in the shared registry keys. The twin has the server's display name
// instead, so it tests how a registration is found, not how shared keys are trimmed.
const OtherProduct VIEWER = {FORCE_VIEWER_CODE, VIEWER_COMPONENT, true};
const OtherProduct TWIN = {FORCE_TWIN_CODE, TWIN_COMPONENT, false};

// Describes both the arrangement and the expectation: PlaceUpdater writes the two names under
// namesKey in the machine hive, and RunFullRemoval expects them back in the log and the trace.
struct Updater {
    const wchar_t* namesKey;
    const wchar_t* platformName;
    const wchar_t* productName;
    // One expected start of uninst.exe for each entry, in this order, with the entry as its
    // /Caller value. It can differ from platformName, and the same value may stand twice. Cases
    // that stop earlier leave it empty.
    std::vector<const wchar_t*> callers;
};

class ForceUninstallTest : public ::testing::Test {
protected:
    // Several tests compare the whole log or the whole trace, so a line left from earlier would
    // make them fail.
    void SetUp() override { ClearLogAndTrace(); }

    // The type is used directly as an index into SERVER_TABLE, so it must be one of the
    // SERVER_TYPE values that have a row there.
    std::wstring ServerFolder(int type) const { return Key(LOCATION, SERVER_TABLE[type].folder); }
    std::wstring ServicePath(int type) const { return Key(ServerFolder(type), SERVER_TABLE[type].serviceExecutable); }
    std::wstring StartMenuShortcut() const
    {
        // The shortcut lies in a group folder of its own, and a full removal is expected to take
        // that folder as well.
        return SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Quillon Remote\\" + DISPLAY_NAME + L".lnk";
    }
    std::wstring CommonDesktopShortcut() const
    {
        return SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\" + DISPLAY_NAME + L".lnk";
    }
    // The desktop of the current user, not the common one. The two are kept apart because the
    // removal treats the display name's shortcut differently on each.
    std::wstring UserDesktop() const { return SpecialFolder(CSIDL_DESKTOPDIRECTORY); }

    // Both products installed by msiexec; the server's entry names its
    // location with trailing backslashes and has an InstallShield twin.
    void InstallProducts()
    {
        // ARPINSTALLLOCATION makes the Windows Installer write InstallLocation into the product's
        // uninstall entry. The value is quoted because the path holds spaces. The assertions below
        // confirm the starting state, so that a later "key is gone" check cannot pass just because
        // the key was never there.
        ASSERT_EQ(0u, MsiInstall(L"ForceRemoteServer.msi", L"ARPINSTALLLOCATION=\"" + std::wstring(LOCATION) + L"\""));
        // The viewer gives the shared keys a second client, so that deleting such a key whole can
        // be told from deleting just the server's value.
        ASSERT_EQ(0u, MsiInstall(L"ForceRemoteViewer.msi"));
        ASSERT_TRUE(RegKeyExists64(Key(INSTALLER_PRODUCTS_KEY, PackGuid(FORCE_SERVER_CODE))));
        ASSERT_EQ(std::wstring(LOCATION), RegGetString(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE), L"InstallLocation"));
        // The literal adds two backslashes to the location. RunFullRemoval expects
        // m_strInstallLocation to equal LOCATION, so the removal has to strip them.
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE), L"InstallLocation",
                                 std::wstring(LOCATION) + L"\\\\"));
        // The msi package does not stand for this entry, so it is written by hand.
        // ExpectServerRegistrationGone requires it to be deleted along with the Installer's own
        // entry.
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(FORCE_SERVER_CODE),
                                 L"DisplayName", DISPLAY_NAME));
    }

    void PlaceServer(int type, bool withService = true)
    {
        // Without the service program the folder still exists and has content, which lets a test
        // fail at starting the program and then check that the folder was left alone.
        if (withService) {
            const std::wstring program = SERVER_TABLE[type].serviceExecutable;
            ASSERT_TRUE(CopyBinFile(program, ServicePath(type)));
        }
        // A file in a subfolder, so the server folder can be removed only by a delete that goes
        // down into it.
        ASSERT_TRUE(Touch(ServerFolder(type) + L"\\plugin\\plugin.dll"));
        // This file lies one level above the server folder. It must outlive a full removal, which
        // shows that the delete stays inside the server folder.
        ASSERT_TRUE(Touch(Key(LOCATION, L"readme.txt")));
    }

    void PlaceUpdater(const Updater& updater)
    {
        ASSERT_TRUE(InstallUpdater(UPDATER));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, updater.namesKey, L"ZUP_NAME", updater.platformName));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, updater.namesKey, L"ZUP_PRODUCT", updater.productName));
    }

    void PlaceSettings()
    {
        // The same key is placed in both hives. A remote server's removal must delete both, while
        // the other types must leave both in place.
        ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, Key(REMOTE_SERVER_KEY, L"Options"), L"Port", 5900));
        ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, Key(REMOTE_SERVER_KEY, L"Options"), L"Port", 5900));
    }

    void PlaceShortcuts()
    {
        ASSERT_TRUE(Touch(StartMenuShortcut()));
        ASSERT_TRUE(Touch(CommonDesktopShortcut()));
        // The display name is placed here as well as on the common desktop. A full removal keeps
        // this copy but deletes the Canvas and Podium shortcuts beside it.
        for (const wchar_t* name : {DISPLAY_NAME, L"Quillon Canvas", L"Quillon Podium"}) {
            ASSERT_TRUE(Touch(UserDesktop() + L"\\" + name + L".lnk"));
        }
    }

    // Everything of a full forced removal of the given type.
    void PlaceEverything(int type, const Updater& updater)
    {
        // A fatal assertion leaves just the helper it stands in. The wrapper makes this method
        // return too, so that no later step runs on a half-built arrangement. Callers wrap this
        // method for the same reason.
        ASSERT_NO_FATAL_FAILURE(InstallProducts());
        ASSERT_NO_FATAL_FAILURE(PlaceServer(type));
        ASSERT_NO_FATAL_FAILURE(PlaceUpdater(updater));
        ASSERT_NO_FATAL_FAILURE(PlaceSettings());
        ASSERT_NO_FATAL_FAILURE(PlaceShortcuts());
    }

    // Needs the viewer still installed, because the shared keys are checked for the viewer's
    // value. In RunFullRemoval it therefore has to run before the viewer is removed.
    void ExpectServerRegistrationGone()
    {
        const std::wstring packed = PackGuid(FORCE_SERVER_CODE);
        const std::wstring viewer = PackGuid(FORCE_VIEWER_CODE);
        EXPECT_FALSE(RegKeyExists64(Key(INSTALLER_PRODUCTS_KEY, packed)));
        EXPECT_FALSE(RegKeyExists64(Key(INSTALLER_FEATURES_KEY, packed)));
        EXPECT_FALSE(RegKeyExists64(Key(USERDATA_PRODUCTS_KEY, packed)));
        // The server is this component's sole client, so the whole key must go. The packed form
        // reverses the first three groups and swaps the digits of each pair in the rest:
        // {1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9} becomes C4D3E2F1A6B5879468594A3B2C1D0E9F.
        EXPECT_FALSE(RegKeyExists64(Key(USERDATA_COMPONENTS_KEY, PackGuid(OWN_COMPONENT))));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE)));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(FORCE_SERVER_CODE)));
        // The keys the other product shares keep its value.
        for (const std::wstring& key : {Key(CLASSES_UPGRADE_CODES_KEY, PackGuid(FORCE_UPGRADE_CODE)),
                                       Key(MACHINE_UPGRADE_CODES_KEY, PackGuid(FORCE_UPGRADE_CODE)),
                                       Key(USERDATA_COMPONENTS_KEY, PackGuid(SHARED_COMPONENT))}) {
            // These keys hold one value for each product, named by its packed code. Checking both
            // values shows that the server's was deleted by itself and the key was not taken
            // whole.
            EXPECT_FALSE(RegValueExists64(key, packed)) << ToUtf8(key);
            EXPECT_TRUE(RegValueExists64(key, viewer)) << ToUtf8(key);
        }
    }

    // The other product named like the server, installed so that the
    // registry lists its registration first.
    void InstallTwin()
    {
        ASSERT_EQ(0u, MsiInstall(L"ForceRemoteServerTwin.msi"));
        HKEY products = nullptr;
        // The Installer's product keys are in the 64-bit view, so the flag must be given for a
        // 32-bit process to reach them.
        ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, INSTALLER_PRODUCTS_KEY.c_str(), 0,
                                                 KEY_READ | KEY_WOW64_64KEY, &products));
        wchar_t first[MAX_PATH] = {};
        // Index 0 is the first subkey a search would meet. The result is kept and asserted after
        // the key is closed, because a failing assertion returns at once and would leave the
        // handle open.
        const LONG listed = ::RegEnumKeyW(products, 0, first, MAX_PATH);
        ::RegCloseKey(products);
        ASSERT_EQ(ERROR_SUCCESS, listed);
        // With the twin listed first and bearing the server's display name, a search that takes
        // the first match by name would pick the wrong product.
        ASSERT_EQ(PackGuid(FORCE_TWIN_CODE), std::wstring(first));
        ASSERT_EQ(std::wstring(DISPLAY_NAME),
                  RegGetString(HKEY_LOCAL_MACHINE, Key(INSTALLER_PRODUCTS_KEY, first), L"ProductName", KEY_WOW64_64KEY));
    }

    // Another product is registered as msiexec left it, and msiexec still
    // removes it, with its values in the keys it shares with the server.
    static void ExpectStillRegisteredAndRemovable(const OtherProduct& other)
    {
        // This check uses the product up, because it ends by removing it, so it must be the last
        // one made on that product. The method is static so that a lambda without captures can
        // call it.
        const std::wstring packed = PackGuid(other.code);
        for (const std::wstring& key : {INSTALLER_PRODUCTS_KEY, INSTALLER_FEATURES_KEY, USERDATA_PRODUCTS_KEY}) {
            EXPECT_TRUE(RegKeyExists64(Key(key, packed))) << ToUtf8(key);
        }
        EXPECT_TRUE(RegKeyExists64(Key(USERDATA_COMPONENTS_KEY, PackGuid(other.component))));
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(other.code)));

        // A real removal by msiexec shows more than the keys above can: the registration is still
        // complete enough for the Installer to work with. The checks after it confirm that the
        // removal took effect.
        EXPECT_EQ(0u, MsiRemove(other.code));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(other.code)));
        EXPECT_FALSE(RegKeyExists64(Key(INSTALLER_PRODUCTS_KEY, packed)));
        EXPECT_FALSE(RegKeyExists64(Key(USERDATA_COMPONENTS_KEY, PackGuid(other.component))));
        if (other.sharesWithServer) {
            EXPECT_FALSE(RegValueExists64(Key(MACHINE_UPGRADE_CODES_KEY, PackGuid(FORCE_UPGRADE_CODE)), packed));
            EXPECT_FALSE(RegValueExists64(Key(USERDATA_COMPONENTS_KEY, PackGuid(SHARED_COMPONENT)), packed));
        }
    }

    // Checks one place of each kind, the Installer's product key and the uninstall entry. It suits
    // runs that stop before the registry step, and the service install, which removes nothing.
    void ExpectServerRegistrationKept()
    {
        EXPECT_TRUE(RegKeyExists64(Key(INSTALLER_PRODUCTS_KEY, PackGuid(FORCE_SERVER_CODE))));
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE)));
    }

    void RunFullRemoval(int type, const Updater& updater);

    // A forced removal that stops at its first step: it fails, the forced
    // work's messages hold `messages` in order and end with the last of them,
    // no fixture is started, and the service program is still there.
    struct StopCase {
        // Runs inside RunStop, just before the removal. It returns nothing, which lets it use
        // fatal assertions; RunStop then stops if one of them fails.
        std::function<void()> arrange;
        // Must not be empty, as RunStop reads its last element. Other messages may stand between
        // these unless onlyThese is set, but none may follow the last.
        std::vector<std::wstring> messages;
        bool onlyThese = false;  // and no other message
        std::wstring service;    // the service program the step would have started
        // Optional. It is called after the failed removal, with the object that ran it, for checks
        // on what the lookup stored and on the registry.
        std::function<void(const CForceUninstall&)> verify;
    };
    void RunStop(const StopCase& c);

    // The Installer's user data of the server holds a subkey that may be read
    // but not deleted: the first of the registry removals fails. Its path.
    std::wstring LockUserData();
    // The forced removal of `type` fails at the registry and stops before the
    // server folder and the shortcuts.
    void ExpectStoppedAtTheRegistry(int type);

    StopCase NoInstallerProductOfTheDisplayName();
    StopCase NoInstallLocation();
    StopCase InstallLocationNotAbsolute(const wchar_t* location, const std::wstring& reachedFolder);
    StopCase NoUpdaterNames();
    StopCase OnlyAnotherInstalledProductOfTheName();
};

void ForceUninstallTest::RunFullRemoval(int type, const Updater& updater)
{
    ASSERT_NO_FATAL_FAILURE(PlaceEverything(type, updater));
    // The code is given in lower case on purpose. The first log line must repeat it as given,
    // while m_strProductCode must hold the upper-case form of the constant.
    const std::wstring givenCode = ToLower(FORCE_SERVER_CODE);

    CForceUninstall context;
    EXPECT_TRUE(context.ForceUninstall(givenCode, type));
    EXPECT_TRUE(context.m_bProductInfoSet);
    EXPECT_EQ(std::wstring(FORCE_SERVER_CODE), context.m_strProductCode);
    EXPECT_EQ(std::wstring(LOCATION), context.m_strInstallLocation);
    EXPECT_EQ(PackGuid(FORCE_SERVER_CODE), context.m_strProductSID);

    // Every announced step, in order.
    const std::wstring service = Quoted(ServicePath(type));
    // Compares order only, so the removal may log further messages between these. The trace
    // comparison below is the strict one.
    EXPECT_TRUE(HoldsInOrder(ForceMessages(), {
        Format(L"ForceUninstall - VXS:%d GUID:%s", type, givenCode.c_str()),
        L"ForceUninstall - SetProductInfo...",
        L"SetProductInfo - FindProductSID bRC:1",
        L"SetProductInfo - FindProductZUP bRC:1",
        L"ForceUninstall - TerminateProcess...",
        L"ExecuteProcess - ok [" + service + L" -x] ",
        L"ExecuteProcess - ok [" + service + L" -u] ",
        L"ForceUninstall - Uninstall ZUP...",
        Format(L"..[UnInstallZUP] ProductUnregister...Name:%s Product:%s", updater.platformName, updater.productName),
        Format(L"..[UnInstallZUP] PlatformUnregister...Name:%s", updater.platformName),
        L"ForceUninstall - RemoveRegistry...",
        L"ForceUninstall - RemoveProgramFiles...",
        L"RemoveProgramFiles - [" + ServerFolder(type) + L"]",
        L"RemoveProgramFiles - DeleteFileEx bRC:1",
        L"ForceUninstall - RemoveShortcut...",
    }));

    // What the fixtures were given, in order.
    std::vector<std::vector<std::wstring>> expectedTrace = {
        {ServicePath(type), service + L" -x"},
        {ServicePath(type), service + L" -u"},
        {L"ZUPAPI", L"ProductUnregister", updater.platformName, updater.productName},
        {L"ZUPAPI", L"PlatformUnregister", updater.platformName},
    };
    // The uninstaller is expected after both ZUPAPI calls, once for each caller. Two equal callers
    // therefore mean two equal lines, not one.
    const std::wstring uninst = Key(UPDATER, L"uninst.exe");
    for (const wchar_t* caller : updater.callers) {
        expectedTrace.push_back({uninst, Quoted(uninst) + L" /S /Caller=" + caller});
    }
    // The whole trace is compared, so an extra program start, a missing one or a changed order
    // fails here even if the log looks right.
    EXPECT_EQ(expectedTrace, TraceLines());

    ExpectServerRegistrationGone();
    EXPECT_FALSE(FileExists(ServerFolder(type)));
    EXPECT_TRUE(FileExists(Key(LOCATION, L"readme.txt")));
    EXPECT_FALSE(FileExists(StartMenuShortcut()));
    // The group folder has to go with its shortcut, which is the one file the test put in it.
    EXPECT_FALSE(FileExists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Quillon Remote"));
    EXPECT_FALSE(FileExists(CommonDesktopShortcut()));
    EXPECT_TRUE(FileExists(UserDesktop() + L"\\" + DISPLAY_NAME + L".lnk"));
    EXPECT_FALSE(FileExists(UserDesktop() + L"\\Quillon Canvas.lnk"));
    EXPECT_FALSE(FileExists(UserDesktop() + L"\\Quillon Podium.lnk"));

    // Exactly one of "settings removed" and "key exists" must hold, which is why the comparisons
    // use NE. For the remote server the flag is true, so the key must be absent; for another type
    // it is false, so the key must still be there.
    const bool settingsRemoved = type == SERVER_TYPE_REMOTE_SERVER;
    EXPECT_NE(settingsRemoved, RegKeyExists(HKEY_LOCAL_MACHINE, REMOTE_SERVER_KEY));
    EXPECT_NE(settingsRemoved, RegKeyExists(HKEY_CURRENT_USER, REMOTE_SERVER_KEY));

    // Comes last because it uninstalls the viewer, whose values the registration check above still
    // needs.
    ExpectStillRegisteredAndRemovable(VIEWER);
}

// Declared here because ExpectStoppedAtTheRegistry calls it before its definition.
void ExpectMessagesEndWith(const std::vector<std::wstring>& expected);

void ForceUninstallTest::RunStop(const StopCase& c)
{
    ASSERT_NO_FATAL_FAILURE(c.arrange());
    CForceUninstall context;
    // The type is fixed, so a case has to arrange the second generation's folder and name that
    // type's program in its service field.
    EXPECT_FALSE(context.ForceUninstall(FORCE_SERVER_CODE, SERVER_TYPE_SECOND_GENERATION));

    const std::vector<std::wstring> messages = ForceMessages();
    if (c.onlyThese) {
        EXPECT_EQ(c.messages, messages);
    }
    EXPECT_TRUE(HoldsInOrder(messages, c.messages));
    // Guards the call of back() below, which is undefined on an empty vector.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(c.messages.back(), messages.back());
    // Every fixture program writes to the trace when it is started, so an empty trace shows that
    // neither the service program nor the updater was run.
    EXPECT_TRUE(TraceLines().empty());
    EXPECT_TRUE(FileExists(c.service)) << ToUtf8(c.service);
    if (c.verify) {
        c.verify(context);
    }
}

std::wstring ForceUninstallTest::LockUserData()
{
    // The server must be installed before this is called, so that the key lands inside msiexec's
    // registration. EXPECT is used because a fatal assertion cannot stand in a function that
    // returns a value.
    const std::wstring locked = Key(Key(USERDATA_PRODUCTS_KEY, PackGuid(FORCE_SERVER_CODE)), L"Locked");
    EXPECT_TRUE(CreateReadOnlyKey64(locked));
    return locked;
}

void ForceUninstallTest::ExpectStoppedAtTheRegistry(int type)
{
    CForceUninstall context;
    EXPECT_FALSE(context.ForceUninstall(FORCE_SERVER_CODE, type));
    // Nothing may be logged between the announcement and the failure, nor after it. A message of
    // the program files step would show that the run had gone on.
    ExpectMessagesEndWith({L"ForceUninstall - RemoveRegistry...", L"ForceUninstall - RemoveRegistry failed"});
    EXPECT_TRUE(FileExists(ServicePath(type)));
    EXPECT_TRUE(FileExists(StartMenuShortcut()));
    EXPECT_TRUE(FileExists(CommonDesktopShortcut()));
}

const wchar_t SET_PRODUCT_INFO_FAILED[] = L"ForceUninstall - SetProductInfo failed";

// An InstallShield-only entry: no Windows Installer product of that name.
ForceUninstallTest::StopCase ForceUninstallTest::NoInstallerProductOfTheDisplayName()
{
    StopCase c;
    c.arrange = [this] {
        // No package is installed here; the entry is written by hand. Its name begins with the
        // server's display name but is longer.
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE), L"DisplayName",
                                 L"Quillon Remote Server Classic"));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE), L"InstallLocation", LOCATION));
        ASSERT_NO_FATAL_FAILURE(PlaceServer(SERVER_TYPE_SECOND_GENERATION));
        // The updater and its names are in place, so their absence cannot be the reason for the
        // stop.
        ASSERT_NO_FATAL_FAILURE(PlaceUpdater({REMOTE_SERVER_KEY, L"QNAF00", L"SVR", {}}));
    };
    // Both lookups are expected in the log, so a failure of the first does not keep the second
    // from being reported. The type appears as its number, 0.
    c.messages = {Format(L"ForceUninstall - VXS:0 GUID:%s", FORCE_SERVER_CODE), L"ForceUninstall - SetProductInfo...",
                  L"SetProductInfo - FindProductSID bRC:0", L"SetProductInfo - FindProductZUP bRC:0",
                  SET_PRODUCT_INFO_FAILED};
    c.onlyThese = true;
    c.service = ServicePath(SERVER_TYPE_SECOND_GENERATION);
    c.verify = [](const CForceUninstall& context) {
        EXPECT_TRUE(context.m_strProductSID.empty());
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE)));
    };
    return c;
}

// Neither value is read when one is missing; the registration is still found
// by the product's code, but the step fails.
ForceUninstallTest::StopCase ForceUninstallTest::NoInstallLocation()
{
    StopCase c;
    c.arrange = [this] {
        ASSERT_NO_FATAL_FAILURE(InstallProducts());
        HKEY entry = nullptr;
        // The value is deleted through the raw API in the 32-bit view. A missing value is a
        // different case from an empty one, which the test of locations that are not absolute
        // covers.
        ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE).c_str(), 0,
                                                 KEY_SET_VALUE | KEY_WOW64_32KEY, &entry));
        ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteValueW(entry, L"InstallLocation"));
        ::RegCloseKey(entry);
        ASSERT_NO_FATAL_FAILURE(PlaceServer(SERVER_TYPE_SECOND_GENERATION));
        ASSERT_NO_FATAL_FAILURE(PlaceUpdater({REMOTE_SERVER_KEY, L"QNAF00", L"SVR", {}}));
    };
    c.messages = {L"SetProductInfo - FindProductSID bRC:0", L"SetProductInfo - FindProductZUP bRC:0",
                  SET_PRODUCT_INFO_FAILED};
    c.service = ServicePath(SERVER_TYPE_SECOND_GENERATION);
    c.verify = [this](const CForceUninstall& context) {
        EXPECT_TRUE(context.m_strDisplayName.empty());
        // The lookup stores the registration it found by the code even though it reports bRC:0. A
        // filled m_strProductSID is therefore no sign that the step succeeded.
        EXPECT_EQ(PackGuid(FORCE_SERVER_CODE), context.m_strProductSID);
        ExpectServerRegistrationKept();
    };
    return c;
}

// The service program placed where the location would lead from the current
// directory.
ForceUninstallTest::StopCase ForceUninstallTest::InstallLocationNotAbsolute(const wchar_t* location,
                                                                            const std::wstring& reachedFolder)
{
    StopCase c;
    // Captures copies, since the case outlives this call. The location is copied as a pointer
    // only, so the caller must pass text that lives on, such as a literal.
    c.arrange = [location, reachedFolder] {
        // The bait: if the location were resolved against the current directory or drive, this
        // program would be found and started, and the trace would no longer be empty.
        ASSERT_TRUE(CopyBinFile(L"VXService.exe", reachedFolder + L"\\VXService.exe"));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE), L"InstallLocation", location));
    };
    c.messages = {Format(L"SetProductInfo - InstallLocation is not an absolute path (%s)", location),
                  L"SetProductInfo - FindProductSID bRC:0", SET_PRODUCT_INFO_FAILED};
    c.service = reachedFolder + L"\\VXService.exe";
    c.verify = [this](const CForceUninstall&) { ExpectServerRegistrationKept(); };
    return c;
}

// Only a platform that needs the cloud flag, which is off.
ForceUninstallTest::StopCase ForceUninstallTest::NoUpdaterNames()
{
    StopCase c;
    c.arrange = [this] {
        ASSERT_NO_FATAL_FAILURE(InstallProducts());
        ASSERT_NO_FATAL_FAILURE(PlaceServer(SERVER_TYPE_SECOND_GENERATION));
        // Calls InstallUpdater directly, because PlaceUpdater would also write the two names that
        // have to be missing here.
        ASSERT_TRUE(InstallUpdater(UPDATER));
        ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, REMOTE_SERVER_KEY, L"CloudEnable", 0));
        ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, Key(PLATFORMS_KEY, L"QNAA00")));
    };
    // The product is found but the updater's names are not, and the step still fails: it needs
    // both lookups to succeed.
    c.messages = {L"SetProductInfo - FindProductSID bRC:1", L"SetProductInfo - FindProductZUP bRC:0",
                  SET_PRODUCT_INFO_FAILED};
    c.service = ServicePath(SERVER_TYPE_SECOND_GENERATION);
    c.verify = [this](const CForceUninstall&) { ExpectServerRegistrationKept(); };
    return c;
}

// The server without an Installer registration of its own; the only product
// of its name is the twin, which is still installed.
ForceUninstallTest::StopCase ForceUninstallTest::OnlyAnotherInstalledProductOfTheName()
{
    StopCase c;
    c.arrange = [this] {
        ASSERT_NO_FATAL_FAILURE(InstallTwin());
        // The server has just this hand-written uninstall entry. Its display name leads to the
        // twin's registration and to no other, so accepting a match by name would take over the
        // twin.
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE), L"DisplayName", DISPLAY_NAME));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE), L"InstallLocation", LOCATION));
        ASSERT_NO_FATAL_FAILURE(PlaceServer(SERVER_TYPE_SECOND_GENERATION));
        ASSERT_NO_FATAL_FAILURE(PlaceUpdater({REMOTE_SERVER_KEY, L"QNAF00", L"SVR", {}}));
    };
    c.messages = {L"SetProductInfo - FindProductSID bRC:0", SET_PRODUCT_INFO_FAILED};
    c.service = ServicePath(SERVER_TYPE_SECOND_GENERATION);
    c.verify = [](const CForceUninstall& context) {
        EXPECT_TRUE(context.m_strProductSID.empty());
        // Shows that the stopped run left the twin whole, then removes it.
        ExpectStillRegisteredAndRemovable(TWIN);
    };
    return c;
}

// The forced work's messages from the first of `expected` on are exactly `expected`.
void ExpectMessagesEndWith(const std::vector<std::wstring>& expected)
{
    const auto messages = ForceMessages();
    // Takes the first occurrence, so the first expected message should be one that is logged once.
    // The list must not be empty.
    const int announced = FindMessage(messages, expected.front());
    // Without this stop, -1 would form an iterator before the beginning of the vector.
    ASSERT_NE(-1, announced);
    // With nine messages and the first match at index 7, the last two are compared with the
    // expected list, in number as well as in text.
    EXPECT_EQ(expected, std::vector<std::wstring>(messages.begin() + announced, messages.end()));
}

}  // namespace

TEST_F(ForceUninstallTest, SecondGenerationServerIsRemovedCompletely)
{
    // The names registered here carry QNAD00, while the uninstaller must be called for QNAF00.
    RunFullRemoval(SERVER_TYPE_SECOND_GENERATION, {REMOTE_SERVER_KEY, L"QNAD00", L"SVR", {L"QNAF00"}});
}

TEST_F(ForceUninstallTest, BusinessServerIsRemovedCompletely)
{
    ASSERT_NO_FATAL_FAILURE(PlaceSettings());
    // The names lie under the business server's key, and the uninstaller is expected twice with
    // the same caller. The remote server's settings must survive this type.
    RunFullRemoval(SERVER_TYPE_BUSINESS, {BUSINESS_SERVER_KEY, L"QNAG00", L"SVRB", {L"QNAG00", L"QNAG00"}});
}

TEST_F(ForceUninstallTest, RemoteServerIsRemovedWithItsSettingsUnderBothRoots)
{
    RunFullRemoval(SERVER_TYPE_REMOTE_SERVER, {REMOTE_SERVER_KEY, L"QNAA00", L"QuillonPro", {L"QNAF00"}});
}

TEST_F(ForceUninstallTest, ADisplayNameOfNoInstallerProductStopsBeforeAnything)
{
    RunStop(NoInstallerProductOfTheDisplayName());
}

TEST_F(ForceUninstallTest, AMissingInstallLocationStopsBeforeAnything) { RunStop(NoInstallLocation()); }

TEST_F(ForceUninstallTest, AnInstallLocationThatIsNotAbsoluteStopsBeforeAnything)
{
    // One installation serves both locations, because a stopped run leaves the registration in
    // place and each case overwrites the InstallLocation value.
    ASSERT_NO_FATAL_FAILURE(InstallProducts());
    ASSERT_NO_FATAL_FAILURE(PlaceUpdater({REMOTE_SERVER_KEY, L"QNAF00", L"SVR", {}}));
    const std::wstring current = MakeScratchFolder(L"force-relative");
    // The current directory belongs to the whole process. It is set to a scratch folder so that
    // the place a relative location leads to is known and can hold the bait.
    ASSERT_TRUE(::SetCurrentDirectoryW(current.c_str()));
    // Each location is paired with the folder it would reach. An empty one followed by "\Server"
    // is a path from the root of the current drive: with a current directory on C:, the first two
    // characters give "C:" and the folder is C:\Server.
    const std::pair<const wchar_t*, std::wstring> cases[] = {
        {L"Quillon\\Remote Server", current + L"\\Quillon\\Remote Server\\Server"},
        {L"", current.substr(0, 2) + L"\\Server"},
    };
    for (const auto& location : cases) {
        SCOPED_TRACE(ToUtf8(location.first));
        // SetUp runs once for the test, not for each location, so the messages of the previous
        // location have to be cleared here.
        ClearLogAndTrace();
        RunStop(InstallLocationNotAbsolute(location.first, location.second));
        RemoveTree(location.second);
    }
}

TEST_F(ForceUninstallTest, NoUpdaterNamesStopBeforeAnything) { RunStop(NoUpdaterNames()); }

TEST_F(ForceUninstallTest, ARegistrationOfAnotherInstalledProductIsNeverTakenForTheProducts)
{
    RunStop(OnlyAnotherInstalledProductOfTheName());
}

TEST_F(ForceUninstallTest, AMissingServiceExecutableStopsAtTerminateProcess)
{
    ASSERT_NO_FATAL_FAILURE(InstallProducts());
    // Leaves out the service program but keeps the plugin file, so the lookups succeed and the
    // first start, with -x, is what fails.
    ASSERT_NO_FATAL_FAILURE(PlaceServer(SERVER_TYPE_SECOND_GENERATION, false));
    ASSERT_NO_FATAL_FAILURE(PlaceUpdater({REMOTE_SERVER_KEY, L"QNAF00", L"SVR", {}}));
    ASSERT_NO_FATAL_FAILURE(PlaceShortcuts());

    CForceUninstall context;
    EXPECT_FALSE(context.ForceUninstall(FORCE_SERVER_CODE, SERVER_TYPE_SECOND_GENERATION));

    const std::wstring service = Quoted(ServicePath(SERVER_TYPE_SECOND_GENERATION));
    // The list is exact to the end of the log: after the failed -x there is no attempt with -u and
    // no updater step.
    ASSERT_NO_FATAL_FAILURE(ExpectMessagesEndWith({L"ForceUninstall - TerminateProcess...",
                                                   L"ExecuteProcess - [" + service + L" -x] failed!",
                                                   L"ForceUninstall - TerminateProcess failed"}));
    EXPECT_TRUE(TraceLines().empty());
    ExpectServerRegistrationKept();
    EXPECT_TRUE(FileExists(ServerFolder(SERVER_TYPE_SECOND_GENERATION) + L"\\plugin\\plugin.dll"));
    EXPECT_TRUE(FileExists(CommonDesktopShortcut()));
}

TEST_F(ForceUninstallTest, AServerFolderGoneBeforeItsRemovalStopsBeforeTheShortcuts)
{
    // The updater's uninstaller takes the server folder with it.
    ASSERT_NO_FATAL_FAILURE(PlaceEverything(SERVER_TYPE_SECOND_GENERATION, {REMOTE_SERVER_KEY, L"QNAF00", L"SVR", {L"QNAF00"}}));
    // The uninstaller fixture reads this file beside itself. The folder thus disappears after the
    // service program has run from it but before the step that should delete it.
    ASSERT_TRUE(WriteTextFile(Key(UPDATER, L"uninst-also-remove.txt"), ToUtf8(ServerFolder(SERVER_TYPE_SECOND_GENERATION))));

    CForceUninstall context;
    EXPECT_FALSE(context.ForceUninstall(FORCE_SERVER_CODE, SERVER_TYPE_SECOND_GENERATION));

    // A folder that is already gone counts as a failed delete, bRC:0, and not as work already
    // done.
    ASSERT_NO_FATAL_FAILURE(ExpectMessagesEndWith({
        L"ForceUninstall - RemoveProgramFiles...", L"RemoveProgramFiles - [" + ServerFolder(SERVER_TYPE_SECOND_GENERATION) + L"]",
        L"..DeleteFileEx.. PathFile Not Exist (" + ServerFolder(SERVER_TYPE_SECOND_GENERATION) + L")", L"RemoveProgramFiles - DeleteFileEx bRC:0",
        L"ForceUninstall - RemoveProgramFiles failed"}));
    // The registration went before; the shortcuts stay.
    ExpectServerRegistrationGone();
    EXPECT_TRUE(FileExists(StartMenuShortcut()));
    EXPECT_TRUE(FileExists(CommonDesktopShortcut()));
    EXPECT_TRUE(FileExists(UserDesktop() + L"\\Quillon Canvas.lnk"));
}

TEST_F(ForceUninstallTest, ForceInstallServiceMakesTheCertificateThenInstallsAndStartsTheService)
{
    ASSERT_NO_FATAL_FAILURE(InstallProducts());
    ASSERT_NO_FATAL_FAILURE(PlaceServer(SERVER_TYPE_SERVICE_INSTALL));
    const std::wstring utility = Key(ServerFolder(SERVER_TYPE_SERVICE_INSTALL), L"VXSelfSignCertUtil.exe");
    // The certificate utility is looked for beside the service program, in the folder of the same
    // type.
    ASSERT_TRUE(CopyBinFile(L"VXSelfSignCertUtil.exe", utility));

    CForceUninstall context;
    EXPECT_TRUE(context.ForceInstallService(FORCE_SERVER_CODE));

    const std::wstring service = ServicePath(SERVER_TYPE_SERVICE_INSTALL);
    // The certificate has to be made before the service is installed with -i and started with -r,
    // so the order matters as much as the arguments.
    const std::vector<std::vector<std::wstring>> expectedTrace = {
        {utility, Quoted(utility) + L" -g"}, {service, Quoted(service) + L" -i"}, {service, Quoted(service) + L" -r"}};
    EXPECT_EQ(expectedTrace, TraceLines());
    const std::vector<std::wstring> expectedLog = {
        Format(L"ExecuteProcess - VXS:3 GUID:%s", FORCE_SERVER_CODE), L"SetProductInfo - FindProductSID bRC:1",
        L"ExecuteProcess - ok [" + Quoted(utility) + L" -g] ", L"ExecuteProcess - ok [" + Quoted(service) + L" -i] ",
        L"ExecuteProcess - ok [" + Quoted(service) + L" -r] "};
    // The whole log is compared. It holds no updater lookup, which is why this test places no
    // updater and the call still succeeds.
    EXPECT_EQ(expectedLog, ForceMessages());
    // Nothing is removed by the service install.
    ExpectServerRegistrationKept();
}

TEST_F(ForceUninstallTest, ForceInstallServiceGoesOnWithoutTheCertificateUtility)
{
    ASSERT_NO_FATAL_FAILURE(InstallProducts());
    ASSERT_NO_FATAL_FAILURE(PlaceServer(SERVER_TYPE_SERVICE_INSTALL));

    CForceUninstall context;
    // Succeeds although the utility is missing: its failed start is logged, but only the service
    // program's starts decide the result.
    EXPECT_TRUE(context.ForceInstallService(FORCE_SERVER_CODE));

    const std::wstring utility = Quoted(Key(ServerFolder(SERVER_TYPE_SERVICE_INSTALL), L"VXSelfSignCertUtil.exe"));
    const std::wstring service = ServicePath(SERVER_TYPE_SERVICE_INSTALL);
    EXPECT_TRUE(HoldsInOrder(ForceMessages(), {L"ExecuteProcess - [" + utility + L" -g] failed!",
                                               L"ExecuteProcess - ok [" + Quoted(service) + L" -i] ",
                                               L"ExecuteProcess - ok [" + Quoted(service) + L" -r] "}));
    const std::vector<std::vector<std::wstring>> expectedTrace = {{service, Quoted(service) + L" -i"},
                                                                  {service, Quoted(service) + L" -r"}};
    EXPECT_EQ(expectedTrace, TraceLines());
}

TEST_F(ForceUninstallTest, ForceInstallServiceFailsWithoutTheServiceExecutable)
{
    ASSERT_NO_FATAL_FAILURE(InstallProducts());
    ASSERT_NO_FATAL_FAILURE(PlaceServer(SERVER_TYPE_SERVICE_INSTALL, false));
    CForceUninstall context;
    EXPECT_FALSE(context.ForceInstallService(FORCE_SERVER_CODE));
    const auto messages = ForceMessages();
    ASSERT_FALSE(messages.empty());
    // The failed -i must be the last message, so no start with -r is tried after it.
    EXPECT_EQ(L"ExecuteProcess - [" + Quoted(ServicePath(SERVER_TYPE_SERVICE_INSTALL)) + L" -i] failed!",
              messages.back());
}

TEST_F(ForceUninstallTest, AnotherProductOfTheSameNameKeepsItsRegistration)
{
    // Installed before the server, which RunFullRemoval adds later. InstallTwin checks the twin's
    // place at the head of the list.
    ASSERT_NO_FATAL_FAILURE(InstallTwin());
    RunFullRemoval(SERVER_TYPE_SECOND_GENERATION, {REMOTE_SERVER_KEY, L"QNAF00", L"SVR", {L"QNAF00"}});
    ExpectStillRegisteredAndRemovable(TWIN);
}

TEST_F(ForceUninstallTest, ARegistryRemovalThatFailsLetsTheOthersRunAndKeepsTheServerFolder)
{
    ASSERT_NO_FATAL_FAILURE(
        PlaceEverything(SERVER_TYPE_SECOND_GENERATION, {REMOTE_SERVER_KEY, L"QNAF00", L"SVR", {L"QNAF00"}}));
    // Taken after everything is placed, because the locked key has to lie inside the registration
    // that msiexec wrote.
    const std::wstring locked = LockUserData();

    ExpectStoppedAtTheRegistry(SERVER_TYPE_SECOND_GENERATION);
    // Confirms that the obstacle held. Had the key been deleted, the failure seen above would have
    // some other cause.
    EXPECT_TRUE(RegKeyExists64(locked));
    // The removals after the failed one still ran.
    const std::wstring packed = PackGuid(FORCE_SERVER_CODE);
    EXPECT_FALSE(RegKeyExists64(Key(INSTALLER_PRODUCTS_KEY, packed)));
    EXPECT_FALSE(RegKeyExists64(Key(INSTALLER_FEATURES_KEY, packed)));
    EXPECT_FALSE(RegValueExists64(Key(MACHINE_UPGRADE_CODES_KEY, PackGuid(FORCE_UPGRADE_CODE)), packed));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(FORCE_SERVER_CODE)));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(FORCE_SERVER_CODE)));
}

TEST_F(ForceUninstallTest, ARegistryRemovalThatFailsBeforeTheRemoteServerSettingsStillLetsThemBeRemoved)
{
    // The remote server's settings keys come last.
    ASSERT_NO_FATAL_FAILURE(
        PlaceEverything(SERVER_TYPE_REMOTE_SERVER, {REMOTE_SERVER_KEY, L"QNAA00", L"QuillonPro", {L"QNAF00"}}));
    const std::wstring locked = LockUserData();

    ExpectStoppedAtTheRegistry(SERVER_TYPE_REMOTE_SERVER);
    EXPECT_TRUE(RegKeyExists64(locked));
    // Removed in both hives although the first registry removal failed: a failure is remembered
    // for the result but does not end the registry step.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, REMOTE_SERVER_KEY));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, REMOTE_SERVER_KEY));
}

TEST_F(ForceUninstallTest, AUserSettingsKeyThatIsARegistryLinkIsNotDeletedThrough)
{
    // The user replaced his own settings key by a link to a machine key.
    ASSERT_NO_FATAL_FAILURE(PlaceEverything(SERVER_TYPE_REMOTE_SERVER, {REMOTE_SERVER_KEY, L"QNAA00", L"QuillonPro", {L"QNAF00"}}));
    // The real key from PlaceSettings has to make way before a link can be created under its name.
    RegRemoveTree(HKEY_CURRENT_USER, REMOTE_SERVER_KEY);
    const std::wstring victim = L"Software\\Oldscan Force Victim";
    // The link names its target by the native path, which is not redirected for 32-bit processes.
    // The victim is therefore written and read back in the 64-bit view.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, victim + L"\\Inner", L"Kept", L"machine's", KEY_WOW64_64KEY));
    ASSERT_TRUE(MakeRegistryLink(HKEY_CURRENT_USER, REMOTE_SERVER_KEY, L"\\Registry\\Machine\\" + victim));
    // Proves that the link works: the machine key's subkey is visible through the user's key.
    // Without this, the victim could survive simply because nothing led to it.
    ASSERT_TRUE(RegKeyExists(HKEY_CURRENT_USER, std::wstring(REMOTE_SERVER_KEY) + L"\\Inner"));

    CForceUninstall context;
    context.ForceUninstall(FORCE_SERVER_CODE, SERVER_TYPE_REMOTE_SERVER);

    EXPECT_EQ(L"machine's", RegGetString(HKEY_LOCAL_MACHINE, victim + L"\\Inner", L"Kept", KEY_WOW64_64KEY))
        << "the delete went through the link";
    const std::vector<std::wstring> messages = ReadLogMessages(TempFolder() + L"\\Oldscan.log");
    EXPECT_NE(messages.end(), std::find(messages.begin(), messages.end(),
                                        L"Registry key HKCU\\" + std::wstring(REMOTE_SERVER_KEY) +
                                            L" is or holds a registry link, not used"));
    // The other registry removals still ran; as after any registry removal
    // that fails, the server folder is kept.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, REMOTE_SERVER_KEY));
    EXPECT_TRUE(FileExists(ServerFolder(SERVER_TYPE_REMOTE_SERVER)));
    RemoveRegistryLink(HKEY_CURRENT_USER, REMOTE_SERVER_KEY);
}

namespace {

// The remote server's own settings key in the machine hive meets a subkey
// that may be read but not deleted: the removals before and after it still
// run, and the run stops before the server folder.
TEST_F(ForceUninstallTest, ARemoteServerSettingsKeyThatCannotBeRemovedLetsTheOthersRunAndKeepsTheServerFolder)
{
    ASSERT_NO_FATAL_FAILURE(PlaceEverything(SERVER_TYPE_REMOTE_SERVER, {REMOTE_SERVER_KEY, L"QNAA00", L"QuillonPro", {L"QNAF00"}}));
    const std::wstring locked = Key(REMOTE_SERVER_KEY, L"Locked");
    // Wine grants DELETE whatever the DACL says: a subkey nobody may read,
    // with one of its own, keeps the key from being emptied.
    ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, Key(locked, L"Inner\\Deep")));
    // A protected DACL with no entries grants access to nobody and takes nothing over from the
    // parent key.
    ASSERT_TRUE(SetMachineKeyDacl(Key(locked, L"Inner"), L"D:P"));
    // Grants everyone read access and nothing more, so the key can still be opened for the check
    // that it exists.
    ASSERT_TRUE(SetMachineKeyDacl(locked, L"D:P(A;;KR;;;WD)"));

    ExpectStoppedAtTheRegistry(SERVER_TYPE_REMOTE_SERVER);
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, locked));
    // The removals before it and the user's settings key after it.
    ExpectServerRegistrationGone();
    // The user's key comes after the machine key that fails, so its absence shows that the step
    // went on to its end.
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, REMOTE_SERVER_KEY));
}

}  // namespace
