// CRegistry against Wine's real registry, in both views of the 64-bit prefix.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "system/Handles.h"
#include "system/Registry.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// Exercises CRegistry and the free function DeleteKeyTree on real keys. A test usually prepares
// its keys with the Reg helpers, points m_registry at them with SetKey, and then checks what
// CRegistry returns or what the helpers find afterwards, so that CRegistry is not judged by its
// own answers alone. Each test works below this base under a key with its own name, which SetUp
// clears and TearDown removes. RegistryLinkTest builds on the same fixture and adds a user key and
// a machine key, to show that copies and deletions do not pass through registry links.
const wchar_t* const kBase = L"Software\\OldscanRegistryTest";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name becomes the last part of the path, as in
        // Software\OldscanRegistryTest\DwordValues, so tests do not meet each other's keys.
        m_path = std::wstring(kBase) + L"\\" + ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Both views are cleared before the test too, since a run that was cut short may have left
        // keys that would change the results.
        RegRemoveTree(HKEY_LOCAL_MACHINE, m_path, KEY_WOW64_32KEY);
        RegRemoveTree(HKEY_LOCAL_MACHINE, m_path, KEY_WOW64_64KEY);
        // A new CRegistry starts at HKEY_CURRENT_USER, while most tests prepare their keys in the
        // machine hive.
        m_registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    }
    // The whole base goes, in both views and in the user's hive as well: on
    // a real machine the tests leave no key behind.
    void TearDown() override
    {
        RegRemoveTree(HKEY_LOCAL_MACHINE, kBase, KEY_WOW64_32KEY);
        RegRemoveTree(HKEY_LOCAL_MACHINE, kBase, KEY_WOW64_64KEY);
        RegRemoveTree(HKEY_CURRENT_USER, kBase, KEY_WOW64_32KEY);
    }
    std::wstring m_path;
    CRegistry m_registry;
};

}  // namespace

TEST_F(RegistryTest, NewObjectHasTheDocumentedDefaults)
{
    CRegistry fresh;
    EXPECT_EQ(0, fresh.m_nLastError);
    EXPECT_EQ(HKEY_CURRENT_USER, fresh.m_hRootKey);
    EXPECT_TRUE(fresh.m_strKeyPath.empty());
    EXPECT_TRUE(fresh.m_bNoFlush);
    EXPECT_FALSE(fresh.m_b64BitView);
}

TEST_F(RegistryTest, SetKeyWithEmptyPathClearsThePathAndTouchesNothing)
{
    // The field is set directly, so there is a path to clear without such a key having to exist.
    m_registry.m_strKeyPath = L"Some\\Path";
    EXPECT_TRUE(m_registry.SetKey(L"", FALSE));
    EXPECT_TRUE(m_registry.m_strKeyPath.empty());
}

TEST_F(RegistryTest, SetKeyOnMissingKeyFailsAndKeepsThePreviousPath)
{
    ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, m_path));
    ASSERT_TRUE(m_registry.SetKey(m_path, FALSE));
    // A refused SetKey must not leave the object pointing at a key that is not there: the earlier
    // path stays and the reason goes into m_nLastError.
    EXPECT_FALSE(m_registry.SetKey(m_path + L"\\Missing", FALSE));
    EXPECT_EQ(m_path, m_registry.m_strKeyPath);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, m_registry.m_nLastError);
}

TEST_F(RegistryTest, SetKeyWithCreateFlagCreatesMissingParents)
{
    // SetUp removed m_path as well, so four levels are missing here, from the test's own key down
    // to C.
    const std::wstring deep = m_path + L"\\A\\B\\C";
    EXPECT_TRUE(m_registry.SetKey(deep, TRUE));
    EXPECT_EQ(deep, m_registry.m_strKeyPath);
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, deep));
}

