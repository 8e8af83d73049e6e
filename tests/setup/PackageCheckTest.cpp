// The package check on real files: wixl-built packages, one cut in half as an
// interrupted download leaves it, a text file, a folder, nothing at all.
#include <gtest/gtest.h>

#include "SetupFixtures.h"
#include "TestSupport.h"
#include "setup/PackageCheck.h"

namespace oldscan {
namespace test {
namespace {

// Lays a file as setup.msi in a scratch folder, runs CheckPackage on it with a pair of expected
// codes, and compares the verdict, the error code and the sentences made from the result. Failures
// fall into two groups: what cannot be opened (1619) and what opens but is no usable package
// (1620). Codes that differ from the expected ones are a separate finding: the verdict stays
// installable and codesDiffer is set, so a caller has to look at both. Each test uses its own
// folder name, and the expected texts are compared word for word.
const TestPackage& STREAMER = PACKAGE_STREAMER30;

std::wstring PackageIn(const std::wstring& name, const TestPackage* package)
{
    // With a null package the folder must hold no setup.msi, since the "missing" row below counts
    // on finding none. The path is returned either way, for the caller to fill.
    return MakePackageFolder(name, package) + L"\\setup.msi";
}

SPackageCheck CheckAgainstStreamer(const std::wstring& path)
{
    return CheckPackage(path, STREAMER.productCode, STREAMER.upgradeCode);
}

TEST(PackageCheck, ARealPackageGivesItsCodesFromThePropertyTable)
{
    // The file and the expected codes come from the same fixture, so nothing may differ here.
    const SPackageCheck check = CheckAgainstStreamer(PackageIn(L"pkg-good", &STREAMER));
    EXPECT_EQ(PACKAGE_INSTALLABLE, check.verdict) << ToUtf8(check.reason);
    EXPECT_EQ(0, PackageErrorCode(check));
    EXPECT_EQ(STREAMER.productCode, check.productCode);
    EXPECT_EQ(STREAMER.upgradeCode, check.upgradeCode);
    // The two codes were also passed in as expectations, but the version was not: it can have come
    // from the package alone.
    EXPECT_EQ(L"3.0.0", check.productVersion);
    EXPECT_FALSE(check.codesDiffer);
    EXPECT_EQ(L"", DescribeCodeMismatch(check));
}

std::function<void(const std::wstring& path)> CopyOf(const wchar_t* built)
{
    // Captures the pointer, not the text, so `built` must outlive the returned function; the
    // callers pass string literals. FALSE lets the copy replace a file already at the path.
    return [built](const std::wstring& path) { ::CopyFileW(BinPath(built).c_str(), path.c_str(), FALSE); };
}

struct BadPackageRow {
    const char* name;
    // Puts the row's file, folder or nothing at the path it is given; the check runs right after
    // it.
    std::function<void(const std::wstring& path)> make;
    PackageVerdict verdict;
    int code;
};

TEST(PackageCheck, WhatCannotBeInstalledIsToldApart)
{
    const std::string whole = ReadFileBytes(BinPath(std::wstring(STREAMER.variant) + L".msi"));
    // Makes the cuts below real ones: above 4096 bytes, half is at least 2048, which is still more
    // than the 512 bytes of the shortest cut.
    ASSERT_GT(whole.size(), 4096u);
    // 1619 and 1620 are the Windows Installer's own codes for a package that could not be opened
    // and for one that is not valid. An empty file opens, so it belongs to the second group, as do
    // real databases that lack a needed property. The lambdas hold `whole` by reference, which
    // works because both live until the end of the test.
    const std::vector<BadPackageRow> rows = {
        {"missing", [](const std::wstring&) {}, PACKAGE_CANNOT_OPEN, 1619},
        {"a folder", [](const std::wstring& path) { ::CreateDirectoryW(path.c_str(), nullptr); }, PACKAGE_CANNOT_OPEN,
         1619},
        {"text", [](const std::wstring& path) { WriteFileBytes(path, "[Setup]\r\nThis is no package.\r\n"); },
         PACKAGE_NOT_VALID, 1620},
        {"empty", [](const std::wstring& path) { WriteFileBytes(path, ""); }, PACKAGE_NOT_VALID, 1620},
        {"cut in half", [&whole](const std::wstring& path) { WriteFileBytes(path, whole.substr(0, whole.size() / 2)); },
         PACKAGE_NOT_VALID, 1620},
        {"the first sector only",
         [&whole](const std::wstring& path) { WriteFileBytes(path, whole.substr(0, 512)); }, PACKAGE_NOT_VALID, 1620},
        {"a database without ProductVersion", CopyOf(L"streamer30-noversion.msi"), PACKAGE_NOT_VALID, 1620},
        {"a database with a ProductVersion but no ProductCode", CopyOf(L"streamer30-nocode.msi"), PACKAGE_NOT_VALID,
         1620},
        {"a database without a Property table", CopyOf(L"streamer30-noproperty.msi"), PACKAGE_NOT_VALID, 1620},
    };
    for (const BadPackageRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The folder name is the same for each row, so the helper has to give back a folder
        // without the last row's setup.msi: the directory made by "a folder" would otherwise stand
        // where "text" writes its file.
        const std::wstring path = PackageIn(L"pkg-bad", nullptr);
        row.make(path);
        const SPackageCheck check = CheckAgainstStreamer(path);
        EXPECT_EQ(row.verdict, check.verdict) << ToUtf8(check.reason);
        EXPECT_EQ(row.code, PackageErrorCode(check));
        EXPECT_FALSE(check.reason.empty());
        EXPECT_EQ(L"Package " + path + L" cannot be installed: " + check.reason, DescribePackage(check));
    }
}

TEST(PackageCheck, AFileHeldWithoutSharingCannotBeOpened)
{
    const std::wstring path = PackageIn(L"pkg-held", &STREAMER);
    // Share mode 0 makes other opens of the file fail while this handle lives, even for reading.
    // The package itself is a good one, so the sharing is the sole cause of failure.
    HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    // Has to run before the handle is closed; afterwards the same path would pass.
    const SPackageCheck check = CheckAgainstStreamer(path);
    ::CloseHandle(held);
    EXPECT_EQ(PACKAGE_CANNOT_OPEN, check.verdict);
    EXPECT_EQ(1619, PackageErrorCode(check));
    // 32 is the system's sharing violation. The reason carries it, while the error code stays at
    // the general 1619.
    EXPECT_EQ(L"it cannot be read (error 32)", check.reason);
}

// Another product's package: the run stops on it, naming each code that differs.
TEST(PackageCheck, CodesOtherThanSetupIniNameThePackageAsAnotherOne)
{
    const std::wstring path = PackageIn(L"pkg-other", &STREAMER);
    // The ProductCode is right and the UpgradeCode is another product's: one differing code is
    // enough to set codesDiffer, and the text then names that code alone.
    const SPackageCheck sameProduct = CheckPackage(path, STREAMER.productCode, PACKAGE_LITE10.upgradeCode);
    EXPECT_EQ(PACKAGE_INSTALLABLE, sameProduct.verdict);
    EXPECT_TRUE(sameProduct.codesDiffer);
    EXPECT_EQ(std::wstring(L"Package ") + path + L" is not the package setup.ini describes: its UpgradeCode is " +
                  STREAMER.upgradeCode + L", setup.ini's UPGRADEID is " + PACKAGE_LITE10.upgradeCode,
              DescribeForeignPackage(sameProduct));
    // With both codes wrong the UpgradeCode comes first and the ProductCode follows after "; ".
    const SPackageCheck both = CheckPackage(path, PACKAGE_LITE10.productCode, PACKAGE_LITE10.upgradeCode);
    EXPECT_EQ(std::wstring(L"its UpgradeCode is ") + STREAMER.upgradeCode + L", setup.ini's UPGRADEID is " +
                  PACKAGE_LITE10.upgradeCode + L"; its ProductCode is " + STREAMER.productCode +
                  L", setup.ini's PRODUCTID is " + PACKAGE_LITE10.productCode,
              DescribeCodeMismatch(both));
    // The remaining combination: the UpgradeCode fits and the ProductCode alone differs.
    EXPECT_TRUE(CheckPackage(path, PACKAGE_STREAMER20.productCode, STREAMER.upgradeCode).codesDiffer);
    EXPECT_EQ(L"", DescribeCodeMismatch(CheckPackage(path, STREAMER.productCode, STREAMER.upgradeCode)));
}

// Codes are compared as codes: neither case nor braces make another one.
TEST(PackageCheck, CodesInAnotherCaseOrWithoutBracesAreTheSame)
{
    const std::wstring path = PackageIn(L"pkg-same", &STREAMER);
    std::wstring lower = STREAMER.productCode;
    for (wchar_t& c : lower) {
        c = static_cast<wchar_t>(towlower(c));
    }
    // A code in braces has 38 characters; taking 36 from index 1 drops the brace at either end.
    const std::wstring bareUpgrade = std::wstring(STREAMER.upgradeCode).substr(1, 36);
    const std::wstring bareLowerProduct = lower.substr(1, 36);
    // Letter case alone, then missing braces alone, then both at once.
    EXPECT_FALSE(CheckPackage(path, lower, STREAMER.upgradeCode).codesDiffer);
    EXPECT_FALSE(CheckPackage(path, STREAMER.productCode, bareUpgrade).codesDiffer);
    EXPECT_FALSE(CheckPackage(path, bareLowerProduct, bareUpgrade).codesDiffer);
    // One brace alone is no code of the form.
    EXPECT_TRUE(CheckPackage(path, STREAMER.productCode, L"{" + bareUpgrade).codesDiffer);
}

}  // namespace
}  // namespace test
}  // namespace oldscan
