// Oldscan runs elevated from a download folder: look-alikes of the system
// DLLs it uses, planted beside it, must never be loaded. Wine prefers its
// builtin DLLs whatever lies beside a program, so the native load order is
// forced for these names; the control run shows that planting then works.
//
// version.dll is checked by the control and by the import-table check of the
// host tests only: Wine's own builtin user32 imports it, so under Wine any GUI
// program picks up a planted version.dll before its first instruction runs,
// which on Windows (where user32 is a KnownDLL that does not) cannot happen.
#include <gtest/gtest.h>

#include "Scenario.h"
#include "TestSupport.h"

using namespace oldscan::test;

namespace {

const wchar_t* const kNames[] = {L"version", L"wtsapi32", L"userenv", L"dbghelp"};

std::wstring Marker(const std::wstring& name)
{
    return TempFolder() + L"\\planted-" + name + L".txt";
}

std::wstring PlantAll(const std::wstring& folder, const std::wstring& programName)
{
    for (const wchar_t* name : kNames) {
        const std::wstring dll = std::wstring(name) + L".dll";
        EXPECT_TRUE(::CopyFileW(BinPath(L"planted\\" + dll).c_str(), (folder + L"\\" + dll).c_str(), FALSE));
        EXPECT_TRUE(RegSetString(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" + programName + L"\\DllOverrides",
                                 name, L"native,builtin", KEY_WOW64_64KEY));
        ::DeleteFileW(Marker(name).c_str());
    }
    return folder;
}

}  // namespace

TEST(PlantedDll, ControlProgramPicksUpEachPlantedDll)
{
    const std::wstring folder = PlantAll(MakeScratchFolder(L"planted-control"), L"PlantControl.exe");
    ASSERT_TRUE(::CopyFileW(BinPath(L"planted\\PlantControl.exe").c_str(), (folder + L"\\PlantControl.exe").c_str(),
                            FALSE));
    for (const wchar_t* name : kNames) {
        RunAndWait(L"\"" + folder + L"\\PlantControl.exe\" " + name + L".dll", folder);
        EXPECT_TRUE(FileExists(Marker(name))) << ToUtf8(name) << ": the test setup must be able to fail";
    }
}

const wchar_t* const kBoundAtRunTime[] = {L"wtsapi32", L"userenv", L"dbghelp"};

TEST(PlantedDll, OldscanLoadsNoneOfThem)
{
    const std::wstring folder = PlantAll(MakeScratchFolder(L"planted-package"), L"Oldscan.exe");
    // A package description that takes the run through start-up, the
    // registry of both hives and the installer start.
    ASSERT_TRUE(WriteTextFile(folder + L"\\setup.ini",
                              "[OLDSCAN]\r\nPRODUCTID={11111111-2222-3333-4444-555555555555}\r\n"
                              "UPGRADEID={66666666-7777-8888-9999-000000000000}\r\n"
                              "ZUPNAME=QNAF00\r\nZUPPRODUCT=Streamer\r\n"));
    CDialogAnswerer answerer;
    EXPECT_EQ(0u, RunOldscanIn(folder, L"-S"));
    for (const wchar_t* name : kBoundAtRunTime) {
        EXPECT_FALSE(FileExists(Marker(name))) << ToUtf8(name) << ".dll planted beside Oldscan.exe was loaded";
    }
}