TEST_F(RegistryTest, ReadStringByStoredType)
{
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path, L"Text", L"hello"));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path, L"Expand", L"%TEMP%\\x", KEY_WOW64_32KEY, REG_EXPAND_SZ));
    ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, m_path, L"Number", 7));
    // With the terminator the compiler adds, this is a, NUL, b, NUL, NUL: five characters, and the
    // double NUL at the end that REG_MULTI_SZ requires.
    const wchar_t multi[] = L"a\0b\0";
    ASSERT_TRUE(RegSetBinary(HKEY_LOCAL_MACHINE, m_path, L"Multi", REG_MULTI_SZ, multi, sizeof(multi)));
    ASSERT_TRUE(m_registry.SetKey(m_path, FALSE));

    // ReadString gives text for the two string types and an empty string for the others, so
    // GetDataType is what tells a number from a missing value, for which it returns 0.
    struct Case {
        const wchar_t* name;
        const wchar_t* expected;
        DWORD type;
    } cases[] = {
        {L"Text", L"hello", REG_SZ},
        {L"Expand", L"%TEMP%\\x", REG_EXPAND_SZ},  // never expanded
        {L"Number", L"", REG_DWORD},
        {L"Multi", L"", REG_MULTI_SZ},
        {L"Missing", L"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::wstring(c.expected), m_registry.ReadString(c.name)) << c.name;
        EXPECT_EQ(c.type, m_registry.GetDataType(c.name)) << c.name;
    }
}

TEST_F(RegistryTest, ReadStringStopsAtTheBufferOf2048Bytes)
{
    // 1023 characters and the terminator fill the buffer exactly; one more does not fit.
    const std::wstring fits(1023, L'x');
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path, L"Fits", fits));
    // With its terminator this makes 1025 characters of two bytes, 2050 bytes in all, two more
    // than the buffer holds.
    const std::wstring over(1024, L'y');
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path, L"Over", over));
    ASSERT_TRUE(m_registry.SetKey(m_path, FALSE));

    EXPECT_EQ(fits, m_registry.ReadString(L"Fits"));
    // A value that is too long gives an empty string, not its first part; m_nLastError tells it
    // from a value that is really empty.
    EXPECT_EQ(L"", m_registry.ReadString(L"Over"));
    EXPECT_EQ(ERROR_MORE_DATA, m_registry.m_nLastError);
}

TEST_F(RegistryTest, ReadStringEndsAtTheFirstNul)
{
    // Written as raw bytes under the type REG_SZ, with the full size of the array, so that the NUL
    // in the middle and the text after it reach the registry.
    const wchar_t data[] = L"first\0second";
    ASSERT_TRUE(RegSetBinary(HKEY_LOCAL_MACHINE, m_path, L"Two", REG_SZ, data, sizeof(data)));
    ASSERT_TRUE(m_registry.SetKey(m_path, FALSE));
    EXPECT_EQ(L"first", m_registry.ReadString(L"Two"));
}

