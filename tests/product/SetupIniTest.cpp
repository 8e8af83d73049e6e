// The package description and the lists of setup.ini, read through the real
// profile functions from files written in the prefix.
#include <gtest/gtest.h>

#include "ProductFixtures.h"
#include "TestSupport.h"
#include "product/ProductCode.h"
#include "product/ProductInfoIni.h"
#include "product/ProductInfoReg.h"
#include "product/SetupIni.h"

namespace oldscan {
namespace test {
namespace {

// 300 characters is chosen to lie above the 255 that a read keeps. The expected values below are
// its first 255 characters, so a shorter text would no longer test the cut.
const std::string LONG_VALUE(300, 'x');

// The two texts are checked for failed loads as well, so each row also fixes what the object holds
// after LoadFrom returned 0.
struct PackageCase {
    const char* name;
    std::string content;  // empty: no setup.ini at all
    BOOL loaded;
    std::wstring productCode;
    std::wstring zupProduct;
};

TEST(PackageDescription, LoadsTheFourValuesOrFailsWithItsLogLine)
{
    const std::wstring quotedCode = L"{33333333-CCCC-4CCC-8CCC-333333333333}";
    // A missing value fails the load but does not stop the reading. Without ZUPPRODUCT the product
    // code is still {P}, and with an empty PRODUCTID the later ZUPPRODUCT is still S. The quoted
    // row relies on the profile functions: section and key names match in either case, one pair of
    // enclosing quotes is dropped, and the blanks around S go.
    const std::vector<PackageCase> cases = {
        {"complete", PackageIni(""), 1, PKG_PRODUCT, PKG_ZUPPRODUCT},
        {"missing file", "", 0, L"", L""},
        {"no OLDSCAN section", "[OTHER]\r\nPRODUCTID={X}\r\n", 0, L"", L""},
        {"only ZUPPRODUCT missing", "[OLDSCAN]\r\nPRODUCTID={P}\r\nUPGRADEID={U}\r\nZUPNAME=N\r\n", 0, L"{P}", L""},
        {"empty key", "[OLDSCAN]\r\nPRODUCTID=\r\nUPGRADEID={U}\r\nZUPNAME=N\r\nZUPPRODUCT=S\r\n", 0, L"", L"S"},
        {"quoted and padded", "[oldscan]\r\nproductid = \"" + ToUtf8(quotedCode) +
                                  "\"\r\nUPGRADEID={U}\r\nZUPNAME=N\r\nZUPPRODUCT=  S  \r\n",
         1, quotedCode, L"S"},
        {"300 characters", "[OLDSCAN]\r\nPRODUCTID=" + LONG_VALUE + "\r\nUPGRADEID={U}\r\nZUPNAME=N\r\nZUPPRODUCT=S\r\n", 1,
         ToWide(LONG_VALUE.substr(0, 255)), L"S"},
    };
    for (const PackageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = MakeScratchFolder(L"ini-package");
        const std::wstring iniPath = folder + L"\\setup.ini";
        // Every row uses the same folder name, so the missing-file row needs a folder that holds
        // no setup.ini from the row before.
        if (!c.content.empty()) {
            WriteSetupIni(folder, c.content);
        }
        // Clearing the log for each row lets the count below see the lines of this load alone.
        ResetLog();
        CProductInfoIni ini;
        EXPECT_EQ(c.loaded, ini.LoadFrom(iniPath));
        EXPECT_EQ(c.productCode, ini.GetProductCode());
        EXPECT_EQ(c.zupProduct, ini.GetZupProduct());
        // The exact count matters both ways: a failed load logs the line once, not once per
        // missing value, and a good load does not log it.
        EXPECT_EQ(c.loaded ? 0 : 1, LogCount(L"Read ini failed"));
    }
}

// A code written without its braces is the code: it is taken with them and
// the log says so; any other text stays as written.
TEST(PackageDescription, CodesWithoutBracesAreReadAsCodes)
{
    // One code is in lower case and the other in upper case. Both must be recognised, and the
    // exact comparisons below show that adding braces leaves the letters as they were written.
    const std::string bare = "3a0e2c71-5b94-4d18-a6f3-20c0d1e2f300";
    const std::string upgrade = "6F1C2B7A-3D54-4E8B-9A10-5C7E2F9D4B31";
    const std::wstring folder = MakeScratchFolder(L"ini-bare");
    WriteSetupIni(folder, "[OLDSCAN]\r\nPRODUCTID=" + bare + "\r\nUPGRADEID=" + upgrade +
                              "\r\nZUPNAME=N\r\nZUPPRODUCT=S\r\n");
    ResetLog();
    CProductInfoIni ini;
    EXPECT_EQ(1, ini.LoadFrom(folder + L"\\setup.ini"));
    EXPECT_EQ(L"{" + ToWide(bare) + L"}", ini.GetProductCode());
    EXPECT_EQ(L"{" + ToWide(upgrade) + L"}", ini.GetUpgradeCode());
    EXPECT_EQ(1, LogCount(L"setup.ini PRODUCTID " + ToWide(bare) + L" has no braces: read as {" + ToWide(bare) + L"}"));
    EXPECT_EQ(1, LogCount(L"setup.ini UPGRADEID " + ToWide(upgrade) + L" has no braces: read as {" + ToWide(upgrade) +
                          L"}"));

    // Not of a code's form: as written, without a word.
    WriteSetupIni(folder, "[OLDSCAN]\r\nPRODUCTID=" + bare.substr(1) + "\r\nUPGRADEID={U}\r\nZUPNAME=N\r\nZUPPRODUCT=S\r\n");
    ResetLog();
    // The same object loads a second time, so the code of the first file must be replaced. Without
    // its first digit the text has 35 characters instead of 36 and is no code, yet the load
    // succeeds because the value is not empty.
    EXPECT_EQ(1, ini.LoadFrom(folder + L"\\setup.ini"));
    EXPECT_EQ(ToWide(bare.substr(1)), ini.GetProductCode());
    EXPECT_EQ(0, LogCount(L"setup.ini PRODUCTID " + ToWide(bare.substr(1)) + L" has no braces: read as {" +
                          ToWide(bare.substr(1)) + L"}"));
}

TEST(ProductCodes, ComparedAsCodes)
{
    const std::wstring code = L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F300}";
    // Braces are overlooked only when both texts are codes. With G as the last digit neither text
    // is one, so the pair is compared as plain text and the braces make it differ. A single brace
    // likewise fits neither form. Plain text still ignores case, as the Quillon row shows.
    struct {
        const char* name;
        std::wstring a;
        std::wstring b;
        bool same;
    } const cases[] = {
        {"equal", code, code, true},
        {"another case", code, L"{3a0e2c71-5b94-4d18-a6f3-20c0d1e2f300}", true},
        {"without braces", code, L"3A0E2C71-5B94-4D18-A6F3-20C0D1E2F300", true},
        {"both without braces", L"3a0e2c71-5b94-4d18-a6f3-20c0d1e2f300", L"3A0E2C71-5B94-4D18-A6F3-20C0D1E2F300", true},
        {"another code", code, L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F200}", false},
        {"one brace", code, L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F300", false},
        {"a dash missing", code, L"3A0E2C71-5B94-4D18-A6F320C0D1E2F300", false},
        {"not hexadecimal", L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F30G}", L"3A0E2C71-5B94-4D18-A6F3-20C0D1E2F30G", false},
        {"texts that are no code, another case", L"Quillon", L"QUILLON", true},
        {"empty", L"", L"", true},
        {"empty and a code", L"", code, false},
    };
    for (const auto& c : cases) {
        // Each pair is compared in both orders, since the braced and the bare text may stand on
        // either side.
        EXPECT_EQ(c.same, SameCode(c.a, c.b)) << c.name;
        EXPECT_EQ(c.same, SameCode(c.b, c.a)) << c.name;
    }
    EXPECT_TRUE(IsBracedCode(code));
    EXPECT_FALSE(IsBareCode(code));
    // The braced code has 38 characters, so 36 characters from index 1 are the code without its
    // braces.
    EXPECT_TRUE(IsBareCode(code.substr(1, 36)));
    EXPECT_EQ(code, WithBraces(code.substr(1, 36)));
    EXPECT_EQ(L"not a code", WithBraces(L"not a code"));
}

TEST(PackageDescription, UnknownProgramFolderReadsNothingFromTheDriveRoot)
{
    // "\setup.ini" would be the root of the current drive.
    const std::wstring current = MakeScratchFolder(L"ini-current");
    ASSERT_TRUE(::SetCurrentDirectoryW(current.c_str()));
    // The first two characters are taken as the drive, such as "C:", which gives C:\setup.ini. The
    // scratch path must therefore begin with a drive letter. The current directory was set to the
    // same drive because a path starting with a backslash is resolved against it.
    const std::wstring atRoot = current.substr(0, 2) + L"\\setup.ini";
    // The bait is a complete description with one registry path. If it were read, the load would
    // succeed and the list would have an entry, so both checks below would notice.
    ASSERT_TRUE(WriteTextFile(atRoot, PackageIni("[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=Bait\r\n")));

    // An unknown folder must give an empty path, not a path made of the file name alone.
    EXPECT_EQ(L"", SetupIniPathIn(L""));
    EXPECT_EQ(current + L"\\setup.ini", SetupIniPathIn(current));
    ResetLog();
    CProductInfoIni ini;
    EXPECT_EQ(0, ini.LoadFrom(SetupIniPathIn(L"")));
    EXPECT_EQ(1, LogCount(L"Read ini failed"));
    CProductInfoReg products;
    products.ReadSetupIniFrom(SetupIniPathIn(L""));
    EXPECT_TRUE(products.m_regKeyPaths.empty());
    ::DeleteFileW(atRoot.c_str());
}

// The expected pairs are path and flag, in the order in which the list must hold them.
struct PathCase {
    const char* name;
    std::string section;
    std::vector<std::pair<std::wstring, BOOL>> expected;
};

TEST(RegistryPathList, SplitsLikeTheTokenizerAndReadsOnlyWhatIsThere)
{
    // Empty fields are dropped before the fields are counted: ",,Streamer,,1,0" leaves Streamer, 1
    // and 0, of which the first is the path, the second the flag and the third unused. So ",1" is
    // a path named 1. The flag is set only by exactly "1", not by " 1" or "10". A value of 300
    // characters is cut to 255 before it is split, which loses its ",1" and leaves the flag 0.
    const std::vector<PathCase> cases = {
        {"no section", "", {}},
        {"no comma", "[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=Quillon Streamer\r\n", {{L"Quillon Streamer", 0}}},
        {"comma and 1", "[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=,1\r\n", {{L"1", 0}}},
        {"path,1", "[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=Streamer,1\r\n", {{L"Streamer", 1}}},
        {"path, 1", "[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=Streamer, 1\r\n", {{L"Streamer", 0}}},
        {"empty fields skipped", "[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=,,Streamer,,1,0\r\n", {{L"Streamer", 1}}},
        {"flag other than 1", "[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=Streamer,10\r\n", {{L"Streamer", 0}}},
        {"commas only", "[OLDSCANREG]\r\nREGKEYPATH_NUM=2\r\nREGKEYPATH_0=,,,\r\nREGKEYPATH_1=B\r\n", {{L"B", 0}}},
        {"empty value", "[OLDSCANREG]\r\nREGKEYPATH_NUM=2\r\nREGKEYPATH_0=\r\nREGKEYPATH_1=B\r\n", {{L"B", 0}}},
        {"count beyond the keys", "[OLDSCANREG]\r\nREGKEYPATH_NUM=5\r\nREGKEYPATH_2=C,1\r\nREGKEYPATH_0=A\r\n",
         {{L"A", 0}, {L"C", 1}}},
        {"count below the keys", "[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=A\r\nREGKEYPATH_1=B\r\n", {{L"A", 0}}},
        {"largest count", "[OLDSCANREG]\r\nREGKEYPATH_NUM=2147483647\r\nREGKEYPATH_0=A\r\nREGKEYPATH_7=H\r\n",
         {{L"A", 0}, {L"H", 0}}},
        {"negative count", "[OLDSCANREG]\r\nREGKEYPATH_NUM=-3\r\nREGKEYPATH_0=A\r\n", {}},
        {"not a %d index", "[OLDSCANREG]\r\nREGKEYPATH_NUM=3\r\nREGKEYPATH_01=A\r\nregkeypath_2=B\r\n", {{L"B", 0}}},
        {"same key twice", "[OLDSCANREG]\r\nREGKEYPATH_NUM=2\r\nREGKEYPATH_0=A,1\r\nREGKEYPATH_1=A\r\n",
         {{L"A", 1}, {L"A", 0}}},
        {"300 characters", "[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=" + LONG_VALUE + ",1\r\n",
         {{ToWide(LONG_VALUE.substr(0, 255)), 0}}},
    };
    // The rows on counts fix the order and the limit: entries follow their index, not their place
    // in the file, and indexes from REGKEYPATH_NUM upwards are left out. Gaps are skipped, and a
    // path given twice stays twice, each with its own flag.
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = MakeScratchFolder(L"ini-paths");
        const std::wstring iniPath = WriteSetupIni(folder, PackageIni(c.section));
        CProductInfoReg products;
        products.ReadSetupIniFrom(iniPath);
        // A wrong size ends the test here, because the loop below indexes the list by the expected
        // size.
        ASSERT_EQ(c.expected.size(), products.m_regKeyPaths.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(c.expected[i].first, products.m_regKeyPaths[i].m_strPath) << i;
            EXPECT_EQ(c.expected[i].second, products.m_regKeyPaths[i].m_bProbeLegacy) << i;
        }
    }
}

TEST(RegistryPathList, MissingFileGivesEmptyLists)
{
    const std::wstring folder = MakeScratchFolder(L"ini-none");
    CProductInfoReg products;
    // The entry put in beforehand shows that reading clears the old list. With an empty list the
    // check would pass even if nothing were done.
    products.m_regKeyPaths.resize(1);
    products.ReadSetupIniFrom(folder + L"\\setup.ini");
    EXPECT_TRUE(products.m_regKeyPaths.empty());
    EXPECT_TRUE(products.m_compatibleProducts.empty());
}

TEST(CompatibleList, ReadsEachSectionThatExistsBelowTheCount)
{
    // The sections are numbered 0, 3 and 9 to leave gaps. Section 9 has a product code alone and
    // is still expected in the list.
    const std::string sections =
        "[COMPATIBLE_0]\r\nPRODUCTID={C0}\r\nUPGRADEID={U0}\r\nZUPNAME=QNAA00\r\nREGBACKTO=Quillon Streamer\r\n"
        "FORCEQNEMODE=1\r\n"
        "[compatible_3]\r\nPRODUCTID=\"{C3}\"\r\nUPGRADEID={U3}\r\nZUPNAME=QNAB00\r\n"
        "[COMPATIBLE_9]\r\nPRODUCTID={C9}\r\n";
    struct CountCase {
        const char* count;
        std::vector<std::wstring> productCodes;
    };
    // The count is a limit on the index, not on the number of sections found: 4 covers the indexes
    // 0 to 3 and so gives {C0} and {C3}, but not {C9}.
    const std::vector<CountCase> cases = {
        {"0", {}},
        {"-1", {}},
        {"4", {L"{C0}", L"{C3}"}},
        {"2147483647", {L"{C0}", L"{C3}", L"{C9}"}},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.count);
        const std::wstring folder = MakeScratchFolder(L"ini-compatible");
        // COMPATIBLE_NUM must stay ahead of the sections. Placed after them, it would become a key
        // of [COMPATIBLE_9].
        const std::wstring iniPath =
            WriteSetupIni(folder, PackageIni(std::string("COMPATIBLE_NUM=") + c.count + "\r\n" + sections));
        CProductInfoReg products;
        products.ReadSetupIniFrom(iniPath);
        ASSERT_EQ(c.productCodes.size(), products.m_compatibleProducts.size());
        for (size_t i = 0; i < c.productCodes.size(); ++i) {
            EXPECT_EQ(c.productCodes[i], products.m_compatibleProducts[i]->m_strProductCode);
        }
        // Each row with any codes has at least two, which the lookup of entry 1 below depends on.
        if (!c.productCodes.empty()) {
            const CCompatibleProduct* first = products.GetCompatibleProduct(0);
            EXPECT_EQ(L"{U0}", first->m_strUpgradeCode);
            EXPECT_EQ(L"QNAA00", first->m_strZupName);
            EXPECT_EQ(L"Quillon Streamer", first->m_strRegBackTo);
            EXPECT_EQ(1, first->m_nForceQneMode);
            // Entry 1 comes from [compatible_3], because gaps in the numbering are not kept in the
            // list. The section has neither REGBACKTO nor FORCEQNEMODE, which read as empty and 0.
            const CCompatibleProduct* second = products.GetCompatibleProduct(1);
            EXPECT_EQ(L"", second->m_strRegBackTo);
            EXPECT_EQ(0, second->m_nForceQneMode);
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace oldscan
