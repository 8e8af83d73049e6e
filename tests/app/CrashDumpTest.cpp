// Minidumps: the name, the folder created with its parents, and a real crash
// of a child process with the program's crash handling in force.
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "app/CrashDump.h"

using namespace oldscan;
using namespace oldscan::test;

// Names only, without the folder. A missing folder gives an empty list, the same as a folder
// without dumps.
static std::vector<std::wstring> DumpsIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data = {};
    HANDLE find = ::FindFirstFileW((folder + L"\\*.dmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileW has already filled `data` with the first name, so it is taken before asking
    // for the next.
    do {
        names.push_back(data.cFileName);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
}

// A minidump file begins with the signature "MDMP"; a shorter file simply compares unequal.
static bool IsMinidump(const std::wstring& path)
{
    return ReadFileBytes(path).substr(0, 4) == "MDMP";
}

// Date and time parts are padded, so March 5 becomes 0305 and midnight 00_00_00, but the process
// id is written as it is.
TEST(CrashDump, FileNameHasFixedWidthDateAndTheProcessId)
{
    SYSTEMTIME t = {};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = 14;
    t.wMinute = 7;
    t.wSecond = 9;
    EXPECT_EQ(L"\\Oldscan_2.7.4.1120_20240305_14_07_09_812.dmp", BuildDumpFileName(L"Oldscan_2.7.4.1120", t, 812));
    t.wHour = 0;
    t.wMinute = 0;
    t.wSecond = 0;
    EXPECT_EQ(L"\\Oldscan__20240305_00_00_00_1.dmp", BuildDumpFileName(L"Oldscan_", t, 1));
}

// A null argument asks for a dump without exception details. Folder and prefix come from globals,
// which a test must set before the call.
TEST(CrashDump, WithoutExceptionPointersIntoAMissingNestedFolder)
{
    const std::wstring root = MakeScratchFolder(L"dumps-direct");
    const std::wstring folder = root + L"\\a\\b\\c";
    g_strDumpFolder = folder;
    g_strDumpPrefix = L"Oldscan_1.2.3.4";
    WriteMiniDump(nullptr);
    auto dumps = DumpsIn(folder);
    ASSERT_EQ(1u, dumps.size());
    EXPECT_EQ(0u, dumps[0].find(L"Oldscan_1.2.3.4_"));
    EXPECT_NE(std::wstring::npos, dumps[0].find(L"_" + std::to_wstring(::GetCurrentProcessId()) + L".dmp"));
    EXPECT_TRUE(IsMinidump(folder + L"\\" + dumps[0]));
}

TEST(CrashDump, ARealCrashLeavesAMinidump)
{
    // The temporary folder form the entry uses: it ends in a backslash, and one more is added.
    const std::wstring folder = MakeScratchFolder(L"dumps-crash") + L"\\nested\\";
    // The folder ends in a backslash and a second one is put before the closing quote. By the
    // usual C runtime rules two backslashes and a quote mean one backslash and the end of the
    // argument; a single one would make the quote part of the text.
    const DWORD code = RunAndWait(L"\"" + BinPath(L"Crasher.exe") + L"\" \"" + folder + L"\\\"");
    EXPECT_NE(0u, code) << "the process ends as the system decides after a crash";
    auto dumps = DumpsIn(folder);
    ASSERT_EQ(1u, dumps.size());
    EXPECT_EQ(0u, dumps[0].find(L"Oldscan_9.8.7.6_"));
    // No separator is added, because `folder` already ends in one.
    EXPECT_TRUE(IsMinidump(folder + dumps[0]));
}

TEST(CrashDump, WithoutAProtectedFolderNoDumpIsWritten)
{
    // The program's own folder may be a download folder anybody can read.
    for (const auto& name : DumpsIn(BinFolder())) {
        ::DeleteFileW((BinFolder() + L"\\" + name).c_str());
    }
    const std::wstring current = MakeScratchFolder(L"dumps-none");
    const DWORD code = RunAndWait(L"\"" + BinPath(L"Crasher.exe") + L"\" \"\" nopointers", current);
    EXPECT_NE(static_cast<DWORD>(-1), code) << "the crasher did not end";
    // The places a dump might fall back to. The first two characters of the current folder are its
    // drive, such as "C:", and DumpsIn adds "\*.dmp", so the root of the drive is searched.
    for (const std::wstring& folder : {BinFolder(), TempFolder(), current, current.substr(0, 2)}) {
        EXPECT_TRUE(DumpsIn(folder).empty()) << "a dump went to " << ToUtf8(folder);
    }
}

// `base` and `seconds` more.
static SYSTEMTIME SecondsAfter(const SYSTEMTIME& base, int seconds)
{
    FILETIME file = {};
    ::SystemTimeToFileTime(&base, &file);
    ULARGE_INTEGER ticks = {};
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    // A FILETIME counts steps of 100 nanoseconds, ten million to a second. Adding there carries
    // over by itself: 23:59:55 and 10 seconds more is 00:00:05 of the next day.
    ticks.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000ULL;
    file.dwLowDateTime = ticks.LowPart;
    file.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME later = {};
    ::FileTimeToSystemTime(&file, &later);
    return later;
}

TEST(CrashDump, APlantedLinkOrFileAtTheForeseeableNameIsNeverWrittenOrReplaced)
{
    // Every name the next seconds give this process: a link to a victim
    // (watched through a second name), or a file somebody left there.
    const std::wstring folder = MakeScratchFolder(L"dumps-planted");
    const std::wstring victims = MakeScratchFolder(L"dumps-victims");
    const std::wstring victim = victims + L"\\victim.bin";
    const std::wstring watch = victims + L"\\victim.watch";
    ASSERT_TRUE(WriteFileBytes(victim, "the victim's own bytes"));
    // Both names lead to the same data, so the bytes can still be read through this one if the
    // victim's name is removed or replaced.
    ASSERT_TRUE(::CreateHardLinkW(watch.c_str(), victim.c_str(), nullptr));
    // A generous window; the links are made by one host program, so that a
    // loaded machine does not outrun the window while planting.
    const int windowSeconds = 20;
    SYSTEMTIME base = {};
    ::GetLocalTime(&base);
    std::vector<std::wstring> planted;
    std::vector<std::wstring> links;
    for (int second = 0; second < windowSeconds; ++second) {
        const std::wstring name = BuildDumpFileName(L"Oldscan_1.2.3.4", SecondsAfter(base, second),
                                                    ::GetCurrentProcessId());
        planted.push_back(folder + name);
        // Even seconds get a link and odd seconds a plain file, so whichever second the dump falls
        // in, its first name is taken.
        if (second % 2 == 0) {
            links.push_back(folder + name);
        } else {
            ASSERT_TRUE(WriteFileBytes(folder + name, "left here"));
        }
    }
    ASSERT_TRUE(LinkAllToPrefixPath(links, victim));
    g_strDumpFolder = folder;
    g_strDumpPrefix = L"Oldscan_1.2.3.4";
    WriteMiniDump(nullptr);
    SYSTEMTIME after = {};
    ::GetLocalTime(&after);
    const std::wstring last = BuildDumpFileName(L"Oldscan_1.2.3.4", after, ::GetCurrentProcessId());
    // The name for the time after the dump must be among the planted ones. Otherwise the dump may
    // have met a free name and the checks below would prove nothing.
    ASSERT_TRUE(FileExists(folder + last) || NameExists(folder + last)) << "the run outlasted the planted names";

    EXPECT_EQ("the victim's own bytes", ReadFileBytes(watch));
    // Odd indexes only: those are the plain files.
    for (size_t i = 1; i < planted.size(); i += 2) {
        EXPECT_EQ("left here", ReadFileBytes(planted[i])) << "a file was replaced";
    }
    std::vector<std::wstring> written;
    for (const auto& name : DumpsIn(folder)) {
        // Planted files and links also end in .dmp, but their content lacks the signature, so only
        // the new dump is counted.
        if (IsMinidump(folder + L"\\" + name)) {
            written.push_back(name);
        }
    }
    ASSERT_EQ(1u, written.size()) << "no dump beside the planted names";
    // The first name was taken, so the dump has the suffix of the second try.
    EXPECT_NE(std::wstring::npos, written[0].find(L"_2.dmp")) << ToUtf8(written[0]);
}

// Try 0 is the plain name and try n gets the suffix n + 1, so try 9 ends in _10.
TEST(CrashDump, ATakenNameGetsTheNextSuffix)
{
    EXPECT_EQ(L"\\a_1.dmp", DumpFileNameTry(L"\\a_1.dmp", 0));
    EXPECT_EQ(L"\\a_1_2.dmp", DumpFileNameTry(L"\\a_1.dmp", 1));
    EXPECT_EQ(L"\\a_1_10.dmp", DumpFileNameTry(L"\\a_1.dmp", 9));
}