TEST_F(RegistryTest, ReadStringFromSubPath)
{
    // The second argument of ReadString names a key below the current path. A missing one gives an
    // empty string and ERROR_FILE_NOT_FOUND.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path + L"\\Sub", L"Name", L"below"));
    ASSERT_TRUE(m_registry.SetKey(m_path, FALSE));
    EXPECT_EQ(L"below", m_registry.ReadString(L"Name", L"Sub"));
    EXPECT_EQ(L"", m_registry.ReadString(L"Name", L"Nope"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, m_registry.m_nLastError);
}

TEST_F(RegistryTest, DwordValues)
{
    // The key is created here because WriteDword does not create it, as the last check of this
    // test shows.
    ASSERT_TRUE(m_registry.SetKey(m_path, TRUE));
    EXPECT_EQ(1u, m_registry.ReadDword(L"Missing", 1));
    // The highest bit is set, so the value must pass through as unsigned. It is read back both by
    // CRegistry and by the helper.
    EXPECT_TRUE(m_registry.WriteDword(L"Flag", 0xDEADBEEF));
    EXPECT_EQ(0xDEADBEEFu, m_registry.ReadDword(L"Flag", 0));
    EXPECT_EQ(0xDEADBEEFu, RegGetDword(HKEY_LOCAL_MACHINE, m_path, L"Flag", 0));

    const unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(RegSetBinary(HKEY_LOCAL_MACHINE, m_path, L"Wide", REG_QWORD, eight, sizeof(eight)));
    EXPECT_EQ(5u, m_registry.ReadDword(L"Wide", 5)) << "data longer than 4 bytes gives the default";

    CRegistry missing;
    missing.m_hRootKey = HKEY_LOCAL_MACHINE;
    // The path is assigned directly, since SetKey would refuse a missing key and leave the object
    // without this path.
    missing.m_strKeyPath = m_path + L"\\Missing";
    EXPECT_EQ(9u, missing.ReadDword(L"Flag", 9));
    EXPECT_FALSE(missing.WriteDword(L"Flag", 1));
}

TEST_F(RegistryTest, ValueExistsAndDeleteValue)
{
    // The value is empty on purpose: existence must not be judged by whether there is any data.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path, L"Present", L""));
    ASSERT_TRUE(m_registry.SetKey(m_path, FALSE));
    EXPECT_TRUE(m_registry.ValueExists(L"Present"));
    EXPECT_FALSE(m_registry.ValueExists(L"Absent"));
    EXPECT_TRUE(m_registry.DeleteValue(L"Present"));
    EXPECT_FALSE(m_registry.ValueExists(L"Present"));
    // Deleting a value that is already gone fails, unlike DeleteKey, which reports success for a
    // missing key.
    EXPECT_FALSE(m_registry.DeleteValue(L"Present"));
}

TEST_F(RegistryTest, EnumeratesSubkeysAndValues)
{
    ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, m_path + L"\\One"));
    ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, m_path + L"\\Two"));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path + L"\\Two", L"V1", L"a"));
    ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, m_path + L"\\Two", L"V2", 2));
    ASSERT_TRUE(m_registry.SetKey(m_path, FALSE));

    EXPECT_EQ(2, m_registry.GetSubKeyCount());
    // Filled beforehand, to show that a failed EnumSubKey clears the name and does not leave the
    // old one standing.
    std::wstring name = L"stale";
    EXPECT_FALSE(m_registry.EnumSubKey(-1, name));
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(m_registry.EnumSubKey(0, name));
    EXPECT_EQ(L"One", name);
    EXPECT_TRUE(m_registry.EnumSubKey(1, name));
    EXPECT_EQ(L"Two", name);
    // Two subkeys have the indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(m_registry.EnumSubKey(2, name));
    EXPECT_TRUE(name.empty());

    EXPECT_EQ(2, m_registry.GetValueCount(L"Two"));
    EXPECT_EQ(L"V1", m_registry.EnumValueName(L"Two", 0));
    EXPECT_EQ(L"V2", m_registry.EnumValueName(L"Two", 1));
    EXPECT_EQ(L"", m_registry.EnumValueName(L"Two", 2));
    // A count of -1 means that the key could not be read, which keeps it apart from 0 for a key
    // without values.
    EXPECT_EQ(-1, m_registry.GetValueCount(L"Missing"));

    CRegistry missing;
    missing.m_hRootKey = HKEY_LOCAL_MACHINE;
    missing.m_strKeyPath = m_path + L"\\Missing";
    EXPECT_EQ(-1, missing.GetSubKeyCount());
}

TEST_F(RegistryTest, DeleteKeyRemovesAWholeTree)
{
    // The tree has branches of different depth, with and without values, because RegDeleteKey
    // refuses a key that still has subkeys: the deletion has to work from the bottom up.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path + L"\\Tree\\A\\A1\\A11", L"v", L"1"));
    ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, m_path + L"\\Tree\\A\\A2"));
    ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, m_path + L"\\Tree\\B", L"d", 1));
    ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, m_path + L"\\Sibling"));

    EXPECT_TRUE(m_registry.DeleteKey(m_path + L"\\Tree"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, m_path + L"\\Tree"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, m_path + L"\\Sibling"));
}

TEST_F(RegistryTest, DeleteKeyOfMissingOrEmptyPath)
{
    EXPECT_TRUE(m_registry.DeleteKey(m_path + L"\\NotThere"));
    // An empty path would name the root key itself, so it is refused, while a key that is already
    // missing counts as deleted.
    EXPECT_FALSE(m_registry.DeleteKey(L""));
    EXPECT_TRUE(m_registry.DeleteSingleKey(m_path + L"\\NotThere"));
}

