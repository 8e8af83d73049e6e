// Bad package descriptions: the run logs what it could not use, installs
// nothing it should not, never crashes or hangs, and exits 0.
#include <gtest/gtest.h>

#include "RobustnessSupport.h"

using namespace oldscan::test;

namespace {

// The seed is fixed, so each run gets the same bytes and a failure can be repeated. The unsigned
// arithmetic wraps by definition. The byte is taken from bit 16 upwards because the lowest bits of
// such a generator repeat after a few steps.
std::string Garbage(size_t size)
{
    std::string bytes(size, '\0');
    unsigned int state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

// The caller's text includes the flag: "Real,0" becomes REGKEYPATH_0=Real,0.
std::string ProductKey(const std::string& path)
{
    return std::string("[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=") + path + "\r\n";
}

// An installed product of the package's own family under an arbitrary key.
bool PlantProduct(const std::wstring& keyPath)
{
    // The upgrade code is the package's and the product code is not, which makes this another
    // product of the same family.
    return RegSetString(HKEY_LOCAL_MACHINE, keyPath, L"PRODUCTID", L"{11111111-0000-0000-0000-000000000001}") &&
           RegSetString(HKEY_LOCAL_MACHINE, keyPath, L"UPGRADEID", kPackageUpgradeCode);
}

}  // namespace

TEST(SetupIniFault, UnreadableDescriptionsStopWithReadIniFailed)
{
    // The write flag separates a missing file from an empty one, as both have no bytes. The UTF-16
    // row gives its length of 6 because the text contains zeros, at the first of which a plain
    // literal would end.
    struct Case {
        const char* name;
        bool write;
        std::string bytes;
    } cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"binary garbage", true, Garbage(4096)},
        {"only the product code", true, "[OLDSCAN]\r\nPRODUCTID={A}\r\n"},
        {"keys without values", true, "[OLDSCAN]\r\nPRODUCTID=\r\nUPGRADEID=\r\nZUPNAME=\r\nZUPPRODUCT=\r\n"},
        {"UTF-16 with byte-order mark", true, std::string("\xff\xfe[\0O\0", 6)},
    };
    for (const Case& c : cases) {
        // The first eight characters of the names differ, so each case has its own folder name.
        CFaultRun run(L"ini-" + ToWide(c.name).substr(0, 8));
        if (c.write) {
            ASSERT_TRUE(run.WriteIni(c.bytes));
        }
        EXPECT_EQ(0u, run.Run()) << c.name;
        EXPECT_TRUE(run.Logged(L"Read ini failed")) << c.name;
        EXPECT_FALSE(run.LoggedStartingWith(L"update status:")) << c.name << ": nothing classified";
        EXPECT_EQ(1, run.Dialogs()) << c.name << ": the package error is shown, silent or not";
        EXPECT_EQ(0, run.NewDumps()) << c.name;
    }
}

TEST(SetupIniFault, HugeFileAndHugeValuesAreCutNotOverrun)
{
    CFaultRun run(L"ini-huge");
    const std::string longValue(10000, 'Q');
    std::string ini = "[OLDSCAN]\r\nPRODUCTID=" + longValue + "\r\nUPGRADEID={U}\r\nZUPNAME=" + longValue +
                      "\r\nZUPPRODUCT=P\r\n";
    ini += "[JUNK]\r\n";
    // The size of the text grows with each line, so the key names made from it never repeat. The
    // loop ends once the file has reached 1 MiB.
    while (ini.size() < 1024 * 1024) {
        ini += "KEY" + std::to_string(ini.size()) + "=" + std::string(100, 'j') + "\r\n";
    }
    ASSERT_TRUE(run.WriteIni(ini));
    EXPECT_EQ(0u, run.Run());
    // Of the 10000 characters 255 remain, and the upgrade code after them is still read as {U}.
    EXPECT_TRUE(run.Logged(L"install product code:" + std::wstring(255, L'Q') + L", upgrade code:{U}"));
    EXPECT_TRUE(run.Logged(L"update status:0"));
    EXPECT_EQ(0, run.NewDumps());
}

TEST(SetupIniFault, ListCountsBeyondTheFileEndQuickly)
{
    struct Case {
        const char* name;
        const char* count;
    } cases[] = {{"max", "2147483647"}, {"negative", "-5"}, {"text", "many"}};
    for (const Case& c : cases) {
        CFaultRun run(L"ini-count-" + ToWide(c.name));
        // kPackageCodes ends inside [OLDSCAN], so COMPATIBLE_NUM must follow it directly to belong
        // to that section. The one registry path names a key that is not there, so the size is 0
        // for each count, even where index 0 is read. Time is not measured: stepping through
        // 2147483647 indexes would show as a very long run.
        const std::string ini = std::string(kPackageCodes) + "COMPATIBLE_NUM=" + c.count +
                                "\r\n[COMPATIBLE_0]\r\nPRODUCTID={C}\r\n[OLDSCANREG]\r\nREGKEYPATH_NUM=" + c.count +
                                "\r\nREGKEYPATH_0=Nothing Here,0\r\n";
        ASSERT_TRUE(run.WriteIni(ini));
        EXPECT_EQ(0u, run.Run()) << c.name;
        EXPECT_TRUE(run.Logged(L"CurrentInstallProduct size:0")) << c.name;
        EXPECT_TRUE(run.Logged(L"update status:0")) << c.name;
    }
}

TEST(SetupIniFault, RepeatedSectionsUseTheFirst)
{
    CFaultRun run(L"ini-repeated");
    // The second [OLDSCAN] has another product code, so the logged code tells which of the two
    // sections was used.
    const std::string ini = std::string(kPackageCodes) +
                            "[OLDSCAN]\r\nPRODUCTID={SECOND}\r\n[OLDSCANREG]\r\nREGKEYPATH_NUM=0\r\n"
                            "[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=X,0\r\n";
    ASSERT_TRUE(run.WriteIni(ini));
    EXPECT_EQ(0u, run.Run());
    EXPECT_TRUE(run.LoggedStartingWith(std::wstring(L"install product code:") + kPackageProductCode));
}

TEST(SetupIniFault, RegistryPathsCannotLeaveTheMakersKey)
{
    // Registry paths have no "..": these name keys below "Quillon Inc." that
    // do not exist, never the planted product outside it.
    ASSERT_TRUE(PlantProduct(L"Software\\Bait"));
    ASSERT_TRUE(PlantProduct(L"Software\\Quillon Inc.\\Real"));
    {
        // The control: the real product is found by its own path.
        CFaultRun control(L"ini-path-control");
        // Without this control, a size of 0 below could also mean that the planted product is
        // never recognised.
        ASSERT_TRUE(control.WriteIni(std::string(kPackageCodes) + ProductKey("Real,0")));
        EXPECT_EQ(0u, control.Run());
        ASSERT_TRUE(control.Logged(L"CurrentInstallProduct size:1"));
    }
    // If ".." were resolved, the third path would lead back to the planted Real key and the size
    // would be 1.
    const char* paths[] = {"..\\..\\Bait,0", "\\..\\..\\Bait,0", "..\\Quillon Inc.\\Real,0"};
    for (const char* path : paths) {
        CFaultRun run(L"ini-path");
        ASSERT_TRUE(run.WriteIni(std::string(kPackageCodes) + ProductKey(path)));
        EXPECT_EQ(0u, run.Run()) << path;
        EXPECT_TRUE(run.Logged(L"CurrentInstallProduct size:0")) << path;
        EXPECT_EQ(0, run.NewDumps()) << path;
    }
    RegRemoveTree(HKEY_LOCAL_MACHINE, L"Software\\Bait");
}
