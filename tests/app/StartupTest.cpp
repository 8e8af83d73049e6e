// The release Oldscan.exe: its versions, and a run in an empty folder.
#include <gtest/gtest.h>

#include "Scenario.h"
#include "TestSupport.h"
#include "app/Entry.h"
#include "system/Log.h"
#include "system/ModuleVersion.h"

using namespace oldscan;
using namespace oldscan::test;

TEST(ModuleVersion, OldscanCarriesTheConfiguredVersions)
{
    EXPECT_EQ(ToWide(OLDSCAN_TEST_FILE_VERSION), GetFileVersionText(BinPath(L"Oldscan.exe"), MODULE_FILE_VERSION));
    EXPECT_EQ(ToWide(OLDSCAN_TEST_PRODUCT_VERSION),
              GetFileVersionText(BinPath(L"Oldscan.exe"), MODULE_PRODUCT_VERSION));
    EXPECT_EQ(L"", GetFileVersionText(BinPath(L"no-such-file.exe"), MODULE_FILE_VERSION));
}

TEST(ModuleVersion, CompareVersionReadsFourPartsAsUnsignedNumbers)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int expected;
    } cases[] = {
        {L"2.5.3", L"2.5.3.0", 0},     {L"", L"0.0.0.0", 0},         {L"3.0.0.0", L"2.9.9.9", 1},
        {L"2.9.9.9", L"3.0.0.0", -1},  {L"2.5.10.0", L"2.5.9.0", 1}, {L"1.2.3.4", L"1.2.3.5", -1},
        {L"1.x.3.4", L"1.0.0.0", 0},   {L"-1.0.0.0", L"5.0.0.0", 1},  // -1 is 4294967295 unsigned
        {L"1.2", L"1.2.0.1", -1},      {L"abc", L"", 0},
        // Every part is a whole unsigned 32-bit number, whatever the C runtime.
        {L"4294967295.0.0.0", L"2147483647.0.0.0", 1}, {L"2.2147483648", L"2.2147483647", 1},
        {L"1.2.3.4294967295", L"1.2.3.4294967294", 1},
        // A part beyond 4294967295 does not fit: it and the parts after it read as 0.
        {L"4294967296.9.9.9", L"0.0.0.0", 0}, {L"1.99999999999999999999.9", L"1.0.0.0", 0},
        {L"+7. 8", L"7.8", 0},         {L"-4294967295", L"1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, CompareVersion(c.a, c.b)) << ToUtf8(c.a) << " vs " << ToUtf8(c.b);
    }
}

TEST(Startup, AnAdministratorsOwnRunKeepsItsTemporaryFolder)
{
    // The prefix's temporary folder is the user's own, not the shared one.
    EXPECT_EQ(TempFolder() + L"\\", GetLogFolder());
    EXPECT_EQ(TempFolder() + L"\\Oldscan.log", GetLogFilePath());
}

TEST(Startup, RunInAnEmptyFolderExitsZeroAndAppliesTheLogRule)
{
    const std::wstring log = GetLogFilePath();
    ASSERT_TRUE(WriteFileBytes(log, std::string(5242881, 'x')));
    const std::wstring folder = MakeScratchFolder(L"empty-package");
    CDialogAnswerer answerer(IDCANCEL);  // dialog 109 has only button 2
    EXPECT_EQ(0u, RunOldscanIn(folder, L"-S"));
    EXPECT_LT(ReadFileBytes(log).size(), 5242881u) << "the oversized log was started afresh";
    const auto messages = ReadLogMessages(log);
    ASSERT_FALSE(messages.empty()) << "the run's lines start a new log";
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(0u, messages.front().find(L"Oldscan " + ToWide(OLDSCAN_TEST_FILE_VERSION) + L", command line:-S, account:"))
        << "the run's header comes first";
    EXPECT_EQ(L"Read ini failed", messages[1]);
    EXPECT_EQ(1, answerer.AnsweredCount()) << "the package error is shown even when silent";
}