TEST_F(RegistryTest, DeleteKeyDeeperThanItsBufferStopsWithoutHarm)
{
    // Each level adds 101 characters; six levels pass the 520-character buffer.
    std::wstring deep = m_path + L"\\Deep";
    for (int level = 0; level < 6; ++level) {
        deep += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + level));
    }
    ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, deep));
    // Guards the premise of the test: if the buffer grew past this path, the deletion would
    // succeed and the checks below would no longer test the limit.
    ASSERT_GT(deep.size(), CRegistry::DELETE_PATH_CHARS);

    // The key at the top must survive a walk that cannot reach the deepest level, and the result
    // must say that the tree is not gone.
    EXPECT_FALSE(m_registry.DeleteKey(m_path + L"\\Deep"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, m_path + L"\\Deep"));
}

TEST_F(RegistryTest, The64BitSwitchChangesWhatIsSeen)
{
    // Written to the 64-bit view alone, so the 32-bit object below must fail to open the same
    // path.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path, L"Where", L"native", KEY_WOW64_64KEY));

    CRegistry view32;
    view32.m_hRootKey = HKEY_LOCAL_MACHINE;
    EXPECT_FALSE(view32.SetKey(m_path, FALSE)) << "a 32-bit program sees the redirected view";

    CRegistry view64;
    view64.m_hRootKey = HKEY_LOCAL_MACHINE;
    view64.m_b64BitView = TRUE;
    ASSERT_TRUE(view64.SetKey(m_path, FALSE));
    EXPECT_EQ(L"native", view64.ReadString(L"Where"));
    EXPECT_TRUE(view64.KeyExists(m_path));
}

TEST_F(RegistryTest, DeleteInOneViewLeavesTheOther)
{
    // The two views get the same path but different data, so the string read at the end shows
    // which of them survived.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path + L"\\Sub", L"v", L"64", KEY_WOW64_64KEY));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path + L"\\Sub", L"v", L"32", KEY_WOW64_32KEY));

    CRegistry view64;
    view64.m_hRootKey = HKEY_LOCAL_MACHINE;
    view64.m_b64BitView = TRUE;
    EXPECT_TRUE(view64.DeleteKey(m_path));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, m_path, KEY_WOW64_64KEY));
    EXPECT_EQ(L"32", RegGetString(HKEY_LOCAL_MACHINE, m_path + L"\\Sub", L"v", KEY_WOW64_32KEY));

    // With FALSE as the last argument DeleteKeyTree works on the 32-bit view, the one the first
    // deletion left alone.
    EXPECT_TRUE(DeleteKeyTree(m_path, HKEY_LOCAL_MACHINE, FALSE));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, m_path, KEY_WOW64_32KEY));
}

TEST_F(RegistryTest, CopyKeyCopiesValuesAndSubkeys)
{
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path + L"\\Src", L"Name", L"value"));
    ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, m_path + L"\\Src\\Child", L"Flag", 3));
    // The target exists already and holds a value the source lacks: copying adds to a key and does
    // not empty it first.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path + L"\\Dst", L"Kept", L"old"));

    EXPECT_TRUE(CRegistry::CopyKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, m_path + L"\\Src", m_path + L"\\Dst"));
    EXPECT_EQ(L"value", RegGetString(HKEY_LOCAL_MACHINE, m_path + L"\\Dst", L"Name"));
    EXPECT_EQ(3u, RegGetDword(HKEY_LOCAL_MACHINE, m_path + L"\\Dst\\Child", L"Flag", 0));
    EXPECT_EQ(L"old", RegGetString(HKEY_LOCAL_MACHINE, m_path + L"\\Dst", L"Kept"));
}

