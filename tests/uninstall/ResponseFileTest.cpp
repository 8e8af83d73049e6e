/*
 * Checks how RecoverResponseFile repairs a package folder after an interrupted run. Each case lays
 * down some mix of uninst.iss and uninst.bak, calls the recovery once and compares the folder with
 * what the case expects. The backup may replace uninst.iss where that file is absent, empty,
 * identical or differs by a swapped code; otherwise both files must stay as they were. The cases
 * share one scratch folder, so both files are deleted before each.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TestCodes.h"
#include "TestSupport.h"
#include "uninstall/ResponseFile.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

const std::string PACKAGE_CODE = ToUtf8(ISS_PACKAGE_CODE);

// The code stands in three places, so a code of another length shifts the file size by three times
// the difference: "-edition" adds 8 characters to the code and 24 bytes to the file.
std::string ResponseFile(const std::string& code)
{
    return "[InstallShield Silent]\r\nVersion=v7.00\r\n[" + code + "-DlgOrder]\r\nDlg0=" + code +
           "-SdFinish-0\r\nCount=1\r\n[" + code + "-SdFinish-0]\r\nResult=1\r\n";
}

// What a run cut off half-way leaves in the package folder, and what the
// next run must make of it. A null text: no such file.
struct Leftover {
    const char* name;
    const char* responseFile;  // uninst.iss
    const char* backup;        // uninst.bak
    bool putBack;              // the package's own file is uninst.iss again, no uninst.bak
};

TEST(ResponseFileRecovery, PutsThePackagesOwnFileBackOnlyOverItsRewrittenCopy)
{
    const std::string own = ResponseFile(PACKAGE_CODE);
    const std::string sameLength = ResponseFile("{5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7A4}");
    const std::string shorter = ResponseFile("5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7A4");
    const std::string longer = ResponseFile("{5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7A4}-edition");
    const std::string edited = own + "[Extra]\r\n";
    // The trailing "x" belongs to no code, so swapping codes back cannot turn this text into the
    // package's own.
    const std::string otherCodes = ResponseFile("{5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7A4}") + "x";
    const Leftover cases[] = {
        {"backup alone", nullptr, own.c_str(), true},
        {"rewritten with a code of the same length", sameLength.c_str(), own.c_str(), true},
        {"rewritten with a shorter code", shorter.c_str(), own.c_str(), true},
        {"rewritten with a longer code", longer.c_str(), own.c_str(), true},
        {"rewrite cut off before it wrote", "", own.c_str(), true},
        {"the same file twice", own.c_str(), own.c_str(), true},
        {"uninst.iss edited since", edited.c_str(), own.c_str(), false},
        {"uninst.iss more than a code swap", otherCodes.c_str(), own.c_str(), false},
        {"no backup", own.c_str(), nullptr, false},
    };
    const std::wstring folder = MakeScratchFolder(L"response-recovery");
    // RecoverResponseFile gets a code but no folder, so it finds the two files through the current
    // directory.
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
    const std::wstring file = folder + L"\\uninst.iss";
    const std::wstring backup = folder + L"\\uninst.bak";
    for (const Leftover& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(file.c_str());
        ::DeleteFileW(backup.c_str());
        if (c.responseFile != nullptr) {
            ASSERT_TRUE(WriteFileBytes(file, c.responseFile));
        }
        if (c.backup != nullptr) {
            ASSERT_TRUE(WriteFileBytes(backup, c.backup));
        }

        RecoverResponseFile(ToWide(PACKAGE_CODE));

        if (c.putBack) {
            EXPECT_EQ(own, ReadFileBytes(file));
            EXPECT_FALSE(FileExists(backup));
        } else {
            // Nothing that may be the package's own file is lost.
            EXPECT_EQ(c.responseFile != nullptr, FileExists(file));
            if (c.responseFile != nullptr) {
                EXPECT_EQ(c.responseFile, ReadFileBytes(file));
            }
            EXPECT_EQ(c.backup != nullptr, FileExists(backup));
        }
    }
    ::SetCurrentDirectoryW(TempFolder().c_str());
    RemoveTree(folder);
}

}  // namespace
