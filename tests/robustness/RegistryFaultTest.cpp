// Product keys with values of the wrong type or size, and keys the program
// may not open: the record is skipped with a log line, nothing is misread.
#include <gtest/gtest.h>

#include <aclapi.h>

#include "RobustnessSupport.h"

using namespace oldscan::test;

namespace {

// setup.ini gives only the last part, "Streamer"; the program looks for it below Software\Quillon
// Inc., so this key and the path in IniWithStreamerPath must change together.
const wchar_t* const kProductKey = L"Software\\Quillon Inc.\\Streamer";

std::string IniWithStreamerPath()
{
    return std::string(kPackageCodes) + "[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=Streamer,0\r\n";
}

// ASSERT_TRUE needs a function that returns void. A failure is recorded and leaves this helper,
// not the test that called it.
void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    ASSERT_TRUE(RegSetBinary(HKEY_LOCAL_MACHINE, kProductKey, name, type, data, bytes));
}

}  // namespace

TEST(RegistryFault, ValuesOfTheWrongTypeReadAsMissing)
{
    const DWORD number = 42;
    // sizeof also counts the terminator the compiler adds: 9 characters, 18 bytes, ending in the
    // two zeros that close a REG_MULTI_SZ list.
    const wchar_t multi[] = L"{A}\0{B}\0";
    const unsigned char binary[] = {'{', 0, 'X', 0, '}', 0};  // text-like, no terminator
    // The tree is removed first so that no well-formed value from an earlier test remains under
    // the key.
    RegRemoveTree(HKEY_LOCAL_MACHINE, kProductKey);
    SetRaw(L"PRODUCTID", REG_DWORD, &number, sizeof(number));
    SetRaw(L"UPGRADEID", REG_MULTI_SZ, multi, sizeof(multi));
    SetRaw(L"Version", REG_BINARY, binary, sizeof(binary));

    CFaultRun run(L"reg-types");
    ASSERT_TRUE(run.WriteIni(IniWithStreamerPath()));
    EXPECT_EQ(0u, run.Run());
    EXPECT_TRUE(run.Logged(L"No past ID in HKLM path:Streamer"));
    EXPECT_TRUE(run.Logged(L"Init RegPath:Streamer has error, because have no Productcode or Upgrade code"));
    EXPECT_TRUE(run.Logged(L"update status:0"));
}

TEST(RegistryFault, TextsAtTheBufferLimit)
{
    // The limit is 2048 bytes with the terminator: 1023 characters and a zero make 1024 * 2 = 2048
    // and are read, while one more character makes 2050 and counts as missing.
    struct Case {
        const char* name;
        size_t chars;  // terminator included in the stored data
        bool read;
    } cases[] = {{"2048 bytes", 1023, true}, {"2050 bytes", 1024, false}};
    for (const Case& c : cases) {
        RegRemoveTree(HKEY_LOCAL_MACHINE, kProductKey);
        // The check below compares only 900 characters of this text. The 25 characters before it
        // and all 1023 would make 1048, more than the log line holds, while 25 + 900 = 925 fit.
        const std::wstring code(c.chars, L'C');
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, kProductKey, L"PRODUCTID", code));
        CFaultRun run(L"reg-size");
        ASSERT_TRUE(run.WriteIni(IniWithStreamerPath()));
        EXPECT_EQ(0u, run.Run()) << c.name;
        // The log line itself is cut at its 1022-character buffer.
        EXPECT_EQ(c.read, run.LoggedStartingWith(L"Last installed ProductID:" + code.substr(0, 900))) << c.name;
        EXPECT_EQ(!c.read, run.Logged(L"No past ID in HKLM path:Streamer")) << c.name;
        EXPECT_EQ(0, run.NewDumps()) << c.name;
    }
}

TEST(RegistryFault, KeyThatMayNotBeOpenedCountsAsMissing)
{
    RegRemoveTree(HKEY_LOCAL_MACHINE, kProductKey);
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, kProductKey, L"PRODUCTID", L"{P}"));
    // The upgrade code is the package's own, so the key would describe a related product if it
    // could be read.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, kProductKey, L"UPGRADEID", kPackageUpgradeCode));

    // A protected DACL with no entries grants nobody anything.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, WRITE_DAC | KEY_WOW64_32KEY, &key));
    // The ACL is a header without entries. A null DACL would do the opposite and grant everyone
    // full access.
    ACL empty = {};
    ASSERT_TRUE(::InitializeAcl(&empty, sizeof(empty), ACL_REVISION));
    // The protected flag keeps entries of the parent key from being inherited, which could grant
    // access again.
    ASSERT_EQ(ERROR_SUCCESS, ::SetSecurityInfo(key, SE_REGISTRY_KEY,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, &empty, nullptr));
    ::RegCloseKey(key);
    HKEY probe = nullptr;
    // The key is opened for reading in the 32-bit view, the one whose DACL was just changed, to
    // learn whether the denial takes effect here.
    const LONG denied = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ | KEY_WOW64_32KEY, &probe);
    if (probe != nullptr) {
        ::RegCloseKey(probe);
    }
    if (denied != ERROR_ACCESS_DENIED) {
        GTEST_SKIP() << "this Wine does not enforce registry ACLs (open gave " << denied << ")";
    }

    CFaultRun run(L"reg-denied");
    ASSERT_TRUE(run.WriteIni(IniWithStreamerPath()));
    EXPECT_EQ(0u, run.Run());
    EXPECT_TRUE(run.Logged(L"SetKey keyPath:Software\\Quillon Inc.\\Streamer fail"));
    EXPECT_TRUE(run.Logged(L"update status:0"));
}