TEST_F(RegistryTest, CopyKeyRefusesWithoutCreatingAnything)
{
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_path + L"\\Src", L"Name", L"value"));
    // An opened handle is a valid key but not a predefined root, and CopyKey must refuse it on
    // either side.
    HKEY opened = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &opened));

    // Each refused call has a target of its own, so a key found afterwards points to the call that
    // created it.
    EXPECT_FALSE(CRegistry::CopyKey(opened, HKEY_LOCAL_MACHINE, m_path + L"\\Src", m_path + L"\\Dst1"));
    EXPECT_FALSE(CRegistry::CopyKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, m_path + L"\\Missing", m_path + L"\\Dst2"));
    EXPECT_FALSE(CRegistry::CopyKey(HKEY_LOCAL_MACHINE, opened, m_path + L"\\Src", m_path + L"\\Dst3"));
    ::RegCloseKey(opened);

    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, m_path + L"\\Dst1"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, m_path + L"\\Dst2"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, m_path + L"\\Dst3"));
}

TEST_F(RegistryTest, DeleteKeyTreeAcceptsOnlyPredefinedRoots)
{
    ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, m_path + L"\\Keep"));
    HKEY opened = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ | KEY_WOW64_32KEY, &opened));
    // The path without its leading "Software\", so that it names the existing Keep key relative to
    // the opened handle. If the handle were accepted, Keep would really be deleted.
    const std::wstring relative = m_path.substr(wcslen(L"Software\\")) + L"\\Keep";

    // The answer is TRUE although nothing is deleted, so a caller cannot take it as proof that the
    // key is gone when the root is not one of the accepted four.
    EXPECT_TRUE(DeleteKeyTree(relative, opened, FALSE));
    ::RegCloseKey(opened);
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, m_path + L"\\Keep"));

    EXPECT_TRUE(DeleteKeyTree(m_path + L"\\NotThere", HKEY_LOCAL_MACHINE, FALSE));

    // A predefined handle outside the four is no root of the run's either.
    const std::wstring config = L"Software\\OldscanRootTest";
    ASSERT_TRUE(RegCreate(HKEY_CURRENT_CONFIG, config));
    EXPECT_TRUE(DeleteKeyTree(config, HKEY_CURRENT_CONFIG, FALSE));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_CONFIG, config));
    // TearDown does not clean HKEY_CURRENT_CONFIG, so the test removes its key itself.
    RegRemoveTree(HKEY_CURRENT_CONFIG, config);
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) {
        EXPECT_TRUE(IsPredefinedRegistryRoot(root));
    }
    for (HKEY other : {HKEY_CURRENT_CONFIG, HKEY_PERFORMANCE_DATA, static_cast<HKEY>(nullptr)}) {
        EXPECT_FALSE(IsPredefinedRegistryRoot(other));
    }
}

TEST_F(RegistryTest, CurrentUserRootWorksInTheUsersHive)
{
    const std::wstring path = L"Software\\OldscanRegistryTest\\User";
    // SetUp clears the machine hive only, so leftovers in the user's hive have to go here.
    RegRemoveTree(HKEY_CURRENT_USER, path);
    CRegistry user;  // HKEY_CURRENT_USER by default
    ASSERT_TRUE(user.SetKey(path, TRUE));
    EXPECT_TRUE(user.WriteDword(L"Flag", 11));
    EXPECT_EQ(11u, RegGetDword(HKEY_CURRENT_USER, path, L"Flag", 0));
    EXPECT_TRUE(DeleteKeyTree(path, HKEY_CURRENT_USER, FALSE));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, path));
}

namespace {

// Carries the arguments to the worker thread and the result back. It lives on the stack of the
// test, which must not return while the worker may still use it.
struct DeleteJob {
    CRegistry* registry;
    std::wstring path;
    BOOL result;
};

// Runs DeleteKey on a thread of its own, so that a walk that never ends can be noticed by a
// timeout and does not hang the whole test run.
DWORD WINAPI RunDeleteKey(void* param)
{
    auto* job = static_cast<DeleteJob*>(param);
    job->result = job->registry->DeleteKey(job->path);
    return 0;
}

}  // namespace

TEST_F(RegistryTest, DeleteKeyStopsAtASubkeyItMayNotDelete)
{
    // Wine grants DELETE whatever the DACL says, so a key that only refuses
    // full access is deleted; one that may not even be read and has a subkey
    // cannot be emptied. Either way the answer must say what happened, and
    // the walk must not loop on a subkey left at index 0.
    const struct {
        const char* name;
        // A security descriptor in text form. "D:P(A;;KR;;;WD)" lets everyone read and grants
        // nothing more; "D:P" is a protected list without entries, which grants nobody anything.
        const wchar_t* dacl;
        bool withSubkey;
        bool deleted;
    } cases[] = {{"read only", L"D:P(A;;KR;;;WD)", false, true}, {"no access, with a subkey", L"D:P", true, false}};
    for (const auto& c : cases) {
        const std::wstring child = m_path + L"\\Tree\\Locked";
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, child, L"v", L"1"));
        if (c.withSubkey) {
            ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, child + L"\\Inner"));
        }
        ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, m_path + L"\\Tree\\Free"));
        ASSERT_TRUE(SetMachineKeyDacl(child, c.dacl)) << c.name;

        // The result starts as the opposite of what is expected, so a worker that never stores an
        // answer cannot pass by chance.
        DeleteJob job = {&m_registry, m_path + L"\\Tree", !c.deleted};
        HANDLE worker = ::CreateThread(nullptr, 0, RunDeleteKey, &job, 0, nullptr);
        ASSERT_NE(nullptr, worker);
        const DWORD waited = ::WaitForSingleObject(worker, 30000);
        // A worker still running after 30 seconds is ended before the ASSERT below leaves the
        // test, because it holds pointers to job and to the fixture's registry object.
        if (waited != WAIT_OBJECT_0) {
            ::TerminateThread(worker, 1);
        }
        ::CloseHandle(worker);
        ASSERT_EQ(WAIT_OBJECT_0, waited) << c.name << ": DeleteKey loops on the protected subkey";
        EXPECT_EQ(c.deleted, job.result != FALSE) << c.name;
        // The answer and the registry must agree: the tree is gone when success is expected and
        // still there when it is not.
        EXPECT_EQ(!c.deleted, RegKeyExists(HKEY_LOCAL_MACHINE, m_path + L"\\Tree")) << c.name;
        // The restriction is dealt with before the removal, since a key that cannot be read and
        // has a subkey cannot be emptied. The next case then builds its tree anew.
        SetMachineKeyDacl(child, nullptr);
        RegRemoveTree(HKEY_LOCAL_MACHINE, m_path + L"\\Tree");
    }
}

TEST_F(RegistryTest, KeyThatRefusesFullAccessStillExists)
{
    // Readable, not writable: it is there, and a deletion that reports
    // success must have removed it.
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. It lets the same
        // checks run over a method of CRegistry and over a free function.
        BOOL (*remove)(CRegistry& registry, const std::wstring& path);
    } removals[] = {
        {"DeleteSingleKey",
         [](CRegistry& registry, const std::wstring& path) { return registry.DeleteSingleKey(path); }},
        {"DeleteKeyTree",
         [](CRegistry&, const std::wstring& path) { return DeleteKeyTree(path, HKEY_LOCAL_MACHINE, FALSE); }},
    };
    const std::wstring locked = m_path + L"\\Locked";
    for (const auto& removal : removals) {
        SCOPED_TRACE(removal.name);
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, locked, L"v", L"1"));
        ASSERT_TRUE(SetMachineKeyDacl(locked, L"D:P(A;;KR;;;WD)"));

        // KeyExists is asked with and without an explicit root, and a key that grants only reading
        // must be reported by both forms.
        EXPECT_TRUE(m_registry.KeyExists(locked));
        EXPECT_TRUE(m_registry.KeyExists(locked, HKEY_LOCAL_MACHINE));
        EXPECT_FALSE(m_registry.KeyExists(m_path + L"\\NotThere"));
        const BOOL removed = removal.remove(m_registry, locked);
        // Either outcome of the deletion is accepted, as long as success goes with a missing key
        // and failure with one that is still there.
        EXPECT_EQ(removed != FALSE, !RegKeyExists(HKEY_LOCAL_MACHINE, locked)) << "success only for a key that is gone";
        SetMachineKeyDacl(locked, nullptr);
        RegRemoveTree(HKEY_LOCAL_MACHINE, locked);
    }
    // Not even readable: a refused open is no absent key.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, locked, L"v", L"1"));
    ASSERT_TRUE(SetMachineKeyDacl(locked, L"D:P"));
    EXPECT_TRUE(m_registry.KeyExists(locked));
    EXPECT_TRUE(m_registry.KeyExists(locked, HKEY_LOCAL_MACHINE));
    SetMachineKeyDacl(locked, nullptr);
    RegRemoveTree(HKEY_LOCAL_MACHINE, locked);
}

TEST_F(RegistryTest, DeleteKeyOfALongPathNeverDeletesTheKeyItsStartNames)
{
    // A key whose path just fills the buffer, and its "_bak" sibling, which
    // does not fit: only the sibling may go.
    std::wstring key = m_path + L"\\Long";
    // The path is built from parts of 200 characters because a single key name may have at most
    // 255. Here it starts at 85 characters and grows to 286 and 487; another part would pass the
    // limit of 519.
    while (key.size() + 201 < CRegistry::DELETE_PATH_CHARS - 1) {
        key += L"\\" + std::wstring(200, L'k');
    }
    // Fills up to exactly one character less than the buffer: from 487, a backslash and 31 letters
    // make 519, which leaves room for the terminator.
    key += L"\\" + std::wstring(CRegistry::DELETE_PATH_CHARS - 2 - key.size(), L'z');
    ASSERT_EQ(CRegistry::DELETE_PATH_CHARS - 1, key.size());
    // Four characters more, 523 in all. Cut to what the buffer holds, this path would be exactly
    // that of key, and the wrong key would be deleted.
    const std::wstring sibling = key + L"_bak";
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, key, L"setting", L"1"));
    ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, sibling));

    // The result is left unchecked on purpose: whether the sibling can be deleted is open, but key
    // has to survive.
    m_registry.DeleteKey(sibling);
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, key)) << "the deletion of the sibling took the key itself";
}

// Registry links a user may plant in his own hive (Wine lets them point into
// HKLM, as Windows does not; the checker must refuse them either way).
class RegistryLinkTest : public RegistryTest {
protected:
    void SetUp() override
    {
        // The base runs first because it points m_registry at the machine hive, which the last
        // line of this method changes to the user's.
        RegistryTest::SetUp();
        m_user = L"Software\\Oldscan Link Test";
        m_victim = std::wstring(L"Software\\Oldscan Link Victim\\") +
                   ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name());
        RegRemoveTree(HKEY_CURRENT_USER, m_user);
        // The victim stands for machine data that a link must not expose or change. Its value and
        // its subkey let ExpectVictimUnchanged notice a deletion.
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, m_victim, L"Secret", L"machine only", KEY_WOW64_64KEY));
        ASSERT_TRUE(RegCreate(HKEY_LOCAL_MACHINE, m_victim + L"\\Inner", KEY_WOW64_64KEY));
        ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, m_user + L"\\Product", L"Setting", L"user's"));
        m_registry.m_hRootKey = HKEY_CURRENT_USER;
    }
    void TearDown() override
    {
        // The links are removed before the trees, so that the removal of m_user meets plain keys
        // and does not have to deal with a link into the victim.
        RemoveRegistryLink(HKEY_CURRENT_USER, m_user + L"\\Product_bak");
        RemoveRegistryLink(HKEY_CURRENT_USER, m_user + L"\\Product\\Planted");
        RegRemoveTree(HKEY_CURRENT_USER, m_user);
        RegRemoveTree(HKEY_LOCAL_MACHINE, m_victim, KEY_WOW64_64KEY);
        RegistryTest::TearDown();
    }
    // A registry link stores its target as a native path, in which HKEY_LOCAL_MACHINE is written
    // \Registry\Machine.
    std::wstring Target() const { return L"\\Registry\\Machine\\" + m_victim; }
    // A copy within the user's test key.
    BOOL Copy(const wchar_t* from, const wchar_t* to) const
    {
        return CRegistry::CopyKey(HKEY_CURRENT_USER, HKEY_CURRENT_USER, m_user + from, m_user + to);
    }
    // Looks for damage of both kinds: the victim's own value and subkey must still be there, and
    // Setting, which exists only in the user's Product key, must not have arrived.
    void ExpectVictimUnchanged() const
    {
        EXPECT_EQ(L"machine only", RegGetString(HKEY_LOCAL_MACHINE, m_victim, L"Secret", KEY_WOW64_64KEY));
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, m_victim + L"\\Inner", KEY_WOW64_64KEY));
        EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, m_victim, L"Setting", KEY_WOW64_64KEY))
            << "the copy wrote through the link";
    }

    std::wstring m_user;
    std::wstring m_victim;
};

TEST_F(RegistryLinkTest, ACopyIntoALinkAndADeleteThroughOneAreRefused)
{
    ASSERT_TRUE(MakeRegistryLink(HKEY_CURRENT_USER, m_user + L"\\Product_bak", Target()));
    // Without this check, a link that leads nowhere would let the refusals below pass for the
    // wrong reason.
    ASSERT_EQ(L"machine only", RegGetString(HKEY_CURRENT_USER, m_user + L"\\Product_bak", L"Secret"))
        << "the link does not lead to the victim";

    EXPECT_FALSE(Copy(L"\\Product", L"\\Product_bak"));
    ExpectVictimUnchanged();
    // Inner is a plain key; the link is its parent in the path. So the check has to cover the keys
    // leading to the tree as well as the tree itself.
    EXPECT_TRUE(m_registry.KeyTreeHasLink(m_user + L"\\Product_bak\\Inner")) << "a link on the way";
    EXPECT_FALSE(m_registry.DeleteKey(m_user + L"\\Product_bak"));
    // Both ways of deleting are tried, the method and the free function, since each must refuse
    // the link on its own call.
    EXPECT_FALSE(DeleteKeyTree(m_user + L"\\Product_bak", HKEY_CURRENT_USER, FALSE));
    ExpectVictimUnchanged();
    // Copied out of the link, the machine's values would land in the user's reach.
    EXPECT_FALSE(Copy(L"\\Product_bak", L"\\Out"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, m_user + L"\\Out"));
}

TEST_F(RegistryLinkTest, ALinkInsideTheTreeStopsTheCopyAndTheDelete)
{
    ASSERT_TRUE(MakeRegistryLink(HKEY_CURRENT_USER, m_user + L"\\Product\\Planted", Target()));
    EXPECT_TRUE(m_registry.KeyTreeHasLink(m_user + L"\\Product"));
    EXPECT_FALSE(Copy(L"\\Product", L"\\Copy"));
    // Only the linked subkey is checked for, so the test leaves open whether a refused copy may
    // already have created its target.
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, m_user + L"\\Copy\\Planted"));
    EXPECT_FALSE(DeleteKeyTree(m_user + L"\\Product", HKEY_CURRENT_USER, FALSE));
    // A link anywhere below stops the deletion with the top key still in place.
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, m_user + L"\\Product"));
    ExpectVictimUnchanged();
}

// The counterpart of the two tests above: a checker that saw links everywhere would pass those,
// but fail here.
TEST_F(RegistryLinkTest, PlainKeysAreCopiedAndDeleted)
{
    EXPECT_FALSE(m_registry.KeyTreeHasLink(m_user + L"\\Product"));
    // A path that does not exist holds no link, so a missing key is not mistaken for a refused
    // one.
    EXPECT_FALSE(m_registry.KeyTreeHasLink(m_user + L"\\Missing\\Deeper"));
    ASSERT_TRUE(Copy(L"\\Product", L"\\Product_bak"));
    EXPECT_EQ(L"user's", RegGetString(HKEY_CURRENT_USER, m_user + L"\\Product_bak", L"Setting"));
    EXPECT_TRUE(DeleteKeyTree(m_user + L"\\Product_bak", HKEY_CURRENT_USER, FALSE));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, m_user + L"\\Product_bak"));
}
